// The COM port list on Windows: the presence probe over COM1 to COM64, run
// against the simulated units the test script publishes as COM ports.
#include "TestComPorts.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/PlatformComPort.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <windows.h>

namespace qx {
namespace {

using test::PortFromEnvironment;

bool Listed(const std::vector<ComPortEntry>& ports, int number) {
    return std::any_of(ports.begin(), ports.end(),
                       [number](const ComPortEntry& e) { return e.number == number; });
}

TEST(ComPortMapWin, ListsThePublishedUnitsAndNothingAboveSixtyFour) {
    const auto unit = PortFromEnvironment("QUENDRIX_TEST_COM_PORT");
    const auto unplug = PortFromEnvironment("QUENDRIX_TEST_UNPLUG_COM_PORT");
    if (!unit || !unplug)
        GTEST_SKIP() << "QUENDRIX_TEST_COM_PORT / QUENDRIX_TEST_UNPLUG_COM_PORT are not set";
    const ComPortMap map(".");
    const auto ports = map.PresentPorts();
    EXPECT_TRUE(Listed(ports, *unit));
    EXPECT_TRUE(Listed(ports, *unplug));
    EXPECT_TRUE(std::is_sorted(
        ports.begin(), ports.end(),
        [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; }));
    for (const ComPortEntry& port : ports) {
        EXPECT_GE(port.number, 1);
        EXPECT_LE(port.number, ComPortMap::kProbedPorts);
        EXPECT_EQ(port.path, "COM" + std::to_string(port.number));
        EXPECT_EQ(port.device, "\\\\.\\COM" + std::to_string(port.number));
    }
    EXPECT_TRUE(map.IsPresent(*unit));
    ASSERT_TRUE(map.Find(*unit).has_value());
    EXPECT_EQ(map.Find(*unit)->number, *unit);
}

TEST(ComPortMapWin, ANumberWithoutADeviceIsAbsent) {
    // COM63 is published by nobody in the test prefix.
    const ComPortMap map(".");
    EXPECT_FALSE(map.IsPresent(63));
    EXPECT_FALSE(map.Find(63).has_value());
    EXPECT_FALSE(map.IsPresent(0));
    EXPECT_FALSE(ComPortMap::DevicePresent("\\\\.\\COM63"));
}

TEST(ComPortMapWin, APortHeldByAnotherHandleIsStillPresent) {
    const auto unit = PortFromEnvironment("QUENDRIX_TEST_COM_PORT");
    if (!unit)
        GTEST_SKIP() << "QUENDRIX_TEST_COM_PORT is not set: no simulated unit";
    const ComPortMap map(".");
    const auto port = MakeComPort(map);
    port->SetPort("COM" + std::to_string(*unit));
    port->Open();
    // Under Wine the probe's second open succeeds; on Windows it fails with
    // access denied, which the probe counts as present. Either way the port
    // must stay listed while the program holds it.
    EXPECT_TRUE(map.IsPresent(*unit));
    port->Close();
}

} // namespace
} // namespace qx
