#include "TestEnvironment.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qx::test {

namespace {

// 1 July 2024, 12:00 UTC: summer time in the tests' zone.
bool ZoneHasSummerTime() {
    const std::time_t midsummer = 1719835200;
    std::tm local{};
    return localtime_r(&midsummer, &local) != nullptr && local.tm_isdst > 0;
}

} // namespace

bool FixTestEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Europe/London", 1);
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    // Without the zone's rules (tzdata) the C library quietly uses UTC, and
    // the tests of dates across a clock change could no longer fail.
    if (!ZoneHasSummerTime()) {
        std::fputs("The tests need the time zone Europe/London with its summer time "
                   "(Debian package tzdata).\n",
                   stderr);
        return false;
    }
    return true;
}

} // namespace qx::test
