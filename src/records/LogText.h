// Small text helpers of the log readers, on the bytes as the files hold them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qx::detail {

inline bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Without the leading and trailing blanks and control characters, as TrimText.
inline std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 33)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33)
        text.remove_suffix(1);
    return text;
}

// Where the line that starts at `from` ends: its CR or LF, or the end.
inline std::size_t LineEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && text[from] != '\r' && text[from] != '\n')
        ++from;
    return from;
}

} // namespace qx::detail
