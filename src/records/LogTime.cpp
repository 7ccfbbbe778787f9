#include "quendrix/records/LogTime.h"

#include "DayPeriodTexts.h"
#include "LocalZone.h"
#include "LogText.h"
#include "quendrix/base/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unordered_map>

namespace qx {

using detail::Trimmed;

// --- dates ------------------------------------------------------------------

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the digits text[at, at + count), which are all digits.
int Number(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t k = 0; k < count; ++k)
        value = value * 10 + (text[at + k] - '0');
    return value;
}

} // namespace

ZoneMoment SystemZoneMoment(const CivilDateTime& local) {
    // The offset from UTC in force at a moment, by the system's zone.
    auto offsetAt = [](std::int64_t utc) -> std::optional<std::int64_t> {
        std::tm fields{};
        if (!detail::LocalFields(static_cast<std::time_t>(utc), fields))
            return std::nullopt;
        const CivilDateTime shown{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                                  fields.tm_hour,        fields.tm_min,     fields.tm_sec};
        return shown.Seconds() - utc;
    };
    // A local time stands for each moment "it less an offset" at which that
    // offset is in force; the offsets to try are those of a day before and
    // a day after, which differ only around a change of the clocks. (The
    // C library's mktime would do, but glibc looks at the zone's file again
    // at every call: tens of microseconds each.)
    const std::int64_t civil = local.Seconds();
    ZoneMoment moment;
    bool told = false;
    int found = 0;
    for (const std::int64_t around : {civil - 86400, civil + 86400}) {
        const auto offset = offsetAt(around);
        if (!offset)
            continue;
        told = true;
        const std::int64_t utc = civil - *offset;
        if (offsetAt(utc) != offset || (found == 1 && moment.seconds == utc))
            continue;
        moment.seconds = utc;
        ++found;
    }
    moment.kind = !told        ? ZoneMoment::Kind::Unknown
                  : found == 0 ? ZoneMoment::Kind::Never
                  : found == 1 ? ZoneMoment::Kind::Once
                               : ZoneMoment::Kind::Twice;
    return moment;
}

LocalZone ZoneRememberingDays(LocalZone zone) {
    // Per day: UTC's seconds less the local ones, where that holds all day.
    auto days = std::make_shared<std::unordered_map<std::int64_t, std::optional<std::int64_t>>>();
    return [zone = std::move(zone), days](const CivilDateTime& local) {
        auto known = days->find(local.Days());
        if (known == days->end()) {
            const CivilDateTime first = local.Date();
            const CivilDateTime last{local.year, local.month, local.day, 23, 59, 59};
            const ZoneMoment a = zone(first);
            const ZoneMoment b = zone(last);
            std::optional<std::int64_t> offset;
            if (a.kind == ZoneMoment::Kind::Once && b.kind == ZoneMoment::Kind::Once &&
                a.seconds - first.Seconds() == b.seconds - last.Seconds())
                offset = a.seconds - first.Seconds();
            known = days->emplace(local.Days(), offset).first;
        }
        if (!known->second)
            return zone(local); // the day the clocks changed
        return ZoneMoment{ZoneMoment::Kind::Once, local.Seconds() + *known->second};
    };
}

// --- day periods -------------------------------------------------------------

int DayPeriodOf(std::string_view text) {
    text = Trimmed(text);
    const auto texts = detail::DayPeriodTexts();
    const auto it = std::lower_bound(
        texts.begin(), texts.end(), text,
        [](const detail::DayPeriodText& entry, std::string_view t) { return entry.bytes < t; });
    return it != texts.end() && it->bytes == text ? it->period : 0;
}

namespace {

// The longest day period that text[at, ...) begins with and that a blank, a
// digit or the text's end follows; its length in `length`. 0 for none.
int DayPeriodAt(std::string_view text, std::size_t at, std::size_t& length) {
    const std::string_view rest = text.substr(at);
    int period = 0;
    length = 0;
    for (const detail::DayPeriodText& entry : detail::DayPeriodTexts()) {
        const std::size_t n = entry.bytes.size();
        if (n <= length || !rest.starts_with(entry.bytes))
            continue;
        if (n < rest.size() && rest[n] != ' ' && !IsDigit(rest[n]))
            continue;
        period = entry.period;
        length = n;
    }
    return period;
}

} // namespace

// --- texts of any locale ----------------------------------------------------

