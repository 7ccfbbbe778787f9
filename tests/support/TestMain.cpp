// The main of every test executable. It fixes the environment the tests rely
// on before anything reads it, so a test binary behaves the same under ctest
// and when run by hand: widgets on the offscreen platform, a UTF-8 C locale,
// and a time zone with daylight saving (dates must not move with it).
#include "TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef QUENDRIX_SANITIZE
// Every sanitizer report fails the test that caused it.
extern "C" const char* __asan_default_options() {
    return "abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1";
}
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
extern "C" const char* __lsan_default_options() {
    return "suppressions=" QUENDRIX_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
    qx::test::FixTestEnvironment();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
