// The date and time texts of event lines and CSV columns, in the user's
// regional formats: the short date format, and unless the time is exactly
// midnight a blank and the long time format.
#pragma once

#include "quendrix/base/CivilTime.h"
#include "quendrix/base/CodePage.h"
#include "quendrix/log/RegionalFormats.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

// The toolkit's date and time of a civil date-time.
QDate ToQDate(const CivilDateTime& value);
QTime ToQTime(const CivilDateTime& value);

class DateTimeText {
public:
    // The formats are taken from the locale once, here; the texts are made
    // in `codePage`.
    explicit DateTimeText(const CodePage& codePage, const QLocale& locale = QLocale::system());

    // 8-bit texts, as event lines and CSV fields carry them. Values are
    // taken as the local civil date and time they hold; no zone conversion.
    // Where the regional text holds a character the code page has not (a
    // locale's own digits, day-period words), the whole text is given in ISO
    // 8601 form instead ("2026-12-13 14:05:09", "2026-12-13" for a date
    // alone), so that no character is ever lost to "?".
    std::string DateTime(const QDateTime& value) const;
    std::string DateTime(const QDate& date, const QTime& time) const;
    std::string Date(const QDate& date) const;
    // The date-time text of `now` followed directly by the outcome text
    // (which begins with ": ").
    std::string EventLine(const QDateTime& now, std::string_view outcome) const;

    // The same texts in Unicode, for display where a locale's characters do
    // not fit the code page.
    QString DateTimeUnicode(const QDate& date, const QTime& time) const;
    QString DateUnicode(const QDate& date) const;

    // The time format in use: the locale's long time format without its
    // time-zone part (the date format is the short one with a four-digit
    // year).
    const QString& TimeFormat() const { return timeFormat_; }
    // How the texts made here are read back from the logs: the formats, and
    // the month names they spell, in the code page.
    RegionalFormats ReadBack() const;

    // The rewrites applied to the locale's formats; quoted literal text is
    // left alone.
    static QString WithFourDigitYear(const QString& dateFormat);
    static QString WithoutTimeZone(const QString& timeFormat);

private:
    // The regional text in the code page; nothing when it cannot hold it.
    std::optional<std::string> Regional(const QString& text) const;

    CodePage codePage_;
    QLocale locale_;
    QString dateFormat_;
    QString timeFormat_;
};

} // namespace qx
