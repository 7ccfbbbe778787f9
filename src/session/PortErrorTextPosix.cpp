/*
 * The POSIX side of the port error texts: strerror supplies the reason, and a few errno values get
 * a hint.
 */
#include "PortErrorText.h"

#include <cerrno>
#include <cstring>

namespace qx::detail {

std::string PortErrorText(int errorCode) {
    return std::strerror(errorCode);
}

std::string PortErrorHint(int errorCode) {
    switch (errorCode) {
    // Both permission errors get the same group-membership hint.
    case EACCES:
    case EPERM:
        return ". Serial ports belong to the 'dialout' group: add your user to it "
               "(sudo usermod -aG dialout $USER), log out and in again";
    case EBUSY:
        return kPortBusyHint;
    default:
        return {};
    }
}

} // namespace qx::detail
