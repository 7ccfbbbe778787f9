// The program's one civil (wall-clock) date and time: a local calendar date
// and time of day, with no time zone. A daylight-saving change or the
// machine's zone never moves a stored date, and differences are those of the
// calendar, counted from one epoch, 1970-01-01 00:00:00.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

struct CivilDateTime {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    auto operator<=>(const CivilDateTime&) const = default;

    // A valid date (the proleptic Gregorian calendar) and time of day.
    bool Valid() const;
    // Whole days from 1970-01-01 (negative before it), of the date alone.
    std::int64_t Days() const;
    // Seconds from 1970-01-01 00:00:00 of the same calendar.
    std::int64_t Seconds() const;
    // Seconds since the day's midnight.
    int SecondOfDay() const { return hour * 3600 + minute * 60 + second; }
    // The day `days` after 1970-01-01, at midnight; the moment `seconds`
    // after 1970-01-01 00:00:00.
    static CivilDateTime FromDays(std::int64_t days);
    static CivilDateTime FromSeconds(std::int64_t seconds);
    // The date at midnight.
    CivilDateTime Date() const { return {year, month, day, 0, 0, 0}; }

    // "2026-03-09 14:05:09": ISO 8601, with a blank between date and time.
    std::string IsoText() const;
    // The same into `into`, in the memory it holds.
    void PutIsoText(std::string& into) const;
    // "2026-03-09T14:05:09".
    std::string IsoTText() const;
    // "2026-03-09".
    std::string IsoDate() const;
    // "14:05:09".
    std::string TimeText() const;
    // "20260309": the day a log file's name gives.
    std::string FileDate() const;

    // The parsers of those texts: nothing for any other shape, or for an
    // impossible date or time. A date alone is at midnight; a time alone is
    // on the default date, 2000-01-01.
    static std::optional<CivilDateTime> FromIsoText(std::string_view text);
    static std::optional<CivilDateTime> FromIsoTText(std::string_view text);
    static std::optional<CivilDateTime> FromIsoDate(std::string_view text);
    static std::optional<CivilDateTime> FromTimeText(std::string_view text);
    static std::optional<CivilDateTime> FromFileDate(std::string_view yyyymmdd);
};

} // namespace qx
