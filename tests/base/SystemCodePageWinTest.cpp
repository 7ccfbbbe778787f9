// The code page in force on Windows: the ANSI code page when it has one byte
// per character. scripts/test-windows.sh runs these tests in Wine prefixes
// whose code page it sets, and says which in QUENDRIX_TEST_ANSI_CODE_PAGE;
// without it there is nothing known to compare with.
#include "quendrix/base/CodePage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <windows.h>

namespace qx {
namespace {

// Letters of the languages each code page is there for, as typed (UTF-8).
const std::map<int, std::string> kLetters = {
    {1250, "ŁÓDŹ1 Węgiel żółć Řeřicha"},
    {1251, "Пробоотборник Ёж Їжак"},
    {1252, "Café € Œuvre"},
    {1253, "Δείγμα Ωμέγα"},
    {1254, "Şişe Ğ İstanbul ı"},
};

TEST(SystemCodePage, IsTheAnsiCodePageOfThePrefixAndHoldsItsLanguage) {
    const char* expected = std::getenv("QUENDRIX_TEST_ANSI_CODE_PAGE");
    if (expected == nullptr || *expected == '\0')
        GTEST_SKIP()
            << "QUENDRIX_TEST_ANSI_CODE_PAGE is not set: the prefix's code page is unknown";
    const int number = std::stoi(expected);
    EXPECT_EQ(static_cast<int>(::GetACP()), number);
    const CodePage system = SystemCodePage();
    ASSERT_EQ(system.Number(), number);
    const auto letters = kLetters.find(number);
    ASSERT_NE(letters, kLetters.end()) << "no letters for code page " << number;
    const auto bytes = system.FromUtf8(letters->second);
    ASSERT_TRUE(bytes.has_value()) << letters->second;
    EXPECT_EQ(system.ToUtf8(*bytes), letters->second);
    // The same bytes the system's own narrow conversion makes.
    std::wstring wide(letters->second.size(), L'\0');
    wide.resize(static_cast<size_t>(::MultiByteToWideChar(
        CP_UTF8, 0, letters->second.data(), static_cast<int>(letters->second.size()), wide.data(),
        static_cast<int>(wide.size()))));
    std::string ansi(wide.size() * 2, '\0');
    ansi.resize(static_cast<size_t>(
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(),
                              static_cast<int>(ansi.size()), nullptr, nullptr)));
    EXPECT_EQ(*bytes, ansi);
}

} // namespace
} // namespace qx
