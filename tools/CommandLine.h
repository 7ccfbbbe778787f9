// The tool's command line as UTF-8 words, whatever the platform hands main().
#pragma once

#include "Commands.h"

namespace qx::tool {

// Every word after the program's name. On Windows argv is in the ANSI code
// page, which cannot hold every file name; the words come from the UTF-16
// command line instead.
Args CommandLineWords(int argc, char** argv);

} // namespace qx::tool
