// The serial port on Linux, with POSIX termios. No GUI library, no threads:
// reads wait in poll(), so a character is returned as soon as it arrives.
//
// Port() is "COM" + N, looked up in a ComPortMap at each Open(), or a device
// path ("/dev/ttyUSB0", "/dev/serial/by-id/...", a pty slave, a symlink).
// A name that leads nowhere fails to open with ENOENT.
//
// Exclusive use holds for every user, root included, and through every path
// to the device: the port takes flock(LOCK_EX) on the opened device and sets
// TIOCEXCL; it refuses (EBUSY) a device that another holder has flocked or
// set TIOCEXCL on. (Root can still open a device from a program that uses
// neither; nothing on Linux stops that.)
//
// Line settings: 19200 baud, 8N1, raw, no flow control, receiver on, modem
// status ignored (CLOCAL), no hang-up on close (HUPCL off, so the next open
// does not pulse DTR). DTR and RTS are lowered; on a device without modem
// lines (a pty) that step is skipped. Linux has no per-port driver buffer
// size to set, so the 1024-byte buffers of the original are not applied.
//
// A vanished device (USB unplug, pty master closed) is reported at the next
// read, write or clear, and a read waiting for it returns with the error at
// once: "ReadFile function failed (win error code: 5)" (EIO).
#pragma once

#include "quendrix/link/ComPort.h"
#include "quendrix/link/ComPortMap.h"

#include <optional>
#include <string>

namespace qx {

class PosixComPort final : public TComPort {
public:
    // Device paths only: "COM" names fail to open with ENOENT.
    PosixComPort() = default;
    // "COM" names are looked up in map at each Open().
    explicit PosixComPort(ComPortMap map);
    ~PosixComPort() override;

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    void ClearBuffers(bool input, bool output) override;
    void WriteText(const std::string& text) override;
    std::string ReadText(int count) override;

    // The path Open() would open for the current Port(), or nothing.
    std::optional<std::string> ResolvePath() const;

private:
    std::optional<ComPortMap> map_;
    int fd_ = -1;
};

} // namespace qx
