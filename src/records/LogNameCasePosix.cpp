/*
 * Returns the name unchanged, so names differing only in case stay distinct keys.
 */
#include "LogNameCase.h"

namespace qx::detail {

std::string LogNameKey(std::string_view name) {
    return std::string(name);
}

} // namespace qx::detail
