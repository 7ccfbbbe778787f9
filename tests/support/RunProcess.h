// Runs a program of the build (QUENDRIX_BIN_DIR, else the test's own folder) with
// arguments and standard input, and collects what it printed and its exit code.
#pragma once

#include <string>
#include <vector>

namespace qx::test {

struct ProcessResult {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The folder holding the built programs.
std::string BinDir();

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {}, int timeoutMs = 30000);

} // namespace qx::test
