// The main of every test executable. It fixes the environment the tests rely
// on before anything reads it, so a test binary behaves the same under ctest,
// by hand and on any CI image, whatever the machine sets: widgets on the
// offscreen platform, a UTF-8 C locale, and a time zone with daylight saving
// (dates must not move with it). Without that zone's rules (tzdata) the C
// library would quietly use UTC, and the tests of dates across a clock change
// could no longer fail, so the main refuses to run instead.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef QUENDRIX_SANITIZE
// Every sanitizer report fails the test that caused it.
extern "C" const char* __asan_default_options() {
    return "abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1";
}
extern "C" const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}
extern "C" const char* __lsan_default_options() {
    return "suppressions=" QUENDRIX_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

#ifdef QUENDRIX_TSAN_OPTIONS
// Every race report fails the test that caused it.
extern "C" const char* __tsan_default_options() {
    return QUENDRIX_TSAN_OPTIONS;
}
#endif

namespace {

// 1 July 2024, 12:00 UTC: summer time in the tests' zone.
bool ZoneHasSummerTime() {
    const std::time_t midsummer = 1719835200;
    std::tm local{};
    return localtime_r(&midsummer, &local) != nullptr && local.tm_isdst > 0;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("TZ", "Europe/London", 1);
    setenv("XDG_RUNTIME_DIR", "/tmp", 0);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    if (!ZoneHasSummerTime()) {
        std::fputs("The tests need the time zone Europe/London with its summer time "
                   "(Debian package tzdata).\n",
                   stderr);
        return 1;
    }
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
