// A tag writer unit as the program drives it: open and close its port, read
// every block of the tag in its field, write one block, reset it, send it a
// maintenance command. TWriterLink (WriterLink.h) is the unit on a serial
// line that speaks the ASCII command protocol; a unit of another kind is
// another implementation of this interface, and nothing above the link
// changes: the operations, the session and the windows know only this.
//
// Every call is synchronous on the caller's thread. An error of the line
// (EComPort) goes through untouched: the caller's handler reports it.
#pragma once

#include <string>

namespace qx {

// The unit's maintenance commands (the Preferences dialog's buttons).
enum class UnitCommand { Reset, Config1, Config2 };

struct UnitReply {
    std::string text;          // what the unit answered, trimmed
    bool acknowledged = false; // the answer the command wants
};

class IWriterUnit {
public:
    virtual ~IWriterUnit() = default;

    // Opens "COM" + portNumber as the platform names it.
    virtual void OpenPort(int portNumber) = 0;
    // Nothing when the port is closed.
    virtual void ClosePort() = 0;
    // Blocks 1 to 13 of the tag in the field as 104 hexadecimal characters
    // (fewer when the reply is cut short); empty when the unit did not
    // acknowledge within ackWaitMs, which is the only sign of no tag.
    virtual std::string ReadAllBlocks(unsigned ackWaitMs) = 0;
    // True when the unit acknowledged the block's 8 characters.
    virtual bool WriteBlock(int block, const std::string& data) = 0;
    // The reset between writing and reading back; the reply is not judged.
    virtual void ResetUnit() = 0;
    virtual UnitReply SendCommand(UnitCommand command) = 0;
};

// The maintenance commands as a window offers them to the user: true when
// the unit acknowledged. The session answers it (TagSession), so that a
// window never speaks to the unit itself.
class IUnitCommands {
public:
    virtual ~IUnitCommands() = default;
    virtual bool SendUnitCommand(UnitCommand command) = 0;
};

} // namespace qx
