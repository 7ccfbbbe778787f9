// The main of every test executable. It fixes the environment the tests rely
// on before anything reads it, so a test binary behaves the same under ctest,
// by hand and on any CI image, whatever the machine sets (see
// TestEnvironment.h); where that environment cannot be had, it refuses to run
// rather than let tests pass that could no longer fail.
#include "TestEnvironment.h"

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

int main(int argc, char** argv) {
    if (!qx::test::FixTestEnvironment())
        return 1;
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
