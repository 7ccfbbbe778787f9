// The local wall clock: the one place the program reads "now". Each platform
// reads it its own way (LocalClock*.cpp), as the system's local time.
#pragma once

#include "quendrix/base/CivilTime.h"

namespace qx {

// The local date and time now, to the second. Throws std::runtime_error
// where the system cannot give it.
CivilDateTime LocalNow();

} // namespace qx
