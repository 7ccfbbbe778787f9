/*
 * Builds the POSIX port, which resolves COM numbers through its own copy of the map.
 */
#include "quendrix/link/PlatformComPort.h"
#include "quendrix/link/PosixComPort.h"

namespace qx {

std::unique_ptr<TComPort> MakeComPort(const ComPortMap& map) {
    return std::make_unique<PosixComPort>(map);
}

} // namespace qx
