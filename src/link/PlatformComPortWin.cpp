#include "quendrix/link/PlatformComPort.h"
#include "quendrix/link/WinComPort.h"

namespace qx {

std::unique_ptr<TComPort> MakeComPort(const ComPortMap&) {
    // "COM" + N names the device itself; the map has nothing to add.
    return std::make_unique<WinComPort>();
}

} // namespace qx
