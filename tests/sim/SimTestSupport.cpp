#include "SimTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace qx::sim::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qxsim-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

RawPort::RawPort(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    ::tcsetattr(fd_, TCSANOW, &t);
}

RawPort::~RawPort() {
    if (fd_ >= 0) ::close(fd_);
}

void RawPort::Write(std::string_view bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error(std::string("write failed: ") + std::strerror(errno));
    }
}

std::string RawPort::Read(std::size_t count, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    std::string out;
    while (out.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // A poll that finds nothing first pushes the kernel's pending pty
        // buffer through, so with no time left this still sees every byte
        // already sent.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) break;
        if (!(p.revents & POLLIN)) break; // hang-up
        char buf[256];
        const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - out.size()));
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

void RawPort::Flush() { ::tcflush(fd_, TCIOFLUSH); }

std::string RawPort::Exchange(std::string_view command, std::size_t count,
                              std::chrono::milliseconds timeout) {
    Flush();
    Write(command);
    return Read(count, timeout);
}

short RawPort::Poll(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(timeout.count()));
    return p.revents;
}

} // namespace qx::sim::test
