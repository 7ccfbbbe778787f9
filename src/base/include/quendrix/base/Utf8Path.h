// File names inside the program are UTF-8 std::strings. std::filesystem takes
// a plain std::string in the narrow system encoding, which on Windows is the
// ANSI code page and cannot hold every name; these go through char8_t, so a
// name reaches the system whole on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qx {

inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace qx
