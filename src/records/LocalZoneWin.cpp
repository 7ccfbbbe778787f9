/*
 * Fills the local calendar fields through localtime_s, which returns zero on success.
 */
#include "LocalZone.h"

namespace qx::detail {

bool LocalFields(std::time_t when, std::tm& fields) {
    return localtime_s(&fields, &when) == 0;
}

} // namespace qx::detail
