/*
 * Reads the current local wall-clock time and returns it as calendar fields, throwing when the
 * time cannot be read.
 */
#include "quendrix/base/LocalClock.h"

#include <ctime>
#include <stdexcept>

namespace qx {

CivilDateTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        throw std::runtime_error("The system's local time cannot be read");
    // std::tm counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

} // namespace qx
