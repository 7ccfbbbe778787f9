/*
 * Converts between COM names and numbers: parsing accepts "com" in any case followed by decimal
 * digits, and ComName writes the uppercase form.
 */
#include "quendrix/link/ComName.h"

namespace qx {

std::optional<int> ParseComName(std::string_view name) {
    if (name.size() < 4 || name.size() > 12)
        return std::nullopt;
    for (int i = 0; i < 3; ++i) {
        if ((name[i] | 0x20) != "com"[i])
            return std::nullopt;
    }
    // Rejects a leading zero, so "COM0" and "COM01" fail and each number has exactly one accepted
    // spelling.
    if (name[3] == '0')
        return std::nullopt;
    int value = 0;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9' || value > 99999999)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string ComName(int number) {
    return "COM" + std::to_string(number);
}

} // namespace qx
