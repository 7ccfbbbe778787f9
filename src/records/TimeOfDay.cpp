#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"

namespace qx {

namespace {

bool DigitAt(std::string_view text, std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

int NumberAt(std::string_view text, std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t k = 0; k < count; ++k)
        v = v * 10 + (text[from + k] - '0');
    return v;
}

// The time of a text that ends in one after a blank, as nearly every Time
// column does ("06/12/2026 09:30:00"): no candidate can start after it, so
// it is the one the search of every candidate finds. Nothing for any other
// text, or for a time that is none (25:00:00), where an earlier candidate may
// be the one.
std::optional<int> TimeAtEnd(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 8 || !DigitAt(text, n - 1) || !DigitAt(text, n - 2) || !DigitAt(text, n - 4) ||
        !DigitAt(text, n - 5) || !DigitAt(text, n - 7))
        return std::nullopt;
    const char separator = text[n - 6];
    if ((separator != ':' && separator != '.') || text[n - 3] != separator)
        return std::nullopt;
    std::size_t hourAt = n - 7;
    if (DigitAt(text, n - 8))
        hourAt = n - 8;
    if (hourAt == 0 || text[hourAt - 1] != ' ')
        return std::nullopt;
    const int h = NumberAt(text, hourAt, n - 6 - hourAt);
    const int m = NumberAt(text, n - 5, 2);
    const int s = NumberAt(text, n - 2, 2);
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return h * 3600 + m * 60 + s;
}

} // namespace

std::optional<int> TimeOfDaySeconds(std::string_view text) {
    if (const auto atEnd = TimeAtEnd(text))
        return atEnd;
    auto digit = [&](std::size_t i) { return DigitAt(text, i); };
    auto number = [&](std::size_t from, std::size_t count) { return NumberAt(text, from, count); };
    // Candidates start right after a blank: "h:mm:ss" or "hh:mm:ss", with ':'
    // or '.' between the parts, and no digit directly after the seconds.
    std::optional<int> found;
    std::size_t foundEnd = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i - 1] != ' ' || !digit(i))
            continue;
        const std::size_t hourDigits = digit(i + 1) ? 2 : 1;
        std::size_t p = i + hourDigits;
        if (p >= text.size() || (text[p] != ':' && text[p] != '.'))
            continue;
        const char separator = text[p];
        if (!digit(p + 1) || !digit(p + 2) || p + 3 >= text.size() || text[p + 3] != separator ||
            !digit(p + 4) || !digit(p + 5) || digit(p + 6))
            continue;
        const int h = number(i, hourDigits);
        const int m = number(p + 1, 2);
        const int s = number(p + 4, 2);
        if (h > 23 || m > 59 || s > 59)
            continue;
        found = h * 3600 + m * 60 + s;
        foundEnd = p + 6;
    }
    if (!found) {
        // A text with no blank is a date alone: midnight.
        if (text.find(' ') == std::string_view::npos && !text.empty())
            return 0;
        return std::nullopt;
    }
    std::size_t k = foundEnd;
    while (k < text.size() && text[k] == ' ')
        ++k;
    if (k < text.size()) {
        const int hour = *found / 3600;
        const int period = DayPeriodOf(text.substr(k));
        if (period == 2 && hour < 12)
            *found += 12 * 3600;
        else if (period == 1 && hour == 12)
            *found -= 12 * 3600;
    }
    return found;
}

} // namespace qx
