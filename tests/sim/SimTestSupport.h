// Helpers for the simulator's tests: a raw termios
// client that talks to the simulated unit the way a serial program would.
#pragma once

#include "TempFolder.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qx::sim::test {

using ::qx::test::TempFolder;

// A serial-port client on a tty device: raw mode, 19200 8N1, no flow control.
class RawPort {
public:
    explicit RawPort(const std::string& path);
    ~RawPort();
    RawPort(const RawPort&) = delete;
    RawPort& operator=(const RawPort&) = delete;

    void Write(std::string_view bytes);
    // Up to `count` characters, waiting at most `timeout` in all.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout);
    // Discards both directions' buffered characters.
    void Flush();
    // Flush, write, read up to `count` characters.
    std::string Exchange(std::string_view command, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
    // poll() flags after waiting up to `timeout` for input.
    short Poll(std::chrono::milliseconds timeout);
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The read reply's data: blocks 1 to 13 of the given blocks.
template <typename Blocks> std::string ReadAllOf(const Blocks& blocks) {
    std::string out;
    for (std::size_t i = 1; i < blocks.size(); ++i)
        out += blocks[i];
    return out;
}

} // namespace qx::sim::test

namespace qx::sim::test {

// A program run as a child with pipes on its standard input and output
// (standard error is left alone, so its messages show in the test log).
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of its output (without "\n"); empty at end or time-out.
    std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void WriteInput(std::string_view text);
    void CloseInput();
    void Signal(int signal);
    // Exit status, or -1 when it did not end within the time-out.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool exited_ = false;
    int status_ = -1;
};

} // namespace qx::sim::test
