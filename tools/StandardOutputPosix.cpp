#include "StandardOutput.h"

namespace qx::tool {

void UseBinaryStandardOutput() {}

} // namespace qx::tool
