// What the system says about a serial port's error number, and what a user
// can do about it: one file per platform (PortErrorTextPosix.cpp,
// PortErrorTextWin.cpp), since the numbers are errno values on Linux and
// GetLastError() codes on Windows.
#pragma once

#include <string>

namespace qx::detail {

// The hint for a port that another program holds; the same words on every
// platform.
inline constexpr const char* kPortBusyHint =
    ". Another program is using the port: close it and choose Preferences, OK";

// The system's words for the error, in the system's encoding (UTF-8 on
// Windows).
std::string PortErrorText(int errorCode);
// A hint for the causes a user can mend, starting with ". ", or "".
std::string PortErrorHint(int errorCode);

} // namespace qx::detail
