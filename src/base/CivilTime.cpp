/*
 * Converts calendar date-times to and from whole day and second counts on std::chrono's system
 * calendar, and parses and writes their fixed text forms. Parsing is layered: Digits reads
 * fixed-width numbers, DateAtStart and WithTime check the separators, DateAndTime joins them, and
 * Checked finally rejects out-of-range fields through Valid. Writing puts digits in place with
 * PutDigits and falls back to snprintf when a field is negative or too wide.
 */
#include "quendrix/base/CivilTime.h"

#include <chrono>
#include <cstdio>

namespace qx {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

std::chrono::year_month_day YearMonthDay(const CivilDateTime& t) {
    return std::chrono::year_month_day{std::chrono::year{t.year},
                                       std::chrono::month{static_cast<unsigned>(t.month)},
                                       std::chrono::day{static_cast<unsigned>(t.day)}};
}

// The value of the `count` characters of `text` from `at`; nothing unless
// they are all there and all digits.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t count) {
    // The length is checked before any character is read, so a short text gives nothing instead of
    // reading past its end.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
        // At most four digits are ever read, so the value stays at or below 9999 and fits an int.
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

std::optional<CivilDateTime> Checked(const CivilDateTime& value) {
    return value.Valid() ? std::optional(value) : std::nullopt;
}

// "YYYY-MM-DD" at the start of `text`.
std::optional<CivilDateTime> DateAtStart(std::string_view text) {
    // Only the form is checked here; 2023-02-30 passes, and the callers reject it through Checked.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    if (!year || !month || !day)
        return std::nullopt;
    return CivilDateTime{*year, *month, *day};
}

// "HH:MM:SS" from `at` to the end of `text`, on `date`.
std::optional<CivilDateTime> WithTime(CivilDateTime date, std::string_view text, std::size_t at) {
    // The length must match exactly, so nothing may follow the seconds; "12:34:56" from 0 needs a
    // size of 8.
    if (text.size() != at + 8 || text[at + 2] != ':' || text[at + 5] != ':')
        return std::nullopt;
    const auto hour = Digits(text, at, 2);
    const auto minute = Digits(text, at + 3, 2);
    const auto second = Digits(text, at + 6, 2);
    if (!hour || !minute || !second)
        return std::nullopt;
    date.hour = *hour;
    date.minute = *minute;
    date.second = *second;
    return Checked(date);
}

std::optional<CivilDateTime> DateAndTime(std::string_view text, char between) {
    // 19 is ten date characters, the separator and eight time characters, as in "2024-03-05
    // 07:08:09".
    if (text.size() != 19 || text[10] != between)
        return std::nullopt;
    const auto date = DateAtStart(text);
    return date ? WithTime(*date, text, 11) : std::nullopt;
}

} // namespace

bool CivilDateTime::Valid() const {
    // The month and day are range-checked first, so only in-range values are cast to unsigned;
    // ok() then rejects days such as 30 February or 29 February in a non-leap year.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && YearMonthDay(*this).ok() &&
           hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

std::int64_t CivilDateTime::Days() const {
    // The count is of days since 1970-01-01, so 1970-01-02 gives 1.
    return std::chrono::sys_days(YearMonthDay(*this)).time_since_epoch().count();
}

std::int64_t CivilDateTime::Seconds() const {
    return Days() * kSecondsPerDay + SecondOfDay();
}

CivilDateTime CivilDateTime::FromDays(std::int64_t days) {
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{static_cast<std::chrono::days::rep>(days)}}};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))};
}

CivilDateTime CivilDateTime::FromSeconds(std::int64_t seconds) {
    // Division truncates toward zero, so a negative count leaves a negative rest; -1 becomes day
    // -1 with a rest of 86399, which is 1969-12-31 23:59:59.
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    CivilDateTime value = FromDays(days);
    value.hour = static_cast<int>(rest / 3600);
    value.minute = static_cast<int>(rest / 60 % 60);
    value.second = static_cast<int>(rest % 60);
    return value;
}

namespace {

// `value` as `width` digits, for a value that has at most that many; false
// (nothing written) for any other, which the C library's formatting takes.
bool PutDigits(char*& out, int value, int width) {
    if (value < 0)
        return false;
    char* const end = out + width;
    // Digits are written from the right, so 7 at width 2 gives "07".
    for (char* p = end; p != out; value /= 10)
        *--p = static_cast<char>('0' + value % 10);
    out = end;
    // A value left over means it had more digits than the width; year 12345 writes "2345", leaves
    // 1 and returns false.
    return value == 0;
}

} // namespace

// The register and the runs give tens of thousands of these a scan: digits
// are put in place, and the C library formats only what does not fit.
std::string CivilDateTime::IsoText() const {
    std::string text;
    PutIsoText(text);
    return text;
}

void CivilDateTime::PutIsoText(std::string& into) const {
    char text[48];
    char* out = text;
    const auto put = [&out](int value, int width, char after) {
        if (!PutDigits(out, value, width))
            return false;
        *out++ = after;
        return true;
    };
    // The last put writes a terminating zero byte, which the length given to assign leaves out.
    if (put(year, 4, '-') && put(month, 2, '-') && put(day, 2, ' ') && put(hour, 2, ':') &&
        put(minute, 2, ':') && put(second, 2, '\0')) {
        into.assign(text, out - text - 1);
        return;
    }
    // This runs for a negative or too-wide field, whose partly written digits are thrown away; 48
    // bytes hold six fields of any int.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    into.assign(text);
}

std::string CivilDateTime::IsoTText() const {
    std::string text = IsoText();
    // Index 10 is the space between the date and the time in the 19-character form.
    text[10] = 'T';
    return text;
}

std::string CivilDateTime::IsoDate() const {
    char text[24];
    char* out = text;
    // The comma puts each dash before the next field, and the chain stops at the first field that
    // does not fit.
    if (PutDigits(out, year, 4) && (*out++ = '-', PutDigits(out, month, 2)) &&
        (*out++ = '-', PutDigits(out, day, 2)))
        return std::string(text, out - text);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string CivilDateTime::TimeText() const {
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
    return text;
}

std::string CivilDateTime::FileDate() const {
    char text[24];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

std::optional<CivilDateTime> CivilDateTime::FromIsoText(std::string_view text) {
    return DateAndTime(text, ' ');
}

std::optional<CivilDateTime> CivilDateTime::FromIsoTText(std::string_view text) {
    return DateAndTime(text, 'T');
}

std::optional<CivilDateTime> CivilDateTime::FromIsoDate(std::string_view text) {
    // The size is checked first because DateAtStart alone accepts text that continues after the
    // date.
    const auto date = text.size() == 10 ? DateAtStart(text) : std::nullopt;
    return date ? Checked(*date) : std::nullopt;
}

std::optional<CivilDateTime> CivilDateTime::FromTimeText(std::string_view text) {
    return WithTime(CivilDateTime{}, text, 0);
}

std::optional<CivilDateTime> CivilDateTime::FromFileDate(std::string_view text) {
    // Digits checks its own bounds, so it may run before the size check; that check then refuses
    // longer texts.
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 4, 2);
    const auto day = Digits(text, 6, 2);
    if (text.size() != 8 || !year || !month || !day)
        return std::nullopt;
    return Checked({*year, *month, *day});
}

} // namespace qx
