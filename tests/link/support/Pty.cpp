/*
 * Sets up a pseudo-terminal pair for tests: the slave path is what a port opens, and the master
 * descriptor is the other end. The master is held in an atomic, so the test thread and a unit
 * thread can both read it, and only one of them closes it. The constructor puts the terminal in
 * raw mode before it keeps or closes its own slave descriptor. Write, Read and QueuedForPort all
 * act on that one master or held slave, and they report failure in different ways: Write throws,
 * Read returns what it got, and QueuedForPort returns -1.
 */
#include "Pty.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qx::testing {

namespace {
// Every failure in the constructor and in Write ends up here, so callers get a runtime_error that
// names the call and its errno, never a half-made Pty.
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("pty: ") + what + " failed, errno " +
                             std::to_string(errno));
}
} // namespace

Pty::Pty(bool holdSlave) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        Fail("posix_openpt");
    // The slave cannot be opened until grantpt and unlockpt have both succeeded, so one message
    // covers both calls.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        Fail("grantpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        Fail("ptsname_r");
    slavePath_ = name;
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        Fail("open slave");
    // Raw mode is set through the slave before it may be closed, so no echo or newline translation
    // reaches the bytes either side sees.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    if (holdSlave) {
        slave_ = slave;
    } else {
        ::close(slave);
    }
}

Pty::~Pty() {
    if (slave_ >= 0)
        ::close(slave_);
    CloseMaster();
}

void Pty::CloseMaster() {
    // The exchange lets only one caller get a descriptor of 0 or more, so it is closed once even
    // if the unit thread and the destructor race; after it, Master() returns -1.
    const int master = master_.exchange(-1);
    if (master >= 0)
        ::close(master);
}

void Pty::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        // Short writes are handled by dropping the part already sent and looping, while EINTR just
        // retries.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("write");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string Pty::Read(int timeoutMs, std::size_t until) {
    std::string got;
    // The deadline is fixed once, so timeoutMs bounds the whole call and not each poll.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        pollfd p{master_, POLLIN, 0};
        // A timeout or poll error loops back, and the loop ends once no time is left.
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        // Hangup or error without POLLIN, as when nothing has the slave open, ends the read early.
        if (!(p.revents & POLLIN))
            break;
        char buffer[256];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

int Pty::QueuedForPort() const {
    int queued = 0;
    // Returns -1 when no slave is held or the ioctl fails, and otherwise returns the slave's
    // pending input count.
    if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

} // namespace qx::testing
