#include "quendrix/app/LocalTime.h"

#include <QDateTime>

namespace qx {

CivilDateTime LocalTime::Now() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

std::string LocalTime::DateText(const CivilDateTime& value) const {
    return texts_.Date(ToQDate(value));
}

std::string LocalTime::DateTimeText(const CivilDateTime& value) const {
    return texts_.DateTime(ToQDate(value), ToQTime(value));
}

} // namespace qx
