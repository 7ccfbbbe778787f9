// Reading back the date-time texts of the CSV log: the Time, Sample Start
// Time and Sample End Time columns. The program writes them in the regional
// formats of the PC that logged the row (the short date, then a blank and the
// long time unless the time is midnight), or in ISO 8601 where the code page
// could not hold the regional text. A folder that several PCs share holds the
// texts of several locales, even within one file. What settles how a row's
// texts are read is its Time column, whose date is the day its file's name
// gives: from it a row learns its date order.
#pragma once

#include "quendrix/log/RegionalFormats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// A local civil date and time, as the log's texts hold it: no time zone.
struct LocalDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto operator<=>(const LocalDateTime&) const = default;

    // A valid date (the proleptic Gregorian calendar) and time of day.
    bool Valid() const;
    // Seconds from 1970-01-01 00:00:00 of the same calendar, for differences.
    std::int64_t Seconds() const;
    // Whole days from 1970-01-01.
    std::int64_t Days() const;
    LocalDateTime Date() const { return {year, month, day, 0, 0, 0}; }
    // "2026-03-09 14:05:09": ISO 8601, with a blank between date and time.
    std::string IsoText() const;
    // "2026-03-09".
    std::string IsoDate() const;

    // The day a log file's name gives ("20260309"); nothing for no valid date.
    static std::optional<LocalDateTime> FromFileDate(std::string_view yyyymmdd);
    // "2026-03-09" (the tool's --from and --to); nothing for no valid date.
    static std::optional<LocalDateTime> FromIsoDate(std::string_view text);
};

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
using LocalZone = std::function<ZoneMoment(const LocalDateTime&)>;

// The system's time zone (the TZ variable, else the system's setting).
ZoneMoment SystemZoneMoment(const LocalDateTime& local);

// `zone`, asked once per day it keeps the same offset from UTC all day (no
// zone changes its clocks twice in a day): a scan asks for every run's two
// times, and the system's answer takes four of the C library's conversions,
// a tenth of the five-year runs report's time. The result keeps what it
// learnt: use one per scan, on one thread.
LocalZone ZoneRememberingDays(LocalZone zone);

// The order of a date's day, month and year.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// How one row's texts are read, learnt from its Time column (LogTimeReader::Row).
struct RowTimes {
    enum class Way {
        InForce, // the Time column reads by the regional formats in force
        Order,   // a date order the Time column shows (a PC of another locale, or ISO 8601)
        Unsure,  // the Time column fits several orders (a day whose day and month are equal)
        Unknown  // the Time column does not show the file's day, or cannot be read
    };
    Way way = Way::Unknown;
    DateOrder order = DateOrder::DayMonthYear; // for Order
    // Unsure: the orders the Time column fits (bit 1 << DateOrder), and the
    // shape of its text (its digits, separators and day-period marker), by
    // which the order that other rows of the same shape showed is taken.
    unsigned orders = 0;
    std::string shape;
};

// What reading one text gave.
struct TimeReading {
    enum class Outcome { Read, Empty, Unreadable, Ambiguous };
    Outcome outcome = Outcome::Empty;
    LocalDateTime value; // for Read
};

class LogTimeReader {
public:
    explicit LogTimeReader(RegionalFormats inForce = {});

    // How the texts of a row are read whose Time column is `timeText` and
    // whose file's name gives `fileDay`. A row whose Time column fits one
    // date order only teaches that order to the rows of the same shape, for
    // the rows whose Time column fits several (the twelve days of a year
    // whose day and month are equal).
    RowTimes Row(std::string_view timeText, const LocalDateTime& fileDay);

    // Reads one of the row's date-time texts: by the regional formats in
    // force where the row's Time column reads by them, then as ISO 8601,
    // then in the date order the row has shown. Ambiguous where the text
    // reads as different times in the orders left open.
    TimeReading Read(std::string_view text, const RowTimes& row) const;

private:
    struct Patterns;
    std::optional<LocalDateTime> ReadInForce(std::string_view text) const;

    std::shared_ptr<const Patterns> inForce_; // nothing when none are known
    std::optional<DateOrder> inForceOrder_;
    // Shapes of Time columns and the one order each showed; a shape that
    // showed two orders is dropped (orders_ 0).
    std::vector<std::pair<std::string, unsigned>> learnt_;
};

} // namespace qx
