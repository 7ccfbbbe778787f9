// The real serial port against a pseudo-terminal that plays the unit.
#include "quendrix/link/PosixComPort.h"

#include "Pty.h"
#include "TempFolder.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/EComPort.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;
using qx::test::TempFolder;
using qx::testing::Pty;
using Clock = std::chrono::steady_clock;

// Used as both the user and the group id of the unprivileged side; tests chown the pty slave to it
// so that side may open it.
constexpr uid_t kNobody = 65534;

// Runs body in a child process; with asNobody, after dropping every
// privilege. Returns the child's exit code (body's return value).
int InChild(const std::function<int()>& body, bool asNobody) {
    // In the child the groups, then the group id, then the user id are dropped in that order,
    // since once the user id is no longer root the group calls would fail; exit code 120 marks a
    // failed drop. _exit skips atexit handlers and stdio flushing, so the child does not rerun the
    // parent's teardown.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(120);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that died from a signal instead of exiting is reported as 121, so it cannot pass for
    // a body result such as 0 or EBUSY.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 121;
}

// The errno of a plain open() by another program, 0 when it succeeds.
int PlainOpenError(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on modem lines and O_NOCTTY keeps the tty from
    // becoming the controlling terminal. The result is the errno, for example EBUSY while another
    // opener holds the port exclusively.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// The error number of a PosixComPort opening path, 0 when it opens.
int PortOpenError(const std::string& path) {
    // Only EComPort is turned into its error code; any other exception passes through to the test.
    // The port closes when it leaves scope.
    PosixComPort port;
    port.SetPort(path);
    try {
        port.Open();
        return 0;
    } catch (const EComPort& e) {
        return e.ErrorCode();
    }
}

// Gives the text of the EComPort the action throws, or "no error" when it throws nothing, so tests
// can compare whole messages.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EComPort& e) {
        return e.what();
    }
    return "no error";
}

// Each test gets a fresh pty and a closed port; OpenOnPty opens the slave by its path, with no COM
// map.
class PosixPortTest : public ::testing::Test {
protected:
    void OpenOnPty() {
        port.SetPort(pty.SlavePath());
        port.Open();
    }

    Pty pty;
    PosixComPort port;
};

// The settings are read back from the slave the pty holds: 19200 baud both ways, 8 data bits, no
// parity, one stop bit, no flow control, CLOCAL so modem lines are ignored, HUPCL off, and raw
// input and output.
TEST_F(PosixPortTest, OpensWithTheUnitsLineSettings) {
    OpenOnPty();
    ASSERT_TRUE(port.IsOpen());
    // A second Open on an open port is expected to change nothing; the double Close below is
    // likewise harmless.
    port.Open(); // already open: nothing happens
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.HeldSlave(), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), B19200);
    EXPECT_EQ(::cfgetospeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(tio.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | INPCK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    port.Close();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

// All 256 byte values go through in both directions, so any translation of CR, NL, flow-control or
// high-bit bytes would show up here.
TEST_F(PosixPortTest, PassesEveryByteUnchanged) {
    OpenOnPty();
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);

    port.WriteText(all);
    EXPECT_EQ(pty.Read(5000, all.size()), all);

    pty.Write(all);
    port.SetReadTotalConstant(2000);
    std::string got;
    for (int i = 0; i < 256; ++i)
        got += port.ReadText(1);
    EXPECT_EQ(got, all);
}

// With a 10 ms constant and 2 ms per character, a one-character read that gets nothing must have
// waited more than 10 ms before returning empty.
TEST_F(PosixPortTest, ReadWaitsForTheFirstCharacterOnly) {
    OpenOnPty();
    port.SetReadTotalConstant(10);
    port.SetReadTotalMultiplier(2);
    auto start = Clock::now();
    EXPECT_EQ(port.ReadText(1), "");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(11));

    // A long time-out ends with the character, not with the time-out.
    port.SetReadTotalConstant(20000);
    std::thread unit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.Write("a");
    });
    start = Clock::now();
    EXPECT_EQ(port.ReadText(1), "a");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    unit.join();

    // Characters already waiting come at once, up to the count asked for.
    pty.Write("xyz");
    // Waiting until all three bytes are queued makes them already waiting, so ReadText(2) must
    // return "xy" at once rather than whatever had arrived.
    while (pty.QueuedForPort() < 3)
        std::this_thread::yield();
    EXPECT_EQ(port.ReadText(2), "xy");
    EXPECT_EQ(port.ReadText(5), "z");
}