namespace {

constexpr unsigned Bit(DateOrder order) {
    return 1u << static_cast<unsigned>(order);
}

constexpr std::array<DateOrder, 3> kOrders = {DateOrder::DayMonthYear, DateOrder::MonthDayYear,
                                              DateOrder::YearMonthDay};

// The time of day for an hour text with its day period (0 for none).
std::optional<int> HourOfDay(int hour, int period) {
    if (period == 0)
        return hour <= 23 ? std::optional(hour) : std::nullopt;
    if (hour < 1 || hour > 12)
        return std::nullopt;
    return hour % 12 + (period == 2 ? 12 : 0);
}

// A date-time text taken apart without knowing its locale: three numbers for
// the date, then perhaps a time of day.
struct TextParts {
    std::array<int, 3> number{};
    std::array<std::size_t, 3> digits{};
    bool iso = false; // "2026-03-09", by its four-digit year first and its hyphens
    int hour = 0, minute = 0, second = 0;
};

std::optional<TextParts> TakeApart(std::string_view text) {
    text = Trimmed(text);
    TextParts parts;
    std::size_t at = 0;
    auto digitsAt = [&](std::size_t from) {
        std::size_t end = from;
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        return end - from;
    };
    auto blanks = [&] {
        const std::size_t from = at;
        while (at < text.size() && text[at] == ' ')
            ++at;
        return at > from;
    };
    char separator = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t count = digitsAt(at);
        if (count == 0 || count > 4)
            return std::nullopt;
        parts.number[k] = Number(text, at, count);
        parts.digits[k] = count;
        at += count;
        if (k == 2)
            break;
        // "/", ".", "-", perhaps with blanks after ("6. 12. 2026"); one
        // separator for both places.
        if (at == text.size() || (text[at] != '/' && text[at] != '.' && text[at] != '-'))
            return std::nullopt;
        if (separator != 0 && text[at] != separator)
            return std::nullopt;
        separator = text[at++];
        blanks();
    }
    parts.iso = separator == '-' && parts.digits[0] == 4;
    if (at < text.size() && text[at] == '.' && separator == '.')
        ++at; // "2026. 03. 09."
    if (at == text.size())
        return parts;

    // The time: after a blank, or ISO 8601's 'T'.
    if (text[at] == 'T' && parts.iso)
        ++at;
    else if (!blanks())
        return std::nullopt;
    std::array<int, 3> hms{};
    char timeSeparator = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t count = digitsAt(at);
        if (count == 0 || count > 2 || (k > 0 && count != 2))
            return std::nullopt;
        hms[k] = Number(text, at, count);
        at += count;
        if (k == 2)
            break;
        if (at == text.size() || (text[at] != ':' && text[at] != '.') ||
            (timeSeparator != 0 && text[at] != timeSeparator))
            return std::nullopt;
        timeSeparator = text[at++];
    }
    int period = 0;
    if (blanks() || at < text.size()) {
        period = DayPeriodOf(text.substr(at));
        if (period == 0)
            return std::nullopt;
    }
    const auto hour = HourOfDay(hms[0], period);
    if (!hour || hms[1] > 59 || hms[2] > 59)
        return std::nullopt;
    parts.hour = *hour;
    parts.minute = hms[1];
    parts.second = hms[2];
    return parts;
}

// The year of a year field: four digits as they are, two as 20yy (the tag's
// dates begin in 2000); anything else none.
std::optional<int> Year(int value, std::size_t digits) {
    if (digits == 4)
        return value;
    if (digits == 2)
        return 2000 + value;
    return std::nullopt;
}

// The time `parts` stand for in `order`; nothing when not a valid date.
std::optional<CivilDateTime> InOrder(const TextParts& parts, DateOrder order) {
    int day = 0, month = 0;
    std::optional<int> year;
    switch (order) {
    case DateOrder::DayMonthYear:
        day = parts.number[0];
        month = parts.number[1];
        year = Year(parts.number[2], parts.digits[2]);
        break;
    case DateOrder::MonthDayYear:
        month = parts.number[0];
        day = parts.number[1];
        year = Year(parts.number[2], parts.digits[2]);
        break;
    case DateOrder::YearMonthDay:
        if (parts.digits[0] != 4)
            return std::nullopt;
        year = parts.number[0];
        month = parts.number[1];
        day = parts.number[2];
        break;
    }
    if (!year)
        return std::nullopt;
    const CivilDateTime value{*year, month, day, parts.hour, parts.minute, parts.second};
    return value.Valid() ? std::optional(value) : std::nullopt;
}

} // namespace

