/*
 * Checks an admin login by comparing both the upper-cased user name and the upper-cased password
 * with one fixed credential.
 */
#include "quendrix/ops/AdminLogin.h"

#include "quendrix/base/Text.h"

namespace qx {

namespace {
constexpr const char* kAdminCredential = "KESTO";
}

bool IsAdminLogin(const std::string& userName, const std::string& password) {
    return UpperAscii(password) == kAdminCredential && UpperAscii(userName) == kAdminCredential;
}

} // namespace qx
