// Reading a date-time text by the regional formats in force: the Qt date and
// time formats of the PC that reads the log, with its month names and its own
// texts for the day periods.
#include "DayPeriodTexts.h"
#include "LogText.h"
#include "LogTimeParts.h"
#include "TextShapes.h"
#include "quendrix/base/Text.h"
#include "quendrix/records/LogTime.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qx {

using detail::DayPeriodAt;
using detail::HourOfDay;
using detail::IsDigit;
using detail::Number;
using detail::Trimmed;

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

using Field = detail::InForceStep::Field;

// The field a token of digits fills.
Field FieldOf(const Token& token) {
    switch (token.kind) {
    case Token::Kind::Day:
        return Field::Day;
    case Token::Kind::Month:
        return Field::Month;
    case Token::Kind::Year:
        return Field::Year;
    case Token::Kind::Hour:
        return token.twelveHours ? Field::Hour12 : Field::Hour;
    case Token::Kind::Minute:
        return Field::Minute;
    case Token::Kind::Second:
        return Field::Second;
    default:
        return Field::None;
    }
}

// Puts a number read into its field (the hour of a twelve-hour clock into
// `hour12`, to be read with its day period).
void Put(Field field, int number, CivilDateTime& value, int& hour12) {
    switch (field) {
    case Field::Day:
        value.day = number;
        break;
    case Field::Month:
        value.month = number;
        break;
    case Field::Year:
        value.year = number;
        break;
    case Field::Hour:
        value.hour = number;
        break;
    case Field::Hour12:
        hour12 = number;
        break;
    case Field::Minute:
        value.minute = number;
        break;
    case Field::Second:
        value.second = number;
        break;
    case Field::None:
        break;
    }
}

// Matches `tokens` against text[at, ...), filling `value`; false when they do
// not fit. `steps`, where given, gets what each token read.
bool MatchTokens(const std::vector<Token>& tokens, const MonthNames& months, std::string_view text,
                 std::size_t& at, CivilDateTime& value, int& period, int& hour12,
                 std::vector<detail::InForceStep>* steps) {
    for (const Token& token : tokens) {
        std::optional<int> number;
        const std::size_t from = at;
        switch (token.kind) {
        case Token::Kind::MonthName:
            number = MonthName(text, at, token.width == 3 ? months.shortNames : months.longNames);
            if (number) {
                value.month = *number;
                if (steps)
                    steps->push_back({Field::Month, {}, false, false, *number});
            }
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
            if (number) {
                value.year = token.width == 2 ? 2000 + *number : *number;
                if (steps)
                    steps->push_back({Field::Year, {from, at - from}, false, token.width == 2, 0});
            }
            break;
        case Token::Kind::Millis:
            number = Digits(text, at, token.width == 1 ? 1 : 3, 3);
            if (number && steps)
                steps->push_back({Field::None, {from, at - from}, token.width == 1, false, 0});
            break;
        default:
            number = Digits(text, at, token.width);
            if (!number)
                break;
            if (steps)
                steps->push_back({FieldOf(token), {from, at - from}, token.width == 1, false, 0});
            Put(FieldOf(token), *number, value, hour12);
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

// The value read, once every token has: the hour of a twelve-hour clock by
// its day period where a time was read; nothing when not a valid date-time.
std::optional<CivilDateTime> Finished(CivilDateTime value, bool timed, int hour12, int period) {
    if (timed) {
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

// The value of a text of the shape `plan` was learnt from, as reading it by
// the tokens gives it: each number checked as Digits checks it, the hour by
// its day period, the date as a date.
std::optional<CivilDateTime> ByPlan(std::string_view text, const detail::InForcePlan& plan) {
    CivilDateTime value;
    int hour12 = -1;
    for (const detail::InForceStep& step : plan.steps) {
        int number = step.constant;
        if (step.number.count > 0) {
            if (step.noLeadingZero && step.number.count > 1 && text[step.number.at] == '0')
                return std::nullopt;
            number = Number(text, step.number.at, step.number.count);
        }
        Put(step.field, step.twoDigitYear ? 2000 + number : number, value, hour12);
    }
    return Finished(value, plan.timed, hour12, plan.period);
}

// Whether any of `texts` holds a digit.
template <class Texts> bool AnyDigit(const Texts& texts) {
    return std::any_of(texts.begin(), texts.end(),
                       [](const auto& text) { return detail::HasDigit(text); });
}

} // namespace

struct LogTimeReader::Patterns {
    std::vector<Token> date;
    std::vector<Token> time;
    MonthNames months;
};

LogTimeReader::LogTimeReader(RegionalFormats inForce)
    : shapes_(std::make_unique<detail::TimeShapes>()) {
    // Every reading compares day periods' texts.
    const auto periods = detail::DayPeriodTexts();
    shapes_->partsByShape =
        std::none_of(periods.begin(), periods.end(), [](const detail::DayPeriodText& entry) {
            return detail::HasDigit(entry.bytes);
        });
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
    // A digit among the names ("3月") or the formats' literals makes a
    // reading depend on the digits themselves: every text is read in full.
    const MonthNames& months = patterns->months;
    const auto digitLiteral = [](const std::vector<Token>& tokens) {
        return std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
            return t.kind == Token::Kind::Literal && IsDigit(t.literal);
        });
    };
    shapes_->inForceByShape = shapes_->partsByShape && !AnyDigit(months.shortNames) &&
                              !AnyDigit(months.longNames) && !detail::HasDigit(months.am) &&
                              !detail::HasDigit(months.pm) && !digitLiteral(patterns->date) &&
                              !digitLiteral(patterns->time);
    inForce_ = std::move(patterns);
}

LogTimeReader::LogTimeReader(const LogTimeReader& other)
    : inForce_(other.inForce_), inForceOrder_(other.inForceOrder_),
      shapes_(std::make_unique<detail::TimeShapes>(other.shapes_->Fresh())) {}

LogTimeReader& LogTimeReader::operator=(const LogTimeReader& other) {
    LogTimeReader copy(other);
    return *this = std::move(copy);
}

LogTimeReader::LogTimeReader(LogTimeReader&&) noexcept = default;
LogTimeReader& LogTimeReader::operator=(LogTimeReader&&) noexcept = default;
LogTimeReader::~LogTimeReader() = default;

std::optional<CivilDateTime> LogTimeReader::ReadInForce(std::string_view text) const {
    if (!inForce_)
        return std::nullopt;
    text = Trimmed(text);
    detail::TimeShapes& shapes = *shapes_;
    const bool learn = shapes.inForceByShape && text.size() <= shapes.inForce.kLongest;
    if (learn) {
        if (const detail::InForcePlan* plan = shapes.inForce.Find(text))
            return ByPlan(text, *plan);
        shapes.steps.clear();
    }
    std::vector<detail::InForceStep>* steps = learn ? &shapes.steps : nullptr;
    CivilDateTime value;
    int period = 0;
    int hour12 = -1;
    std::size_t at = 0;
    if (!MatchTokens(inForce_->date, inForce_->months, text, at, value, period, hour12, steps))
        return std::nullopt;
    const bool timed = at < text.size();
    if (timed) {
        // The time after one blank; a text without it is midnight.
        if (text[at] != ' ' || inForce_->time.empty())
            return std::nullopt;
        ++at;
        if (!MatchTokens(inForce_->time, inForce_->months, text, at, value, period, hour12,
                         steps) ||
            at != text.size())
            return std::nullopt;
    }
    const auto read = Finished(value, timed, hour12, period);
    if (read && learn)
        shapes.inForce.Learn(text, {shapes.steps, timed, period});
    return read;
}

} // namespace qx
