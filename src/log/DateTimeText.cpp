#include "quendrix/log/DateTimeText.h"

#include <vector>

namespace qx {

QDate ToQDate(const CivilDateTime& value) {
    return QDate(value.year, value.month, value.day);
}

QTime ToQTime(const CivilDateTime& value) {
    return QTime(value.hour, value.minute, value.second);
}

namespace {

// Marks the characters of a QLocale/QDateTime format that lie inside quoted
// literal text ('...', with '' for a quote inside), including the quotes.
std::vector<bool> QuotedMask(const QString& format) {
    std::vector<bool> quoted(static_cast<size_t>(format.size()), false);
    qsizetype i = 0;
    while (i < format.size()) {
        if (format[i] != u'\'') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < format.size()) {
            if (format[j] == u'\'') {
                if (j + 1 < format.size() && format[j + 1] == u'\'') {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        const qsizetype end = j < format.size() ? j : format.size() - 1;
        for (qsizetype k = i; k <= end; ++k)
            quoted[static_cast<size_t>(k)] = true;
        i = end + 1;
    }
    return quoted;
}

bool IsZoneSeparatorBefore(QChar c) {
    return c == u' ' || c == u',' || c == u'(' || c == u'[';
}

bool IsZoneSeparatorAfter(QChar c) {
    return c == u' ' || c == u',' || c == u')' || c == u']';
}

// Whether a date-time text shows the time: not at exactly midnight, where
// milliseconds do not count (00:00:00.500 still shows the date alone), and
// not for an unset time.
bool ShowsTime(const QTime& time) {
    return time.isValid() && (time.hour() != 0 || time.minute() != 0 || time.second() != 0);
}

// The ISO 8601 texts, in digits 0-9 whatever the locale.
std::string IsoDate(const QDate& date) {
    return date.toString(Qt::ISODate).toStdString();
}

} // namespace

QString DateTimeText::WithFourDigitYear(const QString& dateFormat) {
    const std::vector<bool> quoted = QuotedMask(dateFormat);
    QString out;
    qsizetype i = 0;
    while (i < dateFormat.size()) {
        if (quoted[static_cast<size_t>(i)] || dateFormat[i] != u'y') {
            out.append(dateFormat[i++]);
            continue;
        }
        qsizetype run = 0;
        while (i + run < dateFormat.size() && !quoted[static_cast<size_t>(i + run)] &&
               dateFormat[i + run] == u'y')
            ++run;
        out.append(run == 2 ? QStringLiteral("yyyy") : dateFormat.mid(i, run));
        i += run;
    }
    return out;
}

QString DateTimeText::WithoutTimeZone(const QString& timeFormat) {
    QString format = timeFormat;
    for (;;) {
        const std::vector<bool> quoted = QuotedMask(format);
        qsizetype zone = -1;
        for (qsizetype i = 0; i < format.size(); ++i) {
            if (!quoted[static_cast<size_t>(i)] && format[i] == u't') {
                zone = i;
                break;
            }
        }
        if (zone < 0)
            return format;

        qsizetype zoneEnd = zone;
        while (zoneEnd < format.size() && !quoted[static_cast<size_t>(zoneEnd)] &&
               format[zoneEnd] == u't')
            ++zoneEnd;
        // The zone's own punctuation goes with it: " t", "t ", ", t", " (t)", " [t]".
        qsizetype from = zone;
        while (from > 0 && !quoted[static_cast<size_t>(from - 1)] &&
               IsZoneSeparatorBefore(format[from - 1]))
            --from;
        qsizetype to = zoneEnd;
        while (to < format.size() && !quoted[static_cast<size_t>(to)] &&
               IsZoneSeparatorAfter(format[to]))
            ++to;
        const bool between = from > 0 && to < format.size();
        format.replace(from, to - from, between ? QStringLiteral(" ") : QString());
    }
}

DateTimeText::DateTimeText(const CodePage& codePage, const QLocale& locale)
    : codePage_(codePage), locale_(locale),
      dateFormat_(WithFourDigitYear(locale.dateFormat(QLocale::ShortFormat))),
      timeFormat_(WithoutTimeZone(locale.timeFormat(QLocale::LongFormat))) {}

RegionalFormats DateTimeText::ReadBack() const {
    // "AP" writes the day period in upper case, "ap" in lower case.
    const auto period = [this](QString text) {
        if (timeFormat_.contains(QLatin1String("AP")))
            text = locale_.toUpper(text);
        else if (timeFormat_.contains(QLatin1String("ap")))
            text = locale_.toLower(text);
        return Regional(text).value_or("");
    };
    RegionalFormats formats{dateFormat_.toStdString(), timeFormat_.toStdString(), {}, {},
                            period(locale_.amText()),  period(locale_.pmText())};
    for (int month = 1; month <= 12; ++month) {
        // A name the code page cannot hold is never written: the text is
        // ISO 8601 then.
        formats.shortMonthNames.push_back(
            Regional(locale_.monthName(month, QLocale::ShortFormat)).value_or(""));
        formats.longMonthNames.push_back(
            Regional(locale_.monthName(month, QLocale::LongFormat)).value_or(""));
    }
    return formats;
}

std::optional<std::string> DateTimeText::Regional(const QString& text) const {
    // Invisible direction marks (some locales put them between the date's
    // parts) carry no meaning in an 8-bit file, so they are dropped rather
    // than refusing the text for them.
    QString visible;
    visible.reserve(text.size());
    for (QChar c : text) {
        if (c.category() != QChar::Other_Format)
            visible.append(c);
    }
    return codePage_.FromUtf8(visible.toStdString());
}

QString DateTimeText::DateTimeUnicode(const QDate& date, const QTime& time) const {
    QString text = DateUnicode(date);
    if (ShowsTime(time)) {
        text += u' ';
        text += locale_.toString(time, timeFormat_);
    }
    return text;
}

QString DateTimeText::DateUnicode(const QDate& date) const {
    return locale_.toString(date, dateFormat_);
}

std::string DateTimeText::DateTime(const QDateTime& value) const {
    return DateTime(value.date(), value.time());
}

std::string DateTimeText::DateTime(const QDate& date, const QTime& time) const {
    if (auto regional = Regional(DateTimeUnicode(date, time)))
        return *std::move(regional);
    std::string text = IsoDate(date);
    if (ShowsTime(time)) {
        text += ' ';
        text += time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    }
    return text;
}

std::string DateTimeText::Date(const QDate& date) const {
    if (auto regional = Regional(DateUnicode(date)))
        return *std::move(regional);
    return IsoDate(date);
}

std::string DateTimeText::EventLine(const QDateTime& now, std::string_view outcome) const {
    std::string line = DateTime(now);
    line += outcome;
    return line;
}

} // namespace qx
