/*
 * Flushes first, so text already buffered is written before the stream goes binary. The console
 * test is _isatty.
 */
#include "StandardOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace qx::tool {

void UseBinaryStandardOutput() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool StandardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

} // namespace qx::tool
