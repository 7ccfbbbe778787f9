/*
 * The words are argv after the program name, passed on unchanged.
 */
#include "CommandLine.h"

namespace qx::tool {

Args CommandLineWords(int argc, char** argv) {
    // With argc at 1 or less the list is empty.
    return argc > 1 ? Args(argv + 1, argv + argc) : Args{};
}

} // namespace qx::tool
