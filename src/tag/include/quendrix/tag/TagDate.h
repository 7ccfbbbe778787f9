// Civil (wall-clock) dates and times as calendar day numbers and seconds of
// the day. No time zone enters: a daylight-saving change or the machine's
// zone never moves a stored date.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

struct CivilDate {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// A local date and time of day, held as a day number (0 = 1 January 2000)
// and seconds since midnight (0..86399).
struct TagDateTime {
    std::int64_t days = 0;
    std::int32_t seconds = 0;

    static TagDateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0);
    CivilDate Date() const;
    int Hour() const { return seconds / 3600; }
    int Minute() const { return seconds / 60 % 60; }
    int Second() const { return seconds % 60; }

    // "YYYY-MM-DDTHH:MM:SS" and "HH:MM:SS"; the parsers return false on any
    // other shape or an impossible date or time.
    std::string ToIsoText() const;
    std::string TimeText() const;
    static bool ParseIso(const std::string& text, TagDateTime& out);
    static bool ParseTime(const std::string& text, std::int32_t& secondsOut);

    friend bool operator==(const TagDateTime&, const TagDateTime&) = default;
};

// Days from 1 January 2000 to the given civil date (negative before it).
std::int64_t DaysFromCivil(int year, int month, int day);
CivilDate CivilFromDays(std::int64_t days);

} // namespace qx
