// The serial port on Windows, with the Win32 communications API. No GUI
// library, no threads: reads block in ReadFile for at most the read time-out.
//
// Port() is "COM" + N, opened as \\.\COMN (the form that works for every N,
// also above 9), or a device path that already starts with \\.\. Anything
// else fails to open with ERROR_FILE_NOT_FOUND.
//
// The device is opened for reading and writing, not shared and existing only,
// so another program's handle refuses the open with ERROR_ACCESS_DENIED.
//
// Line settings: 19200 baud, 8N1, binary, no parity checking or replacement,
// no flow control of any kind, DTR and RTS disabled; 1024-byte driver
// buffers. Read time-outs: ReadIntervalTimeout and ReadTotalTimeoutMultiplier
// at MAXDWORD, the combination under which a read returns at once with what
// is waiting and otherwise waits ReadTotalTimeoutConstant for the first
// character; the constant is the port's ReadTotalConstant +
// ReadTotalMultiplier x count, re-applied only when it changes. Write time-out:
// 1000 ms plus 100 ms per character; a write it cuts short raises
// "WriteFile function failed (win error code: 1460)" (ERROR_TIMEOUT).
//
// Every failure raises EComPort with the step's message and GetLastError().
// A port that is not open fails with ERROR_INVALID_HANDLE (6).
#pragma once

#include "quendrix/link/ComPort.h"

#include <string>

namespace qx {

class WinComPort final : public TComPort {
public:
    WinComPort() = default;
    ~WinComPort() override;

    void Open() override;
    void Close() override;
    bool IsOpen() const override;
    void ClearBuffers(bool input, bool output) override;
    void WriteText(const std::string& text) override;
    std::string ReadText(int count) override;

    // The device path Open() would use for the current Port(), or "" when
    // the name is neither "COM" + N nor a \\.\ path.
    std::wstring DevicePath() const;

private:
    void ApplyReadTimeouts(int count);

    void* handle_ = nullptr; // a HANDLE; nullptr when closed
    int appliedTimeoutMs_ = -1;
};

} // namespace qx
