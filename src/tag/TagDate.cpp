/*
 * Converts between calendar dates and signed day counts from 1 January 2000, and formats and
 * parses TagDateTime, which holds such a day count plus the seconds of the day. DaysFromCivil and
 * CivilFromDays are inverses over the proleptic Gregorian calendar, negative counts included.
 * ParseIso reads the same "YYYY-MM-DDTHH:MM:SS" layout that ToIsoText writes.
 */
#include "quendrix/tag/TagDate.h"

#include <cstdio>

namespace qx {

namespace {
// Days from 1970-01-01 to 2000-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t kDaysTo2000 = 10957;

bool IsLeap(int y) {
    // 1900 is not a leap year but 2000 is, since a century year must divide by 400.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; ParseIso checks the month before calling.
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
} // namespace

// Howard Hinnant's days_from_civil, rebased to 1 January 2000.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March so the leap day falls at the end of the year; for 1 January
    // 2000, y is 1999, era 4, and the result works out to 0.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example: 1 March 2000 gives era 5, doe 0, and 60 days (31 in January plus 29 in February).
    return era * 146097 + doe - 719468 - kDaysTo2000;
}

CivilDate CivilFromDays(std::int64_t days) {
    const std::int64_t z = days + kDaysTo2000 + 719468;
    // Floor division for negative day counts, so days before the epoch land in the previous era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Months were counted from March: mp 10 and 11 are January and February of the next year,
    // hence the +1 on the year.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d};
}

TagDateTime TagDateTime::FromCivil(int year, int month, int day, int hour, int minute, int second) {
    TagDateTime t;
    t.days = DaysFromCivil(year, month, day);
    // Nothing is range-checked here: an hour of 25 gives more than a day's seconds.
    t.seconds = hour * 3600 + minute * 60 + second;
    return t;
}

CivilDate TagDateTime::Date() const {
    return CivilFromDays(days);
}

std::string TagDateTime::ToIsoText() const {
    const CivilDate d = Date();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, Hour(),
                  Minute(), Second());
    return buf;
}

std::string TagDateTime::TimeText() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", Hour(), Minute(), Second());
    return buf;
}

namespace {
bool ReadDigits(const std::string& s, size_t pos, size_t count, int& out) {
    // Fails on a short text or any non-digit; out may then hold a partial value.
    if (pos + count > s.size())
        return false;
    out = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}
} // namespace

bool TagDateTime::ParseTime(const std::string& text, std::int32_t& secondsOut) {
    int h = 0, m = 0, s = 0;
    // Accepts exactly "HH:MM:SS": "12:34:56" gives 45296 seconds, while 24:00:00 and single-digit
    // parts are refused.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return false;
    if (!ReadDigits(text, 0, 2, h) || !ReadDigits(text, 3, 2, m) || !ReadDigits(text, 6, 2, s))
        return false;
    if (h > 23 || m > 59 || s > 59)
        return false;
    secondsOut = h * 3600 + m * 60 + s;
    return true;
}

bool TagDateTime::ParseIso(const std::string& text, TagDateTime& out) {
    int y = 0, mo = 0, d = 0;
    // Only the 19-character layout with a T, with no fraction or zone; out is written only after
    // every check passes.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T')
        return false;
    if (!ReadDigits(text, 0, 4, y) || !ReadDigits(text, 5, 2, mo) || !ReadDigits(text, 8, 2, d))
        return false;
    // Day limits follow the month and the leap year, so 29 February is refused in a non-leap year.
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo))
        return false;
    std::int32_t secs = 0;
    if (!ParseTime(text.substr(11), secs))
        return false;
    out.days = DaysFromCivil(y, mo, d);
    out.seconds = secs;
    return true;
}

} // namespace qx
