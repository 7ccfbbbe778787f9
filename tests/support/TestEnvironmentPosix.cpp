#include "TestEnvironment.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace qx::test {

void FixTestEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Europe/London", 0);
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
}

} // namespace qx::test
