#include "Commands.h"

#include <cstdio>

namespace qx::tool {
// Filled in with the tag codec commands.
int RunDecode(const Args&) { std::fprintf(stderr, "decode: not available in this build\n"); return 2; }
int RunEncode(const Args&) { std::fprintf(stderr, "encode: not available in this build\n"); return 2; }
} // namespace qx::tool
