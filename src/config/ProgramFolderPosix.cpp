/*
 * Finds the running program's folder from the /proc/self/exe link, or "." on failure.
 */
#include "quendrix/config/ProgramFolder.h"

#include <filesystem>

namespace qx {

std::string ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

} // namespace qx
