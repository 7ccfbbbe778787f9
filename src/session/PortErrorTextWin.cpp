#include "PortErrorText.h"
#include "quendrix/base/WinText.h"

#include <windows.h>

namespace qx::detail {

std::string PortErrorText(int errorCode) {
    return WinErrorText(static_cast<unsigned long>(errorCode));
}

std::string PortErrorHint(int errorCode) {
    switch (errorCode) {
    // A COM port opens for one program at a time: Windows refuses a second
    // opener with access denied, whoever the user is.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return kPortBusyHint;
    case ERROR_FILE_NOT_FOUND:
        return ". Device Manager lists the PC's COM ports under \"Ports (COM & LPT)\"";
    default:
        return {};
    }
}

} // namespace qx::detail
