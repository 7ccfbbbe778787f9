// The folder that holds the running executable, where its settings file,
// list files and (on Linux) its ports/ folder lie.
#pragma once

#include <string>

namespace qx {

// UTF-8, without a trailing separator; "." when the system cannot tell.
std::string ProgramFolder();

} // namespace qx
