// The admin login's credential check, apart from its dialog (TPassword): user
// name and password, both "KESTO" in any case of the letters a to z; no
// blanks trimmed, no partial match.
#pragma once

#include <string>

namespace qx {

bool IsAdminLogin(const std::string& userName, const std::string& password);

} // namespace qx
