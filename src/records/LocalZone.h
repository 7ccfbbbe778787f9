// The local calendar fields of a moment by the system's time zone, one
// function per platform (LocalZone*.cpp): the C library's thread-safe form
// differs between them.
#pragma once

#include <ctime>

namespace qx::detail {

// False where the system cannot give the fields of `when`.
bool LocalFields(std::time_t when, std::tm& fields);

} // namespace qx::detail
