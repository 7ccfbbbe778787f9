/*
 * POSIX streams have no text mode, so the binary switch does nothing here.
 */
#include "StandardOutput.h"

#include <unistd.h>

namespace qx::tool {

void UseBinaryStandardOutput() {}

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace qx::tool
