// Local times as moments, by a time zone: the system's, and one that keeps
// what it learnt of each day. The platform's part is LocalZone*.cpp.
#include "LocalZone.h"

#include "quendrix/records/LogTime.h"

#include <ctime>
#include <memory>
#include <unordered_map>

namespace qx {

ZoneMoment SystemZoneMoment(const CivilDateTime& local) {
    // The offset from UTC in force at a moment, by the system's zone.
    auto offsetAt = [](std::int64_t utc) -> std::optional<std::int64_t> {
        std::tm fields{};
        if (!detail::LocalFields(static_cast<std::time_t>(utc), fields))
            return std::nullopt;
        const CivilDateTime shown{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                                  fields.tm_hour,        fields.tm_min,     fields.tm_sec};
        return shown.Seconds() - utc;
    };
    // A local time stands for each moment "it less an offset" at which that
    // offset is in force; the offsets to try are those of a day before and
    // a day after, which differ only around a change of the clocks. (The
    // C library's mktime would do, but glibc looks at the zone's file again
    // at every call: tens of microseconds each.)
    const std::int64_t civil = local.Seconds();
    ZoneMoment moment;
    bool told = false;
    int found = 0;
    for (const std::int64_t around : {civil - 86400, civil + 86400}) {
        const auto offset = offsetAt(around);
        if (!offset)
            continue;
        told = true;
        const std::int64_t utc = civil - *offset;
        if (offsetAt(utc) != offset || (found == 1 && moment.seconds == utc))
            continue;
        moment.seconds = utc;
        ++found;
    }
    moment.kind = !told        ? ZoneMoment::Kind::Unknown
                  : found == 0 ? ZoneMoment::Kind::Never
                  : found == 1 ? ZoneMoment::Kind::Once
                               : ZoneMoment::Kind::Twice;
    return moment;
}

LocalZone ZoneRememberingDays(LocalZone zone) {
    // Per day: UTC's seconds less the local ones, where that holds all day;
    // and the day last asked, which the next time is most often of.
    struct Days {
        std::unordered_map<std::int64_t, std::optional<std::int64_t>> offsets;
        std::int64_t last = 0;
        const std::optional<std::int64_t>* lastOffset = nullptr;
    };
    auto days = std::make_shared<Days>();
    return [zone = std::move(zone), days](const CivilDateTime& local) {
        const std::int64_t day = local.Days();
        if (!days->lastOffset || days->last != day) {
            auto known = days->offsets.find(day);
            if (known == days->offsets.end()) {
                const CivilDateTime first = local.Date();
                const CivilDateTime last{local.year, local.month, local.day, 23, 59, 59};
                const ZoneMoment a = zone(first);
                const ZoneMoment b = zone(last);
                std::optional<std::int64_t> offset;
                if (a.kind == ZoneMoment::Kind::Once && b.kind == ZoneMoment::Kind::Once &&
                    a.seconds - first.Seconds() == b.seconds - last.Seconds())
                    offset = a.seconds - first.Seconds();
                known = days->offsets.emplace(day, offset).first;
            }
            days->last = day;
            days->lastOffset = &known->second;
        }
        const std::optional<std::int64_t>& offset = *days->lastOffset;
        if (!offset)
            return zone(local); // the day the clocks changed
        return ZoneMoment{ZoneMoment::Kind::Once, local.Seconds() + *offset};
    };
}

} // namespace qx
