/*
 * Gives the current local civil time, and formats civil date-times by converting them to Qt date
 * and time values for texts_.
 */
#include "quendrix/app/LocalTime.h"

#include "quendrix/base/LocalClock.h"

namespace qx {

CivilDateTime LocalTime::Now() const {
    return LocalNow();
}

std::string LocalTime::DateText(const CivilDateTime& value) const {
    return texts_.Date(ToQDate(value));
}

std::string LocalTime::DateTimeText(const CivilDateTime& value) const {
    return texts_.DateTime(ToQDate(value), ToQTime(value));
}

} // namespace qx
