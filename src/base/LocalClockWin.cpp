/*
 * Returns the current local wall-clock time as calendar fields taken straight from SYSTEMTIME.
 */
#include "quendrix/base/LocalClock.h"

#include <windows.h>

namespace qx {

CivilDateTime LocalNow() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

} // namespace qx
