// The event line that says why the unit's port could not be opened: which
// device the COM number leads to and what the system said, with a hint for
// the causes a user can mend (permission, another program holding the port).
#pragma once

#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/EComPort.h"

#include <exception>
#include <optional>
#include <string>

namespace qx {

// ": COM1 (/dev/ttyUSB0) could not be opened: Permission denied. <hint>"
// `device` is what the number maps to (nothing when no device has it). The
// text is in the system's encoding, as the device paths and the system's
// words come.
std::string PortOpenFailureLine(int portNumber, const std::optional<ComPortEntry>& device,
                                const EComPort& error);
// The same for a failure other than the port's own: its message.
std::string PortOpenFailureLine(int portNumber, const std::optional<ComPortEntry>& device,
                                const std::exception& error);

} // namespace qx
