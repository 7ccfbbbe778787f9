// TWriterLink: the writer unit on a serial line (IWriterUnit), and the only
// code that speaks its wire protocol. Short ASCII commands ended by one line
// feed; the unit answers each with "ack", and the
// read command with "ack" and 104 hexadecimal characters (tag blocks 1 to 13).
//
// Every operation is synchronous on the caller's (GUI) thread, holds no state
// from one exchange to the next, and lets EComPort errors through untouched:
// the caller's top-level handler reports them. Only WriteBlock runs the
// pending-event pump, after every attempt, so a progress window can repaint.
#pragma once

#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPort.h"
#include "quendrix/link/WriterUnit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace qx {

inline constexpr const char* kReadAllCommand = ":r13\n";
inline constexpr const char* kResetCommand = ":x\n";
inline constexpr const char* kConfig1Command = ":b\n";
inline constexpr const char* kConfig2Command = ":p\n";
inline constexpr const char* kAckReply = "ack";

// How long each reply may take, in milliseconds.
inline constexpr unsigned kAckWaitMs = 500;
inline constexpr unsigned kReadDataWaitMs = 2000;
inline constexpr unsigned kReadDataLength = 104;
inline constexpr int kWriteAttempts = 3;
inline constexpr int kFailedAttemptPauseMs = 200;
// One read waits ReadTotalConstant + ReadTotalMultiplier ms per character.
inline constexpr int kReadTotalConstantMs = 10;
inline constexpr int kReadTotalMultiplierMs = 2;

// ":wn" + the block number as 2 digits (the last two characters of "00" and
// the number in decimal) + data + "\n". Data goes out as given, unchecked.
std::string BuildWriteCommand(int block, std::string_view data);

// Printable ASCII as is; backslash, CR, LF and tab as \\ \r \n \t; every other
// byte (control, DEL, 8-bit) as \xHH. For traces and terminal output.
std::string EscapeLinkText(std::string_view text);

enum class LinkDirection { Sent, Received };
// Reports characters sent (a whole command at once) and received (one at a
// time) with the link clock's time in milliseconds.
using LinkTrace = std::function<void(LinkDirection, std::string_view chars, std::int64_t atMs)>;

class TWriterLink final : public IWriterUnit {
public:
    // port and clock must outlive the link. pump processes pending GUI events
    // once; none given, it does nothing.
    TWriterLink(TComPort& port, Clock& clock, std::function<void()> pump = {});

    // Port() = "COM" + portNumber, then Open(); an EComPort error reaches the caller.
    void OpenPort(int portNumber) override;
    // Closes the port; nothing when it is closed.
    void ClosePort() override;

    // Up to count characters received within budgetMs, any byte value
    // counted. Returns as soon as count are in; the count test comes before
    // the time test, so count 0 or budget 0 read nothing. Each read waits at
    // most 12 ms, so a call can outlast its budget by one such pass.
    std::string ReadChars(unsigned count, unsigned budgetMs);
    // Clears both buffers, sends command, reads up to 3 characters within
    // 500 ms and returns them trimmed (characters below 33 removed at both ends).
    std::string SendCommand(const std::string& command);
    // The maintenance command's exchange: ":x\n", ":b\n" or ":p\n",
    // acknowledged when the trimmed reply is "ack".
    UnitReply SendCommand(UnitCommand command) override;
    // SendCommand(":x\n"), the reply dropped.
    void ResetUnit() override;
    // Clears both buffers once, then up to 3 attempts of sending the write
    // command and waiting 500 ms for "ack"; a 200 ms pause after every failed
    // attempt (the third too) and the pump after every attempt. The buffers
    // are not cleared between attempts, so a late "ack" to one attempt is the
    // reply to the next. True when acknowledged.
    bool WriteBlock(int block, const std::string& data) override;
    // Clears both buffers, sends ":r13\n", waits ackWaitMs for "ack", then
    // reads up to 104 characters within 2000 ms and returns them trimmed; an
    // empty string (and no further wait) when no "ack" came. The length is
    // not checked: a short reply is returned as it is.
    std::string ReadAllBlocks(unsigned ackWaitMs) override;

    TComPort& Port() { return port_; }
    Clock& GetClock() { return clock_; }

    // Installs (or, with an empty function, removes) the character trace.
    void SetTrace(LinkTrace trace) { trace_ = std::move(trace); }

private:
    std::string ReadTrimmed(unsigned count, unsigned budgetMs);
    void Send(const std::string& text);

    TComPort& port_;
    Clock& clock_;
    std::function<void()> pump_;
    LinkTrace trace_;
};

} // namespace qx