// ClearBuffers(false, true) leaves the four received bytes queued; ClearBuffers(true, false) drops
// them, and a short read afterwards finds nothing.
TEST_F(PosixPortTest, ClearBuffersDiscardsWhatWasNotRead) {
    OpenOnPty();
    pty.Write("junk");
    while (pty.QueuedForPort() < 4)
        std::this_thread::yield();
    port.ClearBuffers(false, true);
    EXPECT_EQ(pty.QueuedForPort(), 4);
    port.ClearBuffers(true, false);
    EXPECT_EQ(pty.QueuedForPort(), 0);
    port.SetReadTotalConstant(20);
    EXPECT_EQ(port.ReadText(1), "");
}

// The refusal holds whether the second opener uses the device path or a symlink to it, and the
// message carries the errno (16, EBUSY). A plain open is checked only for non-root, since root is
// not held back by the exclusive flag.
TEST_F(PosixPortTest, ASecondOpenerIsRefusedByAnyPath) {
    OpenOnPty();
    TempFolder folder;
    const fs::path link = fs::path(folder.Path()) / "unit";
    fs::create_symlink(pty.SlavePath(), link);

    EXPECT_EQ(PortOpenError(pty.SlavePath()), EBUSY);
    EXPECT_EQ(PortOpenError(link), EBUSY);
    PosixComPort second;
    second.SetPort(link);
    EXPECT_EQ(MessageOf([&] { second.Open(); }), "Unable to open com port (win error code: 16)");
    EXPECT_FALSE(second.IsOpen());
    if (::geteuid() != 0) {
        EXPECT_EQ(PlainOpenError(pty.SlavePath()), EBUSY);
    }

    port.Close();
    EXPECT_EQ(PortOpenError(link), 0);
    EXPECT_EQ(PlainOpenError(pty.SlavePath()), 0);
}

// The other holder sets 9600 baud first, so a refused opener that still touched the line settings
// would be caught. TIOCNXCL before closing clears the flag so the next loop starts free.
TEST_F(PosixPortTest, AnotherProgramsHoldIsRespected) {
    // Other serial programs mark their hold with TIOCEXCL or with flock.
    for (const bool useFlock : {false, true}) {
        const int other = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(other, 0);
        ASSERT_EQ(useFlock ? ::flock(other, LOCK_EX) : ::ioctl(other, TIOCEXCL), 0);
        termios theirs{};
        ::tcgetattr(other, &theirs);
        ::cfsetspeed(&theirs, B9600);
        ::tcsetattr(other, TCSANOW, &theirs);
        EXPECT_EQ(PortOpenError(pty.SlavePath()), EBUSY) << (useFlock ? "flock" : "TIOCEXCL");
        ::tcgetattr(other, &theirs);
        EXPECT_EQ(::cfgetospeed(&theirs), B9600) << "their settings are left alone";
        ::ioctl(other, TIOCNXCL);
        ::close(other);
        EXPECT_EQ(PortOpenError(pty.SlavePath()), 0);
    }
}

