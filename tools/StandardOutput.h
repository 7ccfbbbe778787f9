// The tool's standard output, one rule per platform (StandardOutput*.cpp).
#pragma once

namespace qx::tool {

// Standard output takes the bytes as they are written. The Windows C runtime
// otherwise puts a CR before every LF, so that a row's own CR LF would come
// out as CR CR LF; POSIX never changes them.
void UseBinaryStandardOutput();

} // namespace qx::tool
