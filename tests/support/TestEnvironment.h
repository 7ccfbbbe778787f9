// What every test executable fixes before anything reads it, per platform.
#pragma once

namespace qx::test {

void FixTestEnvironment();

} // namespace qx::test
