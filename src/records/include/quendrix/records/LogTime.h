// Reading back the date-time texts of the CSV log: the Time, Sample Start
// Time and Sample End Time columns. The program writes them in the regional
// formats of the PC that logged the row (the short date, then a blank and the
// long time unless the time is midnight), or in ISO 8601 where the code page
// could not hold the regional text. A folder that several PCs share holds the
// texts of several locales, even within one file. What settles how a row's
// texts are read is its Time column, whose date is the day its file's name
// gives: from it a row learns its date order.
#pragma once

#include "quendrix/base/CivilTime.h"
#include "quendrix/log/RegionalFormats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The moment a local time of the logs stands for, by a time zone: the logs
// hold local times only, and the PCs of a lab that share a log folder keep
// one zone's time, so a run across a change of the clocks lasted the time
// that passed, not the difference of its clock readings.
struct ZoneMoment {
    enum class Kind {
        Once,   // the local time occurred once: at `seconds`
        Twice,  // in the hour the clocks went back, it occurred twice
        Never,  // in the hour the clocks went forward, it did not occur
        Unknown // the zone cannot tell (a time the system has no rules for)
    };
    Kind kind = Kind::Unknown;
    std::int64_t seconds = 0; // from 1970-01-01 00:00:00 UTC, for Once
};

// A time zone: what a local time stands for in it.
using LocalZone = std::function<ZoneMoment(const CivilDateTime&)>;

// The system's time zone (the TZ variable, else the system's setting).
ZoneMoment SystemZoneMoment(const CivilDateTime& local);

// `zone`, asked once per day it keeps the same offset from UTC all day (no
// zone changes its clocks twice in a day): a scan asks for every run's two
// times, and the system's answer takes four of the C library's conversions,
// a tenth of the five-year runs report's time. The result keeps what it
// learnt: use one per scan, on one thread.
LocalZone ZoneRememberingDays(LocalZone zone);

// The day period that ends a time's text ("PM", Greek "\u03a0.\u039c."), in
// the words of any locale, as any of the logs' code pages holds them: as the
// locale writes them, in capitals or small letters, with or without their
// dots. 1 before noon, 2 after; 0 for a text that is none.
int DayPeriodOf(std::string_view text);

// The order of a date's day, month and year.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// How one row's texts are read, decided by that row alone: its Time column
// against its file's day. A folder that PCs of several locales share holds
// rows of either date order side by side, so what one row shows says nothing
// of another's.
struct RowTimes {
    enum class Way {
        InForce, // the Time column reads by the regional formats in force, in no other order
        Order,   // one date order the Time column shows (a PC of another locale, or ISO 8601)
        Unsure,  // the Time column fits several orders (a day whose day and month are equal)
        Unknown  // the Time column does not show the file's day, or cannot be read
    };
    Way way = Way::Unknown;
    DateOrder order = DateOrder::DayMonthYear; // for Order
    // Unsure: the orders the Time column fits (bit 1 << DateOrder).
    unsigned orders = 0;
};

// What reading one text gave.
struct TimeReading {
    enum class Outcome { Read, Empty, Unreadable, Ambiguous };
    Outcome outcome = Outcome::Empty;
    CivilDateTime value; // for Read
};

namespace detail {
struct TimeShapes;
}

// Reads a scan's date-time texts. It learns the shapes of the texts it reads
// ("09/03/2026 14:05:07" and "10/03/2026 08:00:00" are of one shape), to read
// the next text of a shape it has learnt quickly, to the same result: use one
// per scan, on one thread. A copy starts without what the original learnt.
class LogTimeReader {
public:
    explicit LogTimeReader(RegionalFormats inForce = {});
    LogTimeReader(const LogTimeReader& other);
    LogTimeReader& operator=(const LogTimeReader& other);
    LogTimeReader(LogTimeReader&&) noexcept;
    LogTimeReader& operator=(LogTimeReader&&) noexcept;
    ~LogTimeReader();

    // How the texts of a row are read whose Time column is `timeText` and
    // whose file's name gives `fileDay`.
    RowTimes Row(std::string_view timeText, const CivilDateTime& fileDay) const;

    // Reads one of the row's date-time texts: by the regional formats in
    // force where the row's Time column reads by them, then as ISO 8601,
    // then in the date order the row has shown. A text that reads as one
    // time in every order the row leaves open is read; one that reads as
    // different times in them is Ambiguous: no order is ever guessed.
    TimeReading Read(std::string_view text, const RowTimes& row) const;

private:
    struct Patterns;
    std::optional<CivilDateTime> ReadInForce(std::string_view text) const;

    std::shared_ptr<const Patterns> inForce_; // nothing when none are known
    std::optional<DateOrder> inForceOrder_;
    std::unique_ptr<detail::TimeShapes> shapes_; // never null
};

} // namespace qx
