// The COM ports of the simulated units that the Windows test script
// publishes: QUENDRIX_TEST_COM_PORT (a unit that answers) and
// QUENDRIX_TEST_UNPLUG_COM_PORT (a unit whose cable comes out after its first
// reply). Nothing when the variable is not set.
#pragma once

#include <cstdlib>
#include <optional>

namespace qx::test {

inline std::optional<int> PortFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::atoi(value);
}

} // namespace qx::test