// Only root can start a process as another user; the slave is handed to that user so its opens are
// not refused for permission.
TEST_F(PosixPortTest, ExclusiveBetweenRootAndOtherUsers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create a second user's process";
    ASSERT_EQ(::chown(pty.SlavePath().c_str(), kNobody, kNobody), 0);

    // Root holds the port: an ordinary user's program is refused, ours too.
    OpenOnPty();
    EXPECT_EQ(InChild([&] { return PlainOpenError(pty.SlavePath()); }, true), EBUSY);
    EXPECT_EQ(InChild([&] { return PortOpenError(pty.SlavePath()); }, true), EBUSY);
    port.Close();
    // Closing leaves no exclusive flag behind for the next user.
    EXPECT_EQ(InChild([&] { return PortOpenError(pty.SlavePath()); }, true), 0);

    // An ordinary user holds it: root is refused too, through a symlink as well.
    TempFolder folder;
    const fs::path link = fs::path(folder.Path()) / "unit";
    fs::create_symlink(pty.SlavePath(), link);
    // ready tells the parent the child has the port open; release keeps the child holding it until
    // the parent closes its write end and the child's read returns.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(1);
        PosixComPort held;
        held.SetPort(pty.SlavePath());
        held.Open();
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(2);
        char wait;
        // The read ends when the parent closes release[1]; its result does not matter.
        [[maybe_unused]] auto n = ::read(release[0], &wait, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(PortOpenError(pty.SlavePath()), EBUSY);
    EXPECT_EQ(PortOpenError(link), EBUSY);
    ::close(release[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Without permission on the device: EACCES in the open message.
    ASSERT_EQ(::chown(pty.SlavePath().c_str(), 0, 0), 0);
    // With the slave owned by root and mode 0600, the unprivileged child gets EACCES rather than
    // EBUSY.
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0600), 0);
    EXPECT_EQ(InChild([&] { return PortOpenError(pty.SlavePath()); }, true), EACCES);
}

// After the master closes, reads, writes and clears each fail at once with errno 5 (EIO) instead
// of waiting out the 60 s read time-out.
TEST_F(PosixPortTest, AVanishedUnitIsAnErrorAtOnce) {
    OpenOnPty();
    pty.CloseMaster();
    port.SetReadTotalConstant(60000);
    EXPECT_EQ(MessageOf([&] { port.ReadText(1); }), "ReadFile function failed (win error code: 5)");
    EXPECT_EQ(MessageOf([&] { port.WriteText(":x\n"); }),
              "WriteFile function failed (win error code: 5)");
    EXPECT_EQ(MessageOf([&] { port.ClearBuffers(true, true); }),
              "PurgeComm function failed (win error code: 5)");
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

// A read already blocked with a 60 s time-out must fail soon after the master closes mid-wait,
// well within 30 s.
TEST_F(PosixPortTest, AReadWaitingWhenTheUnitVanishesFailsAtOnce) {
    OpenOnPty();
    port.SetReadTotalConstant(60000);
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.CloseMaster();
    });
    const auto start = Clock::now();
    EXPECT_EQ(MessageOf([&] { port.ReadText(1); }), "ReadFile function failed (win error code: 5)");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    unplug.join();
}

// On a port never opened every call fails with errno 9 (EBADF); the messages keep Windows function
// names but carry POSIX error numbers.
TEST(PosixPortErrors, MessagesCarryTheSystemErrorNumber) {
    PosixComPort port;
    EXPECT_EQ(MessageOf([&] { port.ClearBuffers(true, true); }),
              "PurgeComm function failed (win error code: 9)");
    EXPECT_EQ(MessageOf([&] { port.WriteText("x"); }),
              "WriteFile function failed (win error code: 9)");
    EXPECT_EQ(MessageOf([&] { port.ReadText(1); }), "ReadFile function failed (win error code: 9)");

    const struct {
        std::string name;
        std::string message;
    } opens[] = {
        {"/dev/quendrix-no-such-device", "Unable to open com port (win error code: 2)"},
        {"COM3", "Unable to open com port (win error code: 2)"}, // no COM map given
        {"ttyUSB0", "Unable to open com port (win error code: 2)"},
        {"/dev/null", "SetCommState function failed (win error code: 25)"},
        {"/", "Unable to open com port (win error code: 21)"},
    };
    for (const auto& open : opens) {
        port.SetPort(open.name);
        EXPECT_EQ(MessageOf([&] { port.Open(); }), open.message) << open.name;
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(PosixPortNames, ComNamesGoThroughThePortsFolder) {
    Pty pty;
    TempFolder program;
    fs::create_directory(fs::path(program.Path()) / "ports");
    fs::create_symlink(pty.SlavePath(), fs::path(program.Path()) / "ports" / "COM3");
    // Both roots point at folders that do not exist, so only the ports folder can supply COM
    // numbers.
    const ComPortRoots none{(fs::path(program.Path()) / "nosys").string(),
                            (fs::path(program.Path()) / "nodev").string()};
    PosixComPort port{ComPortMap(program.Path(), none)};

    port.SetPort("COM3");
    // ResolvePath returns the ports entry itself, not the pty it links to.
    EXPECT_EQ(port.ResolvePath(), (fs::path(program.Path()) / "ports" / "COM3").string());
    port.Open();
    port.WriteText(":r13\n");
    EXPECT_EQ(pty.Read(5000, 5), ":r13\n");

    // SetPort with a new name closes the device first; COM4 has no entry, so opening it fails with
    // ENOENT.
    port.SetPort("COM4"); // a new name closes the old device
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(MessageOf([&] { port.Open(); }), "Unable to open com port (win error code: 2)");
}

} // namespace
} // namespace qx
