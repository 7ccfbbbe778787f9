// A row's date-time texts read without knowing their locale: the numbers of
// a date in the orders the row's Time column leaves open. The regional
// formats in force are read in LogTimeInForce.cpp, the day periods in
// DayPeriods.cpp.
#include "quendrix/records/LogTime.h"

#include "LogText.h"
#include "LogTimeParts.h"
#include "TextShapes.h"

#include <array>

namespace qx {

using detail::HourOfDay;
using detail::IsDigit;
using detail::Number;
using detail::Trimmed;

// --- texts of any locale ----------------------------------------------------

namespace {

constexpr unsigned Bit(DateOrder order) {
    return 1u << static_cast<unsigned>(order);
}

constexpr std::array<DateOrder, 3> kOrders = {DateOrder::DayMonthYear, DateOrder::MonthDayYear,
                                              DateOrder::YearMonthDay};

// A date-time text taken apart without knowing its locale: three numbers for
// the date, then perhaps a time of day.
struct TextParts {
    std::array<int, 3> number{};
    std::array<std::size_t, 3> digits{};
    bool iso = false; // "2026-03-09", by its four-digit year first and its hyphens
    int hour = 0, minute = 0, second = 0;
};

// `parts` with the time of day `hms` (the hour as written, before its day
// period); nothing when not a time.
std::optional<TextParts> WithTime(TextParts parts, const std::array<int, 3>& hms, int period) {
    const auto hour = HourOfDay(hms[0], period);
    if (!hour || hms[1] > 59 || hms[2] > 59)
        return std::nullopt;
    parts.hour = *hour;
    parts.minute = hms[1];
    parts.second = hms[2];
    return parts;
}

// Takes apart a trimmed text; `plan`, where given, learns where its numbers
// stand (valid only where it gives parts).
std::optional<TextParts> TakeApart(std::string_view text, detail::PartsPlan* plan) {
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
        if (plan)
            plan->date[k] = detail::NumberAt(at, count);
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
    if (plan)
        plan->iso = parts.iso;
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
        if (plan)
            plan->time[k] = detail::NumberAt(at, count);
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
    if (plan) {
        plan->timed = true;
        plan->period = period;
    }
    return WithTime(parts, hms, period);
}

// The parts of a text of the shape `plan` was learnt from, as TakeApart
// gives them.
std::optional<TextParts> ByPlan(std::string_view text, const detail::PartsPlan& plan) {
    TextParts parts;
    for (std::size_t k = 0; k < 3; ++k) {
        parts.number[k] = Number(text, plan.date[k].at, plan.date[k].count);
        parts.digits[k] = plan.date[k].count;
    }
    parts.iso = plan.iso;
    if (!plan.timed)
        return parts;
    std::array<int, 3> hms{};
    for (std::size_t k = 0; k < 3; ++k)
        hms[k] = Number(text, plan.time[k].at, plan.time[k].count);
    return WithTime(parts, hms, plan.period);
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

// The parts of a text, by the plan of its shape where one was learnt.
std::optional<TextParts> PartsOf(std::string_view text, detail::TimeShapes& shapes) {
    text = Trimmed(text);
    if (!shapes.partsByShape)
        return TakeApart(text, nullptr);
    if (const detail::PartsPlan* plan = shapes.parts.Find(text))
        return ByPlan(text, *plan);
    detail::PartsPlan plan;
    auto parts = TakeApart(text, &plan);
    if (parts)
        shapes.parts.Learn(text, plan);
    return parts;
}

} // namespace

// --- rows -------------------------------------------------------------------

RowTimes LogTimeReader::Row(std::string_view timeText, const CivilDateTime& fileDay) const {
    RowTimes row;
    const CivilDateTime day = fileDay.Date();
    // The orders in which the Time column names the file's day.
    if (const auto parts = PartsOf(timeText, *shapes_)) {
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
    const auto parts = PartsOf(text, *shapes_);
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
