// The program's name for a serial port: "COM" followed by a number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx {

// N for "COM" + N (letters in any case, N from 1 without leading zeros), else nothing.
std::optional<int> ParseComName(std::string_view name);

// "COM" + N, the name the settings' port number stands for.
std::string ComName(int number);

} // namespace qx
