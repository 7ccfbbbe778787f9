/*
 * Checks IsAdminLogin against a table of user and password pairs: both fields match the expected
 * word in any letter case, while a leading or trailing space, a shorter word, another word or
 * empty fields are refused.
 */
#include "quendrix/ops/AdminLogin.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(AdminLogin, AcceptsKestoInAnyCaseAndNothingElse) {
    const struct {
        const char *user, *password;
        bool ok;
    } cases[] = {
        {"KESTO", "KESTO", true},   {"kesto", "Kesto", true},   {"KeStO", "kESTo", true},
        {" KESTO", "KESTO", false}, {"KESTO", "KESTO ", false}, {"KESTO", "wrong", false},
        {"admin", "KESTO", false},  {"KEST", "KESTO", false},   {"", "", false},
    };
    // Each failure prints its user and password, so the failing row of the table can be told
    // apart.
    for (const auto& c : cases)
        EXPECT_EQ(IsAdminLogin(c.user, c.password), c.ok) << c.user << "/" << c.password;
}

} // namespace
} // namespace qx
