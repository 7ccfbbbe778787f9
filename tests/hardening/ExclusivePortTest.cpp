// The port is the program's alone, also for an ordinary user: while the
// program holds the simulated unit's port as a non-root user, every second
// opener of that user is refused, whether it names the device, the symlink
// in ports/, or "COM7", and whether it is our port code (another window, a
// second copy of the program) or a plain open() by another serial program.
//
// Run as root, the test makes a system account for the purpose (useradd),
// gives it the device as a serial group would (group read/write), and runs
// the program's side as that account. Run as an ordinary user, it runs as
// that user.
#include "TempFolder.h"
#include "TestAccount.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/link/PosixComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/sim/UnitSimulator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::RunAs;
using test::TestAccount;

// The error number with which our port code fails to open `name`, 0 when it opens.
int PortOpenError(const std::string& name, const ComPortMap& map) {
    PosixComPort port{map};
    port.SetPort(name);
    try {
        port.Open();
        return 0;
    } catch (const EComPort& e) {
        return e.ErrorCode();
    }
}

// The error number of a plain open() by a program that knows nothing of
// locks, 0 when it opens.
int PlainOpenError(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

TEST(ExclusivePort, ASecondOpenerOfTheSameUserIsRefusedByEveryPath) {
    std::string why;
    const auto account = TestAccount::Make(why);
    if (!account)
        GTEST_SKIP() << why;

    const test::TempFolder temp("quendrix-exclusive");
    const std::string& folder = temp.Path();
    const fs::path program = folder;
    sim::SimOptions options;
    options.linkPath = (program / "ports" / "COM7").string();
    options.timing.enabled = false;
    auto unit = std::make_unique<sim::UnitSimulator>(options);
    const std::string device = unit->PtyPath();
    const std::string link = unit->LinkPath();
    if (account->Created()) {
        // As a serial group is given its devices: read and write for the group.
        ASSERT_EQ(::chown(device.c_str(), 0, account->gid), 0);
        ASSERT_EQ(::chmod(device.c_str(), 0660), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    const ComPortMap map(program.string(),
                         ComPortRoots{(program / "nosys").string(), (program / "nodev").string()});

    const auto faults = RunAs(*account, [&](const auto& report) {
        auto expectRefused = [&](const std::string& who, int error) {
            if (error != EBUSY)
                report(who + ": error " + std::to_string(error) + " (" + std::strerror(error) +
                       "), expected EBUSY");
        };
        PosixComPort held{map};
        held.SetPort("COM7");
        try {
            held.Open();
        } catch (const EComPort& e) {
            report(std::string("the program could not open COM7: ") + e.what());
            return;
        }
        // Another port of the same program (or a second copy of it).
        expectRefused("our port by the device", PortOpenError(device, map));
        expectRefused("our port by the symlink", PortOpenError(link, map));
        expectRefused("our port by COM7", PortOpenError("COM7", map));
        // Another program of the same user.
        const pid_t other = ::fork();
        if (other == 0) {
            expectRefused("another process, our port by the device", PortOpenError(device, map));
            expectRefused("another process, our port by the symlink", PortOpenError(link, map));
            expectRefused("another process, plain open of the device", PlainOpenError(device));
            expectRefused("another process, plain open of the symlink", PlainOpenError(link));
            ::_exit(0);
        }
        if (other < 0) {
            report("could not start the other process");
        } else {
            // Its refusals are reported only by what it says, so it must also
            // have got to the end: a crash there would say nothing.
            int status = 0;
            if (::waitpid(other, &status, 0) != other)
                report("lost the other process");
            else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                report("the other process ended abnormally (status " + std::to_string(status) +
                       ")");
        }

        // The refused openers left the holder's port as it was.
        SteadyClock clock;
        TWriterLink writer(held, clock);
        try {
            if (writer.SendCommand(":x\n") != "ack")
                report("the unit no longer answers the program that holds the port");
        } catch (const EComPort& e) {
            report(std::string("the holder's port failed: ") + e.what());
        }

        // Released, it opens again by any path.
        held.Close();
        if (const int e = PortOpenError(link, map))
            report("after closing, our port by the symlink: error " + std::to_string(e));
        if (const int e = PlainOpenError(device))
            report("after closing, plain open of the device: error " + std::to_string(e));
    });
    for (const auto& f : faults)
        ADD_FAILURE() << f;

    unit.reset();
}

} // namespace
} // namespace qx
