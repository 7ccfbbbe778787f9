#include "Commands.h"

#include <cstdio>

namespace qx::tool {
// Filled in with the settings file.
int RunSettings(const Args&) { std::fprintf(stderr, "settings: not available in this build\n"); return 2; }
} // namespace qx::tool
