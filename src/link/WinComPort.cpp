/*
 * Drives a Windows serial device through the Win32 communications API for the TComPort interface.
 * Open turns Port() into a device path, opens it exclusively, applies line settings and read and
 * write time-outs, and lowers DTR and RTS. It stores the handle only after every step has passed,
 * so a failure leaves the port closed. Reads, writes and purges check IsOpen first and raise
 * EComPort with the step and GetLastError(). appliedTimeoutMs_ holds the read time-out last given
 * to the driver, so ReadText re-applies time-outs only when that value changes.
 */
#include "quendrix/link/WinComPort.h"

#include "quendrix/link/ComName.h"
#include "quendrix/link/EComPort.h"

#include <windows.h>

namespace qx {

namespace {

HANDLE AsHandle(void* h) {
    return static_cast<HANDLE>(h);
}

int LastError() {
    return static_cast<int>(::GetLastError());
}

// GetLastError() is captured before CloseHandle, which could overwrite it. The handle is closed
// here because Open has not yet stored it in handle_, so nothing else would release it.
[[noreturn]] void FailOpen(HANDLE h, ComStep step) {
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    throw EComPort(step, static_cast<int>(error));
}

void ApplyLineSettings(HANDLE h) {
    // Driver input and output queues of 1024 bytes each.
    if (!::SetupComm(h, 1024, 1024))
        FailOpen(h, ComStep::BufferSizes);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starts from the device's current DCB, so fields not set below keep the driver's values.
    if (!::GetCommState(h, &dcb))
        FailOpen(h, ComStep::LineSettings);
    dcb.BaudRate = CBR_19200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE; // NUL bytes pass like any other
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(h, &dcb))
        FailOpen(h, ComStep::LineSettings);
}

} // namespace

WinComPort::~WinComPort() {
    Close();
}

bool WinComPort::IsOpen() const {
    return handle_ != nullptr;
}

std::wstring WinComPort::DevicePath() const {
    const std::string& name = Port();
    if (auto number = ParseComName(name))
        return L"\\\\.\\COM" + std::to_wstring(*number);
    if (name.rfind("\\\\.\\", 0) == 0) {
        // The first call measures the wide length and the second fills the buffer. A conversion
        // failure yields size 0 and so an empty path.
        const int size = ::MultiByteToWideChar(CP_UTF8, 0, name.data(),
                                               static_cast<int>(name.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(),
                              size);
        return wide;
    }
    return {};
}

void WinComPort::Open() {
    if (IsOpen())
        return;
    const std::wstring path = DevicePath();
    if (path.empty())
        throw EComPort(ComStep::Open, ERROR_FILE_NOT_FOUND);
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw EComPort(ComStep::Open, LastError());
    ApplyLineSettings(h);
    COMMTIMEOUTS timeouts{};
    // MAXDWORD interval and multiplier with a finite constant: a read returns what is waiting at
    // once, and otherwise waits up to the constant for the first character.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(ReadTimeoutMs(1));
    timeouts.WriteTotalTimeoutMultiplier = 100;
    timeouts.WriteTotalTimeoutConstant = 1000;
    if (!::SetCommTimeouts(h, &timeouts))
        FailOpen(h, ComStep::Timeouts);
    // Recorded so that a first ReadText(1) with unchanged settings skips reapplying the time-outs.
    appliedTimeoutMs_ = ReadTimeoutMs(1);
    ::EscapeCommFunction(h, CLRDTR);
    ::EscapeCommFunction(h, CLRRTS);
    handle_ = h;
}

void WinComPort::Close() {
    if (!IsOpen())
        return;
    HANDLE h = AsHandle(handle_);
    ::PurgeComm(h, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
    ::CloseHandle(h);
    handle_ = nullptr;
}

void WinComPort::ClearBuffers(bool input, bool output) {
    if (!IsOpen())
        throw EComPort(ComStep::Purge, ERROR_INVALID_HANDLE);
    DWORD flags = 0;
    if (input)
        flags |= PURGE_RXABORT | PURGE_RXCLEAR;
    if (output)
        flags |= PURGE_TXABORT | PURGE_TXCLEAR;
    // With both flags false, nothing is purged and no system call is made.
    if (flags != 0 && !::PurgeComm(AsHandle(handle_), flags))
        throw EComPort(ComStep::Purge, LastError());
}

void WinComPort::WriteText(const std::string& text) {
    if (!IsOpen())
        throw EComPort(ComStep::Write, ERROR_INVALID_HANDLE);
    if (text.empty())
        return;
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), text.data(), static_cast<DWORD>(text.size()), &written,
                     nullptr))
        throw EComPort(ComStep::Write, LastError());
    // A short count without an error means the write time-out expired before the driver took every
    // character.
    if (written < text.size())
        throw EComPort(ComStep::Write, ERROR_TIMEOUT);
}

void WinComPort::ApplyReadTimeouts(int count) {
    const int timeoutMs = ReadTimeoutMs(count);
    // E.g. constant 10 and multiplier 2 give 12 ms for count 1. The same value as last applied
    // costs no system call.
    if (timeoutMs == appliedTimeoutMs_)
        return;
    COMMTIMEOUTS timeouts{};
    // Reads the current time-outs so the write time-outs set in Open are kept; only the read
    // fields change.
    if (!::GetCommTimeouts(AsHandle(handle_), &timeouts))
        throw EComPort(ComStep::Timeouts, LastError());
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(timeoutMs);
    if (!::SetCommTimeouts(AsHandle(handle_), &timeouts))
        throw EComPort(ComStep::Timeouts, LastError());
    appliedTimeoutMs_ = timeoutMs;
}

std::string WinComPort::ReadText(int count) {
    if (!IsOpen())
        throw EComPort(ComStep::Read, ERROR_INVALID_HANDLE);
    if (count <= 0)
        return {};
    ApplyReadTimeouts(count);
    std::string buffer(static_cast<std::size_t>(count), '\0');
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), buffer.data(), static_cast<DWORD>(count), &got, nullptr))
        throw EComPort(ComStep::Read, LastError());
    // The line status is read after every read, which also clears a line
    // error that would otherwise stop further reads.
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(AsHandle(handle_), &errors, &status))
        throw EComPort(ComStep::LineStatus, LastError());
    // got is 0 when the time-out ran out with nothing received, which gives an empty string.
    buffer.resize(got);
    return buffer;
}

} // namespace qx