// --- the regional formats in force -------------------------------------------

namespace {

// One element of a Qt date or time format.
struct Token {
    enum class Kind {
        Literal,
        Day,       // d (1-31, no leading zero), dd
        Month,     // M, MM
        Year,      // yy, yyyy
        Hour,      // h, hh (12 hours with a day period in the format), H, HH
        Minute,    // m, mm
        Second,    // s, ss
        Millis,    // z, zzz
        Period,    // AP, ap, A, a
        MonthName, // MMM, MMMM
        DayName,   // ddd, dddd: read past, the date tells the day
        Unknown    // time zones: not read here
    };
    Kind kind = Kind::Literal;
    std::size_t width = 1; // 1: as many digits as needed, no leading zero; else exactly
    char literal = 0;
    bool twelveHours = false;
};

std::vector<Token> Tokens(std::string_view format) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'') {
            // Quoted text; '' inside (or alone) is a quote.
            std::size_t j = i + 1;
            if (j < format.size() && format[j] == '\'') {
                tokens.push_back({Token::Kind::Literal, 1, '\''});
                i = j + 1;
                continue;
            }
            for (; j < format.size(); ++j) {
                if (format[j] == '\'') {
                    if (j + 1 < format.size() && format[j + 1] == '\'') {
                        tokens.push_back({Token::Kind::Literal, 1, '\''});
                        ++j;
                        continue;
                    }
                    break;
                }
                tokens.push_back({Token::Kind::Literal, 1, format[j]});
            }
            i = j + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        Token token;
        token.width = run;
        switch (c) {
        case 'd':
            token.kind = run <= 2   ? Token::Kind::Day
                         : run <= 4 ? Token::Kind::DayName
                                    : Token::Kind::Unknown;
            break;
        case 'M':
            token.kind = run <= 2   ? Token::Kind::Month
                         : run <= 4 ? Token::Kind::MonthName
                                    : Token::Kind::Unknown;
            break;
        case 'y':
            token.kind = run == 2 || run == 4 ? Token::Kind::Year : Token::Kind::Unknown;
            break;
        case 'h':
        case 'H':
            token.kind = run <= 2 ? Token::Kind::Hour : Token::Kind::Unknown;
            token.twelveHours = c == 'h';
            break;
        case 'm':
            token.kind = run <= 2 ? Token::Kind::Minute : Token::Kind::Unknown;
            break;
        case 's':
            token.kind = run <= 2 ? Token::Kind::Second : Token::Kind::Unknown;
            break;
        case 'z':
            token.kind = Token::Kind::Millis;
            break;
        case 'A':
        case 'a':
            token.kind = Token::Kind::Period;
            run = i + 1 < format.size() && (format[i + 1] == 'P' || format[i + 1] == 'p') ? 2 : 1;
            break;
        case 't':
            token.kind = Token::Kind::Unknown;
            break;
        default:
            token.kind = Token::Kind::Literal;
            token.literal = c;
            run = 1;
            break;
        }
        tokens.push_back(token);
        i += run;
    }
    // 'h' counts twelve hours only where the format has a day period.
    const bool period = std::any_of(tokens.begin(), tokens.end(),
                                    [](const Token& t) { return t.kind == Token::Kind::Period; });
    for (Token& t : tokens)
        t.twelveHours = t.twelveHours && period;
    return tokens;
}

// Reads digits for a token of `width` at `at`: 1 takes one or two digits
// without a leading zero (as Qt writes "d"), else exactly `width` digits.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t width,
                          std::size_t most = 2) {
    std::size_t count = 0;
    while (at + count < text.size() && IsDigit(text[at + count]) && count < std::max(width, most))
        ++count;
    if (width == 1) {
        if (count == 0 || (count > 1 && text[at] == '0'))
            return std::nullopt;
    } else if (count != width) {
        return std::nullopt;
    }
    const int value = Number(text, at, count);
    at += count;
    return value;
}

// The month names of a format's "MMM" (short) and "MMMM" (long).
struct MonthNames {
    std::vector<std::string> shortNames;
    std::vector<std::string> longNames;
    // The locale's own day-period texts, where it has them.
    std::string am, pm;
};

// The month whose name starts text[at, ...), the longest that fits.
std::optional<int> MonthName(std::string_view text, std::size_t& at,
                             const std::vector<std::string>& names) {
    std::optional<int> month;
    std::size_t longest = 0;
    for (std::size_t m = 0; m < names.size() && m < 12; ++m) {
        const std::string& name = names[m];
        if (!name.empty() && name.size() > longest &&
            SameIgnoringAsciiCase(text.substr(at, name.size()), name)) {
            month = static_cast<int>(m) + 1;
            longest = name.size();
        }
    }
    at += longest;
    return month;
}

