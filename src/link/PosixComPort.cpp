#include "quendrix/link/PosixComPort.h"

#include "quendrix/link/ComName.h"
#include "quendrix/link/EComPort.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qx {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

int MsUntil(SteadyTime deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Waits for `events` on fd until the deadline, retrying on signals.
// Returns the revents, or 0 when the time ran out.
short PollUntil(int fd, short events, SteadyTime deadline, ComStep step) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, MsUntil(deadline));
        if (n > 0)
            return p.revents;
        if (n == 0) {
            if (MsUntil(deadline) == 0)
                return 0;
            continue;
        }
        if (errno != EINTR)
            throw EComPort(step, errno);
    }
}

void CloseQuietly(int fd) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

[[noreturn]] void FailOpen(int fd, ComStep step, int error) {
    CloseQuietly(fd);
    throw EComPort(step, error);
}

void ApplyLineSettings(int fd) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        FailOpen(fd, ComStep::LineSettings, errno);
    ::cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP);
    tio.c_iflag |= IGNBRK;
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // VMIN 1 keeps read() == 0 for a hang-up only; with O_NONBLOCK an empty
    // buffer gives EAGAIN, and poll() does the waiting.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B19200) != 0 || ::cfsetospeed(&tio, B19200) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0)
        FailOpen(fd, ComStep::LineSettings, errno);
}

void LowerModemLines(int fd) {
    int bits = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &bits) != 0 && errno != ENOTTY && errno != EINVAL)
        FailOpen(fd, ComStep::LineSettings, errno);
}

} // namespace

PosixComPort::PosixComPort(ComPortMap map) : map_(std::move(map)) {}

PosixComPort::~PosixComPort() {
    Close();
}

std::optional<std::string> PosixComPort::ResolvePath() const {
    const std::string& name = Port();
    if (auto number = ParseComName(name)) {
        if (!map_)
            return std::nullopt;
        if (auto entry = map_->Find(*number))
            return entry->path;
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos)
        return name;
    return std::nullopt;
}

void PosixComPort::Open() {
    if (IsOpen())
        return;
    const auto number = ParseComName(Port());
    std::optional<ComPortEntry> entry;
    if (number && map_) {
        entry = map_->Find(*number);
        // The number could stand for either of two adapters: open neither.
        if (entry && !entry->conflict.empty())
            throw EComPort(ComStep::Open, ENOTUNIQ);
    }
    const auto path = number ? (entry ? std::optional(entry->path) : std::nullopt) : ResolvePath();
    if (!path)
        throw EComPort(ComStep::Open, ENOENT);

    const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw EComPort(ComStep::Open, errno);

    // flock binds every opener of the same device node, root included and
    // whatever path it came by; TIOCEXCL stops other programs' plain opens
    // (except root's), and a TIOCEXCL already set means someone holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        FailOpen(fd, ComStep::Open, errno == EWOULDBLOCK ? EBUSY : errno);
    // Checked before anything is changed: another program's port is left alone.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0)
        FailOpen(fd, ComStep::Open, EBUSY);
    ApplyLineSettings(fd);
    if (::ioctl(fd, TIOCEXCL) != 0)
        FailOpen(fd, ComStep::Open, errno);
    LowerModemLines(fd);
    fd_ = fd;
    // Only a number that opened is remembered (see ComPortMap).
    if (entry)
        map_->Remember(*entry);
}

void PosixComPort::Close() {
    if (!IsOpen())
        return;
    // Abandon what is queued, so close() does not wait for it to drain.
    ::tcflush(fd_, TCIOFLUSH);
    // A pty's terminal outlives our descriptor while its master is open;
    // leave it openable for the next open.
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

void PosixComPort::ClearBuffers(bool input, bool output) {
    if (!IsOpen())
        throw EComPort(ComStep::Purge, EBADF);
    if (!input && !output)
        return;
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    if (::tcflush(fd_, queue) != 0)
        throw EComPort(ComStep::Purge, errno);
}

void PosixComPort::WriteText(const std::string& text) {
    if (!IsOpen())
        throw EComPort(ComStep::Write, EBADF);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(1000 + 100 * static_cast<long>(text.size()));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            throw EComPort(ComStep::Write, errno);
        const short revents = PollUntil(fd_, POLLOUT, deadline, ComStep::Write);
        if (revents == 0)
            throw EComPort(ComStep::Write, ETIMEDOUT);
        if (revents & POLLNVAL)
            throw EComPort(ComStep::Write, EBADF);
        if ((revents & (POLLERR | POLLHUP)) && !(revents & POLLOUT))
            throw EComPort(ComStep::Write, EIO);
    }
}

std::string PosixComPort::ReadText(int count) {
    if (!IsOpen())
        throw EComPort(ComStep::Read, EBADF);
    if (count <= 0)
        return {};
    std::string buffer(static_cast<std::size_t>(count), '\0');
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadTimeoutMs(count));
    bool waited = false;
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n > 0) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        // With VMIN 1 a terminal reads 0 only once its other end has gone.
        if (n == 0)
            throw EComPort(ComStep::Read, EIO);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN || hungUp)
            throw EComPort(ComStep::Read, errno == EAGAIN ? EIO : errno);
        if (waited && MsUntil(deadline) == 0)
            return {};
        const short revents = PollUntil(fd_, POLLIN, deadline, ComStep::Read);
        if (revents == 0)
            return {};
        if (revents & POLLNVAL)
            throw EComPort(ComStep::Read, EBADF);
        // On a hang-up the read gives what is still buffered, then the error.
        hungUp = (revents & (POLLHUP | POLLERR)) && !(revents & POLLIN);
        waited = true;
    }
}

} // namespace qx
