/*
 * Composes one line reporting that a COM port could not be opened, giving the port's device when
 * known and a single reason. The line begins ": COM<n>", for example ": COM3 (A -> B) could not be
 * opened: " followed by the reason.
 */
#include "quendrix/app/PortFailureText.h"

#include "PortErrorText.h"
#include "quendrix/link/EComPort.h"

namespace qx {

namespace {

std::string DeviceText(const ComPortEntry& entry) {
    // The device is shown alone when the entry names none, or when it names the same thing as the
    // path.
    if (entry.device.empty() || entry.device == entry.path)
        return entry.path;
    return entry.path + " -> " + entry.device;
}

} // namespace

std::string PortOpenFailureLine(int portNumber, const std::optional<ComPortEntry>& device,
                                const std::exception& error) {
    std::string line = ": COM" + std::to_string(portNumber);
    if (device)
        line += " (" + DeviceText(*device) + ")";
    line += " could not be opened: ";
    const auto* comError = dynamic_cast<const EComPort*>(&error);
    // The reasons are checked in this order. A missing device comes first, then a recorded
    // conflict, and only then the port error code with its hint, or else the exception's own
    // message.
    if (!device) {
        line += "no serial device has that number";
    } else if (!device->conflict.empty()) {
        line += device->conflict;
    } else if (comError) {
        line += detail::PortErrorText(comError->ErrorCode());
        line += detail::PortErrorHint(comError->ErrorCode());
    } else {
        line += error.what();
    }
    return line;
}

} // namespace qx
