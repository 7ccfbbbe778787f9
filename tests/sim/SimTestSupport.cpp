/*
 * Tests drive the simulator from outside with two helpers. RawPort opens a tty path in raw mode
 * and waits with poll() against one deadline, so a reply is read one chunk at a time with no
 * blocking read. ChildProcess forks a program with its standard input and output on pipes. It
 * buffers output so it can be read line by line, and it collects the exit status by polling
 * waitpid. Each helper owns its descriptors and closes them in its destructor; ChildProcess also
 * kills and reaps a child that is still running.
 */
#include "SimTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace qx::sim::test {

RawPort::RawPort(const std::string& path) {
    // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
    // makes reads return at once, so Read must poll before each read.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on; without CREAD no
    // input would arrive.
    t.c_cflag |= CLOCAL | CREAD;
    // Together with the eight data bits cfmakeraw sets, clearing these gives 8N1 with no hardware
    // flow control.
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    ::tcsetattr(fd_, TCSANOW, &t);
}

RawPort::~RawPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

void RawPort::Write(std::string_view bytes) {
    // A partial write counts as a failure, and so does EAGAIN from the non-blocking descriptor
    // when the output buffer is full.
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
    }
}

std::string RawPort::Read(std::size_t count, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    std::string out;
    while (out.size() < count) {
        // The time left can go below zero; it is clamped to 0 below, so one last zero-wait poll
        // still picks up bytes that have already arrived.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // A poll that finds nothing first pushes the kernel's pending pty
        // buffer through, so with no time left this still sees every byte
        // already sent.
        pollfd p{fd_, POLLIN, 0};
        // A time-out (0) and an error (-1) both end the read, and the caller gets whatever has
        // been gathered, possibly an empty string.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0)
            break;
        if (!(p.revents & POLLIN))
            break; // hang-up
        char buf[256];
        // It never asks for more than is still wanted. For a 107-character reply the first read
        // requests min(256, 107) = 107, so any surplus stays queued for the next Read.
        const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

void RawPort::Flush() {
    ::tcflush(fd_, TCIOFLUSH);
}

std::string RawPort::Exchange(std::string_view command, std::size_t count,
                              std::chrono::milliseconds timeout) {
    // Flushing first keeps stale bytes from an earlier reply from being taken as part of this one.
    Flush();
    Write(command);
    return Read(count, timeout);
}

// Returns the revents flags, which are 0 when nothing arrived within the time-out.
short RawPort::Poll(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(timeout.count()));
    return p.revents;
}

} // namespace qx::sim::test

namespace qx::sim::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the exec'd program. The dup2 copies on
    // descriptors 0 and 1 do not carry the flag, so they survive the exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        // The child is a copy of the parent's memory, so the c_str pointers stay valid up to
        // execv. The null entry ends the array as execv requires.
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of the child's input and the read end of its output.
    // Closing the other ends is what lets end-of-file reach each side.
    in_ = in[1];
    out_ = out[0];
}

ChildProcess::~ChildProcess() {
    // The child is reaped after the kill so it does not linger as a zombie.
    if (!exited_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0)
        ::close(in_);
    if (out_ >= 0)
        ::close(out_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    for (;;) {
        // Output already buffered is returned without polling, so one read that brought several
        // lines serves several calls.
        const auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd p{out_, POLLIN, 0};
        // Once the deadline has passed this returns an empty string without reading, even if
        // output is waiting.
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buf[1024];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        // At end of file a last line without a newline is returned as it stands. Later calls then
        // find an empty buffer and return an empty string.
        if (n <= 0) {
            std::string rest = std::move(buffer_);
            buffer_.clear();
            return rest;
        }
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

void ChildProcess::WriteInput(std::string_view text) {
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("write to child failed");
    }
}

void ChildProcess::CloseInput() {
    ::close(in_);
    // Setting -1 keeps the destructor from closing the descriptor a second time.
    in_ = -1;
}

void ChildProcess::Signal(int signal) {
    ::kill(pid_, signal);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    // Checks with WNOHANG every 2 ms until the child is reaped or the deadline passes.
    while (!exited_) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            // A child ended by a signal gets 128 plus the signal number, so SIGKILL (9) gives 137;
            // a failed execv shows up as 127.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() >= end)
            return -1;
        ::usleep(2000);
    }
    // Once the child has been reaped, later calls return the saved status without calling waitpid
    // again.
    return status_;
}

} // namespace qx::sim::test