// A day's name: letters (any byte above ASCII counts as one) and dots.
std::optional<int> DayName(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && (std::isalpha(static_cast<unsigned char>(text[at])) ||
                                static_cast<unsigned char>(text[at]) >= 0x80 || text[at] == '.'))
        ++at;
    return at > start ? std::optional(0) : std::nullopt;
}

// Matches `tokens` against text[at, ...), filling `value`; false when they do
// not fit.
bool MatchTokens(const std::vector<Token>& tokens, const MonthNames& months, std::string_view text,
                 std::size_t& at, CivilDateTime& value, int& period, int& hour12) {
    for (const Token& token : tokens) {
        std::optional<int> number;
        switch (token.kind) {
        case Token::Kind::MonthName:
            number = MonthName(text, at, token.width == 3 ? months.shortNames : months.longNames);
            if (number)
                value.month = *number;
            break;
        case Token::Kind::DayName:
            number = DayName(text, at);
            break;
        case Token::Kind::Literal:
            if (at >= text.size() || text[at] != token.literal)
                return false;
            ++at;
            continue;
        case Token::Kind::Unknown:
            return false;
        case Token::Kind::Period: {
            // The locale's own texts first, the longer where both fit.
            const std::string* own = nullptr;
            for (const std::string* t : {&months.am, &months.pm})
                if (!t->empty() && SameIgnoringAsciiCase(text.substr(at, t->size()), *t) &&
                    (!own || t->size() > own->size()))
                    own = t;
            if (own) {
                period = own == &months.am ? 1 : 2;
                at += own->size();
                continue;
            }
            std::size_t length = 0;
            period = DayPeriodAt(text, at, length);
            if (period == 0)
                return false;
            at += length;
            continue;
        }
        case Token::Kind::Year:
            number = Digits(text, at, token.width, 4);
            if (number)
                value.year = token.width == 2 ? 2000 + *number : *number;
            break;
        case Token::Kind::Millis:
            number = Digits(text, at, token.width == 1 ? 1 : 3, 3);
            break;
        default:
            number = Digits(text, at, token.width);
            if (!number)
                break;
            switch (token.kind) {
            case Token::Kind::Day:
                value.day = *number;
                break;
            case Token::Kind::Month:
                value.month = *number;
                break;
            case Token::Kind::Hour:
                (token.twelveHours ? hour12 : value.hour) = *number;
                break;
            case Token::Kind::Minute:
                value.minute = *number;
                break;
            case Token::Kind::Second:
                value.second = *number;
                break;
            default:
                break;
            }
            break;
        }
        if (!number)
            return false;
    }
    return true;
}

// The order of the date fields in a format's tokens; nothing without all three.
std::optional<DateOrder> OrderOf(const std::vector<Token>& tokens) {
    std::string order;
    for (const Token& t : tokens) {
        if (t.kind == Token::Kind::Day)
            order += 'd';
        else if (t.kind == Token::Kind::Month || t.kind == Token::Kind::MonthName)
            order += 'M';
        else if (t.kind == Token::Kind::Year)
            order += 'y';
    }
    if (order == "dMy")
        return DateOrder::DayMonthYear;
    if (order == "Mdy")
        return DateOrder::MonthDayYear;
    if (order == "yMd")
        return DateOrder::YearMonthDay;
    return std::nullopt;
}

} // namespace

struct LogTimeReader::Patterns {
    std::vector<Token> date;
    std::vector<Token> time;
    MonthNames months;
};

LogTimeReader::LogTimeReader(RegionalFormats inForce) {
    if (inForce.date.empty())
        return;
    auto patterns = std::make_shared<Patterns>();
    patterns->date = Tokens(inForce.date);
    patterns->time = Tokens(inForce.time);
    // What the C locale writes, where no names were given.
    static constexpr std::array<const char*, 12> kEnglish = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    patterns->months.shortNames = std::move(inForce.shortMonthNames);
    patterns->months.longNames = std::move(inForce.longMonthNames);
    patterns->months.am = std::move(inForce.amText);
    patterns->months.pm = std::move(inForce.pmText);
    const bool englishShort = patterns->months.shortNames.empty();
    const bool englishLong = patterns->months.longNames.empty();
    for (const char* name : kEnglish) {
        if (englishShort)
            patterns->months.shortNames.emplace_back(name, 3);
        if (englishLong)
            patterns->months.longNames.emplace_back(name);
    }
    inForceOrder_ = OrderOf(patterns->date);
    inForce_ = std::move(patterns);
}

