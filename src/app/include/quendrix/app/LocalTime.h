// The user's clock and regional formats for a session (ILocalTime): now from
// the system's local time, dates and times as DateTimeText writes them.
#pragma once

#include "quendrix/log/DateTimeText.h"
#include "quendrix/session/SessionInterfaces.h"

namespace qx {

class LocalTime final : public ILocalTime {
public:
    LocalTime(const CodePage& codePage, const QLocale& locale) : texts_(codePage, locale) {}

    CivilDateTime Now() const override;
    std::string DateText(const CivilDateTime& value) const override;
    std::string DateTimeText(const CivilDateTime& value) const override;

    const qx::DateTimeText& Formats() const { return texts_; }

private:
    qx::DateTimeText texts_;
};

} // namespace qx
