// Names for the cases of a parameterised test, so that ctest and
// --gtest_filter show what a case is instead of its bytes. GoogleTest takes
// only letters, digits and '_' and refuses two cases of the same name.
#pragma once

#include <cctype>
#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace qx::test {

// For tables whose cases carry a `name` already written as an identifier.
struct ByCaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

// A case named by its input text: letters and digits kept, the usual signs
// spelt out, anything else '_', and the case's index at the end, since
// texts that differ only in other characters would otherwise meet.
inline std::string NameFromText(std::string_view text, std::size_t index) {
    std::string name;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (std::isalnum(byte) && byte < 0x80)
            name += ch;
        else if (ch == ' ')
            name += "Blank";
        else if (ch == '+')
            name += "Plus";
        else if (ch == '-')
            name += "Minus";
        else if (ch == '$')
            name += "Dollar";
        else if (ch == '.')
            name += "Dot";
        else
            name += '_';
    }
    if (name.empty())
        name = "Empty";
    return name + "_" + std::to_string(index);
}

} // namespace qx::test
