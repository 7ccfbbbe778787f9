// The serial layer's error. Its what() is the text the user sees: the failed
// step followed by " (win error code: N)", where N is the system's own error
// number (errno on Linux). The wording is historical and kept on purpose:
// users and support staff know these lines.
#pragma once

#include <stdexcept>
#include <string>

namespace qx {

// The step of the serial port that failed; each has a fixed message text.
enum class ComStep {
    Open,         // "Unable to open com port"
    Write,        // "WriteFile function failed"
    Read,         // "ReadFile function failed"
    Purge,        // "PurgeComm function failed" (clearing buffers, abandoning transfers)
    LineStatus,   // "ClearCommError function failed"
    LineSettings, // "SetCommState function failed"
    Timeouts,     // "SetCommTimeouts failed"
    BufferSizes,  // "SetupComm function failed"
};

// The message text in front of the error number, e.g. "Unable to open com port".
const char* ComStepText(ComStep step);

class EComPort : public std::runtime_error {
public:
    // what() == ComStepText(step) + " (win error code: " + errorCode + ")".
    EComPort(ComStep step, int errorCode);

    ComStep Step() const { return step_; }
    // The system error number in the message (an errno value on Linux).
    int ErrorCode() const { return errorCode_; }

private:
    ComStep step_;
    int errorCode_;
};

} // namespace qx
