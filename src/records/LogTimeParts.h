// What the readers of the log's date-time texts share: digits read as the
// files hold them (never by the C library's locale), and the day periods that
// end a time of day.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qx::detail {

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of the digits text[at, at + count), which are all digits.
inline int Number(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t k = 0; k < count; ++k)
        value = value * 10 + (text[at + k] - '0');
    return value;
}

// The longest day period that text[at, ...) begins with and that a blank, a
// digit or the text's end follows; its length in `length`. 0 for none.
int DayPeriodAt(std::string_view text, std::size_t at, std::size_t& length);

// The time of day for an hour text with its day period (0 for none).
std::optional<int> HourOfDay(int hour, int period);

} // namespace qx::detail
