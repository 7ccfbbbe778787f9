// What every test executable fixes before anything reads it, per platform:
// on Linux widgets on the offscreen platform, a UTF-8 C locale and a time
// zone with daylight saving (dates must not move with it), set whatever the
// machine has set.
#pragma once

namespace qx::test {

// False, after saying why on standard error, when the tests cannot run as
// they must (for example a time zone whose rules are missing).
bool FixTestEnvironment();

} // namespace qx::test
