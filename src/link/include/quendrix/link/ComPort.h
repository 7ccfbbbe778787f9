// TComPort: the serial port as the writer-unit link sees it. Exactly the
// operations the link relies on; PosixComPort drives a real device and
// FakeComPort (tests/support) stands in for one in tests.
//
// Line settings of every implementation that talks to a device: 19200 baud,
// 8 data bits, no parity, 1 stop bit, raw (every byte unchanged, NUL
// included), no flow control, DTR and RTS inactive while open, exclusive use.
//
// Every failure raises EComPort with the step's message and the system's
// error number. An operation on a port that is not open fails with EBADF
// (the equivalent of an invalid handle).
#pragma once

#include <string>

namespace qx {

class TComPort {
public:
    virtual ~TComPort() = default;

    TComPort() = default;
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    // The device name: "COM" + N, or (for PosixComPort) a device path. Setting
    // a different name while the port is open closes the port first, so the
    // name and the open device never disagree.
    const std::string& Port() const { return port_; }
    void SetPort(const std::string& name);

    // Opens the device named by Port() for exclusive reading and writing and
    // applies the line settings. Does nothing when already open. On failure
    // raises EComPort and leaves the port closed.
    virtual void Open() = 0;
    // Abandons pending transfers and releases the device. Does nothing when closed.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Discards received characters not yet read (input) and characters queued
    // and not yet sent (output). EComPort (Purge) when not open or on failure.
    virtual void ClearBuffers(bool input, bool output) = 0;
    // Sends all characters of text; returns once the driver has them.
    // EComPort (Write) when not open, on failure, or when the write time-out
    // (1000 ms + 100 ms per character) runs out before the driver took them.
    virtual void WriteText(const std::string& text) = 0;
    // Returns at once with up to count characters that are already waiting;
    // when none is waiting, waits up to ReadTotalConstant() +
    // ReadTotalMultiplier() * count ms for the first and returns what came
    // (possibly nothing). EComPort (Read) when not open or on failure,
    // including a device that has vanished: that is reported at once, never
    // read as silence. The link only asks for one character at a time.
    virtual std::string ReadText(int count) = 0;

    // The read time-outs in milliseconds. A new value applies to the next
    // read and survives closing and re-opening. Both start at 0 (a read then
    // returns at once); the link sets 10 and 2.
    int ReadTotalConstant() const { return readTotalConstant_; }
    void SetReadTotalConstant(int ms) { readTotalConstant_ = ms; }
    int ReadTotalMultiplier() const { return readTotalMultiplier_; }
    void SetReadTotalMultiplier(int ms) { readTotalMultiplier_ = ms; }

protected:
    // The total read time-out for a read of count characters, never negative.
    int ReadTimeoutMs(int count) const;

private:
    std::string port_;
    int readTotalConstant_ = 0;
    int readTotalMultiplier_ = 0;
};

} // namespace qx
