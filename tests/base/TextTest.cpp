/*
 * Checks the base text helpers against fixed inputs: trimming of control characters and blanks,
 * integer parsing, and ASCII-only case changes. The integer table runs each text through both the
 * optional-returning parser and the throwing one, so the two must agree on which texts they accept
 * and on the value.
 */
#include "quendrix/base/Text.h"

#include "ParamName.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace qx {
namespace {

TEST(TrimText, RemovesControlCharactersAndBlanksAtBothEnds) {
    EXPECT_EQ(TrimText(" \t\r\n ab c\x01\x1F "), "ab c");
    // The string gets an explicit length so that the NUL bytes reach TrimText; a plain literal
    // would end at the first one.
    EXPECT_EQ(TrimText(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(TrimText("   "), "");
    EXPECT_EQ(TrimText("!"), "!"); // code 33 stays
    // The literal is split because a hex escape is greedy: "\xA0a" would read the letter a as a
    // third hex digit.
    EXPECT_EQ(TrimText("\xA0"
                       "a"),
              "\xA0"
              "a"); // 8-bit codes are above 32
}

// One table row; value is only compared when ok is true.
struct IntCase {
    const char* text;
    bool ok;
    std::int32_t value;
};
// Shows the text, escaped, in test lists and failure messages.
void PrintTo(const IntCase& c, std::ostream* out) {
    *out << ::testing::PrintToString(std::string(c.text));
}

class IntegerConversion : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerConversion, AcceptsExactlyTheDocumentedForms) {
    const IntCase& c = GetParam();
    const auto v = TryStrToInt(c.text);
    // ASSERT stops the case on a mismatch, so *v is never read from an empty optional.
    ASSERT_EQ(v.has_value(), c.ok) << "'" << c.text << "'";
    if (c.ok) {
        EXPECT_EQ(*v, c.value) << "'" << c.text << "'";
        EXPECT_EQ(StrToInt(c.text), c.value);
    } else {
        try {
            StrToInt(c.text);
            // Reached only when StrToInt returns instead of throwing.
            FAIL() << "no error for '" << c.text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("'") + c.text + "' is not a valid integer value");
        }
    }
}

// Hex texts of up to eight digits are taken as 32-bit patterns ("$FFFFFFFF" gives -1), while
// decimal beyond the int32 range and nine hex digits are refused. Leading spaces are accepted, but
// a leading tab and trailing blanks are not.
INSTANTIATE_TEST_SUITE_P(
    Forms, IntegerConversion,
    ::testing::Values(IntCase{"0", true, 0}, IntCase{"42", true, 42}, IntCase{"  42", true, 42},
                      IntCase{"+7", true, 7}, IntCase{"-7", true, -7}, IntCase{" -12", true, -12},
                      IntCase{"007", true, 7}, IntCase{"2147483647", true, 2147483647},
                      IntCase{"-2147483648", true, INT32_MIN}, IntCase{"$1F", true, 31},
                      IntCase{"x1f", true, 31}, IntCase{"X1F", true, 31}, IntCase{"0x10", true, 16},
                      IntCase{"0XfF", true, 255}, IntCase{"-$10", true, -16},
                      IntCase{"$FFFFFFFF", true, -1}, IntCase{"0x80000000", true, INT32_MIN},
                      IntCase{"$00000001", true, 1},
                      // refused
                      IntCase{"", false, 0}, IntCase{" ", false, 0}, IntCase{"-", false, 0},
                      IntCase{"+", false, 0}, IntCase{"$", false, 0}, IntCase{"0x", false, 0},
                      IntCase{"12a", false, 0}, IntCase{"42 ", false, 0}, IntCase{"\t42", false, 0},
                      IntCase{"1.5", false, 0}, IntCase{"2147483648", false, 0},
                      IntCase{"-2147483649", false, 0}, IntCase{"99999999999999999999", false, 0},
                      IntCase{"$123456789", false, 0}, IntCase{"0x1G", false, 0},
                      IntCase{"- 5", false, 0}, IntCase{"+-5", false, 0}, IntCase{"1e3", false, 0},
                      IntCase{"h10", false, 0}),
    [](const ::testing::TestParamInfo<IntCase>& info) {
        // Gtest needs each instance name to be unique and made of letters, digits and underscores,
        // which "", "-" or "$" are not, so the name is built from the text together with the
        // case's index.
        return test::NameFromText(info.param.text, info.index);
    });

TEST(AsciiCase, ChangesOnlyLettersAToZ) {
    // Only a to z change; the byte \xE9 stays as it is.
    EXPECT_EQ(UpperAscii("kesto \xE9z"), "KESTO \xE9Z");
    EXPECT_EQ(LowerAscii("KESTO \xC9Z"), "kesto \xC9z");
    EXPECT_TRUE(SameIgnoringAsciiCase("Pumped", "pUMPED"));
    // Letters beyond ASCII keep their case: the code page decides those.
    EXPECT_FALSE(SameIgnoringAsciiCase("\xC9", "\xE9"));
    EXPECT_FALSE(SameIgnoringAsciiCase("Pump", "Pumped"));
}

} // namespace
} // namespace qx
