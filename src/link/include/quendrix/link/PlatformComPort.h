// The serial port of the platform the program is built for, made in one
// place so that the program and the tool name no platform class.
#pragma once

#include "quendrix/link/ComPort.h"
#include "quendrix/link/ComPortMap.h"

#include <memory>

namespace qx {

// Opens "COM" + N as the platform means it: through `map` on Linux, as the
// system's own COM device on Windows.
std::unique_ptr<TComPort> MakeComPort(const ComPortMap& map);

} // namespace qx
