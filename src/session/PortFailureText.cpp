#include "quendrix/session/PortFailureText.h"

#include "PortErrorText.h"

namespace qx {

namespace {

std::string DeviceText(const ComPortEntry& entry) {
    if (entry.device.empty() || entry.device == entry.path)
        return entry.path;
    return entry.path + " -> " + entry.device;
}

// True when the number itself is the reason: no device has it, or the name
// it was remembered by fits more than one adapter.
bool NumberIsTheReason(const std::optional<ComPortEntry>& device) {
    return !device || !device->conflict.empty();
}

// The line up to the system's reason; the whole line when the number itself
// is the reason.
std::string LineHead(int portNumber, const std::optional<ComPortEntry>& device) {
    std::string line = ": COM" + std::to_string(portNumber);
    if (device)
        line += " (" + DeviceText(*device) + ")";
    line += " could not be opened: ";
    if (!device)
        line += "no serial device has that number";
    else if (!device->conflict.empty())
        line += device->conflict;
    return line;
}

} // namespace

std::string PortOpenFailureLine(int portNumber, const std::optional<ComPortEntry>& device,
                                const EComPort& error) {
    std::string line = LineHead(portNumber, device);
    if (!NumberIsTheReason(device)) {
        line += detail::PortErrorText(error.ErrorCode());
        line += detail::PortErrorHint(error.ErrorCode());
    }
    return line;
}

std::string PortOpenFailureLine(int portNumber, const std::optional<ComPortEntry>& device,
                                const std::exception& error) {
    std::string line = LineHead(portNumber, device);
    if (!NumberIsTheReason(device))
        line += error.what();
    return line;
}

} // namespace qx
