// The day periods that end a time of day, in any locale's words: looked up in
// the generated table of DayPeriodTexts.cpp.
#include "DayPeriodTexts.h"
#include "LogText.h"
#include "LogTimeParts.h"
#include "quendrix/records/LogTime.h"

#include <algorithm>

namespace qx {

int DayPeriodOf(std::string_view text) {
    text = detail::Trimmed(text);
    const auto texts = detail::DayPeriodTexts();
    // Binary search, so the table must be sorted by bytes; a text with no exact entry gives 0.
    const auto it = std::lower_bound(
        texts.begin(), texts.end(), text,
        [](const detail::DayPeriodText& entry, std::string_view t) { return entry.bytes < t; });
    return it != texts.end() && it->bytes == text ? it->period : 0;
}

namespace detail {

int DayPeriodAt(std::string_view text, std::size_t at, std::size_t& length) {
    const std::string_view rest = text.substr(at);
    int period = 0;
    length = 0;
    for (const DayPeriodText& entry : DayPeriodTexts()) {
        const std::size_t n = entry.bytes.size();
        // Keeps the longest entry that begins the rest; entries no longer than the best so far are
        // skipped.
        if (n <= length || !rest.starts_with(entry.bytes))
            continue;
        // A match must end the text or be followed by a space or digit, not run into a longer
        // word.
        if (n < rest.size() && rest[n] != ' ' && !IsDigit(rest[n]))
            continue;
        period = entry.period;
        length = n;
    }
    return period;
}

std::optional<int> HourOfDay(int hour, int period) {
    if (period == 0)
        return hour <= 23 ? std::optional(hour) : std::nullopt;
    if (hour < 1 || hour > 12)
        return std::nullopt;
    // E.g. 12 with period 2 gives 12, with another nonzero period 0; 3 with period 2 gives 15.
    return hour % 12 + (period == 2 ? 12 : 0);
}

} // namespace detail

} // namespace qx
