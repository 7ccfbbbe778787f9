// The Win32 serial port against a simulated unit published as a COM port.
// The test script starts the units and names their ports in the environment:
// QUENDRIX_TEST_COM_PORT (a unit that answers) and
// QUENDRIX_TEST_UNPLUG_COM_PORT (a unit whose cable comes out after its
// first reply). Without them the tests that need a unit are skipped.
#include "quendrix/link/WinComPort.h"

#include "TestComPorts.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/link/WriterLink.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <windows.h>

namespace qx {
namespace {

using test::PortFromEnvironment;

bool RunningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The link the program would use, over the real port.
struct UnitLink {
    WinComPort port;
    SteadyClock clock;
    TWriterLink link{port, clock};
};

std::string ErrorOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const EComPort& e) {
        return e.what();
    }
    return "no error";
}

TEST(WinComPort, ReadsAndWritesTheUnitThroughTheLink) {
    const auto number = PortFromEnvironment("QUENDRIX_TEST_COM_PORT");
    if (!number)
        GTEST_SKIP() << "QUENDRIX_TEST_COM_PORT is not set: no simulated unit";
    UnitLink unit;
    TWriterLink& link = unit.link;
    link.OpenPort(*number);
    ASSERT_TRUE(unit.port.IsOpen());

    const std::string before = link.ReadAllBlocks(500);
    ASSERT_EQ(before.size(), 104u) << before;
    EXPECT_EQ(before.substr(0, 8), "FEEFFE00"); // block 1 of every tag

    ASSERT_TRUE(link.WriteBlock(7, "41424344"));
    link.ResetUnit();
    const std::string after = link.ReadAllBlocks(200);
    ASSERT_EQ(after.size(), 104u) << after;
    EXPECT_EQ(after.substr(48, 8), "41424344"); // block 7
    EXPECT_EQ(link.SendCommand(":x\n"), "ack");
    link.ClosePort();
    EXPECT_FALSE(unit.port.IsOpen());
}

TEST(WinComPort, SecondOpenOfTheSamePortIsRefused) {
    const auto number = PortFromEnvironment("QUENDRIX_TEST_COM_PORT");
    if (!number)
        GTEST_SKIP() << "QUENDRIX_TEST_COM_PORT is not set: no simulated unit";
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine lets a second handle open a COM port that is held with share "
                        "mode 0; Windows refuses it with error 5, which only Windows can show";
    WinComPort first;
    first.SetPort("COM" + std::to_string(*number));
    first.Open();
    WinComPort second;
    second.SetPort(first.Port());
    EXPECT_EQ(ErrorOf([&] { second.Open(); }), "Unable to open com port (win error code: 5)");
    EXPECT_FALSE(second.IsOpen());
}

TEST(WinComPort, APortThatDoesNotExistFailsToOpenWithTheSystemsCode) {
    WinComPort port;
    port.SetPort("COM200");
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "Unable to open com port (win error code: 2)");
    EXPECT_FALSE(port.IsOpen());
    // A name that is not a COM port never reaches the system.
    port.SetPort("/dev/ttyUSB0");
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), "Unable to open com port (win error code: 2)");
}

TEST(WinComPort, EveryStepOnAClosedPortFailsAsAnInvalidHandle) {
    WinComPort port;
    port.SetPort("COM1");
    EXPECT_EQ(ErrorOf([&] { port.ClearBuffers(true, true); }),
              "PurgeComm function failed (win error code: 6)");
    EXPECT_EQ(ErrorOf([&] { port.WriteText(":x\n"); }),
              "WriteFile function failed (win error code: 6)");
    EXPECT_EQ(ErrorOf([&] { port.ReadText(1); }), "ReadFile function failed (win error code: 6)");
    port.Close(); // closing a closed port does nothing
}

TEST(WinComPort, AUnitThatVanishesRaisesInsteadOfReadingSilence) {
    const auto number = PortFromEnvironment("QUENDRIX_TEST_UNPLUG_COM_PORT");
    if (!number)
        GTEST_SKIP() << "QUENDRIX_TEST_UNPLUG_COM_PORT is not set: no simulated unit";
    UnitLink unit;
    TWriterLink& link = unit.link;
    link.OpenPort(*number);
    // The unit answers one command, then its cable comes out.
    ASSERT_EQ(link.SendCommand(":x\n"), "ack");
    const std::string error = ErrorOf([&] {
        for (int i = 0; i < 5; ++i)
            link.ReadAllBlocks(500);
    });
    EXPECT_NE(error, "no error") << "five reads of a vanished unit all came back as silence";
    std::printf("a vanished unit gave: %s\n", error.c_str());
}

} // namespace
} // namespace qx
