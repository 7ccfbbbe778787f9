/*
 * Maps each failing port step to a fixed message and builds the exception text from it and the
 * numeric error code, keeping both for callers.
 */
#include "quendrix/link/EComPort.h"

namespace qx {

namespace {
constexpr const char* kOpenText = "Unable to open com port";
} // namespace

const char* ComStepText(ComStep step) {
    switch (step) {
    case ComStep::Open:
        return kOpenText;
    case ComStep::Write:
        return "WriteFile function failed";
    case ComStep::Read:
        return "ReadFile function failed";
    case ComStep::Purge:
        return "PurgeComm function failed";
    case ComStep::LineStatus:
        return "ClearCommError function failed";
    case ComStep::LineSettings:
        return "SetCommState function failed";
    case ComStep::Timeouts:
        return "SetCommTimeouts failed";
    case ComStep::BufferSizes:
        return "SetupComm function failed";
    }
    // Reached only for a value outside the listed steps, which falls back to the open message.
    return kOpenText;
}

// ComStep::Read with code 5 gives "ReadFile function failed (win error code: 5)", on every
// platform alike.
EComPort::EComPort(ComStep step, int errorCode)
    : std::runtime_error(std::string(ComStepText(step)) +
                         " (win error code: " + std::to_string(errorCode) + ")"),
      step_(step), errorCode_(errorCode) {}

} // namespace qx
