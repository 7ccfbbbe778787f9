#include "quendrix/app/PortFailureText.h"

#include "quendrix/link/EComPort.h"

#include <cerrno>
#include <cstring>

namespace qx {

namespace {

std::string DeviceText(const ComPortEntry& entry) {
    if (entry.device.empty() || entry.device == entry.path)
        return entry.path;
    return entry.path + " -> " + entry.device;
}

std::string Hint(int errorCode) {
    switch (errorCode) {
    case EACCES:
    case EPERM:
        return ". Serial ports belong to the 'dialout' group: add your user to it "
               "(sudo usermod -aG dialout $USER), log out and in again";
    case EBUSY:
        return ". Another program is using the port: close it and choose Preferences, OK";
    default:
        return {};
    }
}

} // namespace

std::string PortOpenFailureLine(int portNumber, const std::optional<ComPortEntry>& device,
                                const std::exception& error) {
    std::string line = ": COM" + std::to_string(portNumber);
    if (device)
        line += " (" + DeviceText(*device) + ")";
    line += " could not be opened: ";
    const auto* comError = dynamic_cast<const EComPort*>(&error);
    if (!device) {
        line += "no serial device has that number";
    } else if (comError) {
        line += std::strerror(comError->ErrorCode());
        line += Hint(comError->ErrorCode());
    } else {
        line += error.what();
    }
    return line;
}

} // namespace qx
