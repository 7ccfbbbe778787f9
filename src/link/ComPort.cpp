/*
 * Shared port state: naming a different port closes the open one first, and reads get a timeout
 * that scales with the byte count.
 */
#include "quendrix/link/ComPort.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qx {

void TComPort::SetPort(const std::string& name) {
    if (name == port_)
        return;
    Close();
    port_ = name;
}

// With constant 100 and multiplier 10, five bytes give 150 ms; a negative count counts as zero and
// the result is clamped to 0..INT_MAX.
int TComPort::ReadTimeoutMs(int count) const {
    const std::int64_t total =
        std::int64_t{readTotalConstant_} + std::int64_t{readTotalMultiplier_} * std::max(count, 0);
    return static_cast<int>(std::clamp<std::int64_t>(total, 0, std::numeric_limits<int>::max()));
}

} // namespace qx
