/*
 * Fills the local calendar fields through POSIX localtime_r, which returns null on failure.
 */
#include "LocalZone.h"

namespace qx::detail {

bool LocalFields(std::time_t when, std::tm& fields) {
    return localtime_r(&when, &fields) != nullptr;
}

} // namespace qx::detail