std::optional<CivilDateTime> LogTimeReader::ReadInForce(std::string_view text) const {
    if (!inForce_)
        return std::nullopt;
    text = Trimmed(text);
    CivilDateTime value;
    int period = 0;
    int hour12 = -1;
    std::size_t at = 0;
    if (!MatchTokens(inForce_->date, inForce_->months, text, at, value, period, hour12))
        return std::nullopt;
    if (at < text.size()) {
        // The time after one blank; a text without it is midnight.
        if (text[at] != ' ' || inForce_->time.empty())
            return std::nullopt;
        ++at;
        if (!MatchTokens(inForce_->time, inForce_->months, text, at, value, period, hour12) ||
            at != text.size())
            return std::nullopt;
        if (hour12 >= 0) {
            const auto hour = HourOfDay(hour12, period);
            if (!hour)
                return std::nullopt;
            value.hour = *hour;
        } else if (period != 0) {
            return std::nullopt; // a day period with a 24-hour clock
        }
    }
    return value.Valid() ? std::optional(value) : std::nullopt;
}

// --- rows -------------------------------------------------------------------

RowTimes LogTimeReader::Row(std::string_view timeText, const CivilDateTime& fileDay) const {
    RowTimes row;
    const CivilDateTime day = fileDay.Date();
    // The orders in which the Time column names the file's day.
    if (const auto parts = TakeApart(timeText)) {
        for (const DateOrder order : kOrders) {
            if (parts->iso && order != DateOrder::YearMonthDay)
                continue;
            if (const auto value = InOrder(*parts, order); value && value->Date() == day)
                row.orders |= Bit(order);
        }
    }
    const bool severalOrders = (row.orders & (row.orders - 1)) != 0;
    // The formats in force settle a row only where no other order fits it:
    // a PC of the other order writes the same text on a day whose day and
    // month are equal.
    if (!severalOrders) {
        if (const auto value = ReadInForce(timeText); value && value->Date() == day) {
            row.way = RowTimes::Way::InForce;
            return row;
        }
    }
    if (row.orders == 0)
        return row;
    if (severalOrders) {
        row.way = RowTimes::Way::Unsure;
        return row;
    }
    row.way = RowTimes::Way::Order;
    for (const DateOrder order : kOrders)
        if (row.orders == Bit(order))
            row.order = order;
    return row;
}

TimeReading LogTimeReader::Read(std::string_view text, const RowTimes& row) const {
    TimeReading reading;
    text = Trimmed(text);
    if (text.empty())
        return reading;
    if (row.way == RowTimes::Way::InForce) {
        if (const auto value = ReadInForce(text)) {
            reading.outcome = TimeReading::Outcome::Read;
            reading.value = *value;
            return reading;
        }
    }
    reading.outcome = TimeReading::Outcome::Unreadable;
    const auto parts = TakeApart(text);
    if (!parts)
        return reading;

    // The orders the row leaves open.
    unsigned orders =
        Bit(DateOrder::DayMonthYear) | Bit(DateOrder::MonthDayYear) | Bit(DateOrder::YearMonthDay);
    switch (row.way) {
    case RowTimes::Way::InForce:
        if (inForceOrder_)
            orders = Bit(*inForceOrder_);
        break;
    case RowTimes::Way::Order:
        orders = Bit(row.order);
        break;
    case RowTimes::Way::Unsure:
        orders = row.orders;
        break;
    case RowTimes::Way::Unknown:
        break;
    }
    // A four-digit year first is ISO 8601's order, whatever the row's.
    if (parts->digits[0] == 4)
        orders = Bit(DateOrder::YearMonthDay);

    std::optional<CivilDateTime> found;
    for (const DateOrder order : kOrders) {
        if ((orders & Bit(order)) == 0)
            continue;
        const auto value = InOrder(*parts, order);
        if (!value)
            continue;
        if (found && *found != *value) {
            reading.outcome = TimeReading::Outcome::Ambiguous;
            return reading;
        }
        found = value;
    }
    if (found) {
        reading.outcome = TimeReading::Outcome::Read;
        reading.value = *found;
    }
    return reading;
}

} // namespace qx
