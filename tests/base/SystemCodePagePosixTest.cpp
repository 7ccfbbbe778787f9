// The code page in force on a system without an ANSI code page: the one
// Windows gives the same locale, taken from the environment as the C library
// takes the character-handling locale. The locales need not be installed.
#include "quendrix/base/CodePage.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qx {
namespace {

// Sets the locale variables for one test and puts back what was there.
class LocaleVariables {
public:
    LocaleVariables() {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                saved_[Index(name)] = value;
    }
    ~LocaleVariables() {
        for (const char* name : kNames) {
            const auto& value = saved_[Index(name)];
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    void Set(const char* lcAll, const char* lcCtype, const char* lang) {
        const char* values[] = {lcAll, lcCtype, lang};
        for (size_t i = 0; i < 3; ++i) {
            if (values[i])
                setenv(kNames[i], values[i], 1);
            else
                unsetenv(kNames[i]);
        }
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    static size_t Index(const char* name) {
        for (size_t i = 0; i < 3; ++i)
            if (std::string(kNames[i]) == name)
                return i;
        return 0;
    }
    std::optional<std::string> saved_[3];
};

TEST(SystemCodePage, FollowsTheCharacterHandlingLocaleOfTheEnvironment) {
    LocaleVariables variables;
    const struct {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        int codePage;
    } cases[] = {
        {"pl_PL.UTF-8", nullptr, nullptr, 1250}, {"ru_RU.UTF-8", nullptr, nullptr, 1251},
        {"el_GR.UTF-8", nullptr, nullptr, 1253}, {"tr_TR.UTF-8", nullptr, nullptr, 1254},
        {"en_GB.UTF-8", nullptr, nullptr, 1252}, {nullptr, "cs_CZ.UTF-8", "en_GB.UTF-8", 1250},
        {"", "", "vi_VN.UTF-8", 1258},           {"en_GB.UTF-8", "ru_RU.UTF-8", nullptr, 1252},
        {nullptr, nullptr, nullptr, 1252},       {"C.UTF-8", nullptr, "pl_PL.UTF-8", 1252},
    };
    for (const auto& c : cases) {
        variables.Set(c.lcAll, c.lcCtype, c.lang);
        EXPECT_EQ(SystemCodePage().Number(), c.codePage)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

} // namespace
} // namespace qx
