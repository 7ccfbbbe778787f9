#include "Commands.h"

#include <cstdio>

namespace qx::tool {
// Filled in with the writer-unit link.
int RunPorts(const Args&) { std::fprintf(stderr, "ports: not available in this build\n"); return 2; }
int RunUnit(const Args&) { std::fprintf(stderr, "unit: not available in this build\n"); return 2; }
} // namespace qx::tool
