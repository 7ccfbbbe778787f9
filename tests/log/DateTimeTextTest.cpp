#include "quendrix/log/DateTimeText.h"

#include "quendrix/records/LogTime.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

struct DateTimeCase {
    const char* locale;
    QDate date;
    QTime time;
    const char* expected;
};

TEST(DateTimeText, FormatsInTheLocalesShortDateAndLongTimeWithoutZone) {
    const DateTimeCase cases[] = {
        {"en_GB", {2026, 12, 6}, {12, 22, 56}, "06/12/2026 12:22:56"},
        {"en_GB", {2026, 3, 5}, {9, 7, 8}, "05/03/2026 09:07:08"},
        {"en_US", {2026, 12, 6}, {13, 5, 9}, "12/6/2026 1:05:09 PM"},
        {"en_US", {2026, 3, 5}, {0, 30, 0}, "3/5/2026 12:30:00 AM"},
        {"de_DE", {2026, 3, 5}, {9, 7, 8}, "05.03.2026 09:07:08"},
        {"fr_FR", {2026, 3, 5}, {23, 59, 59}, "05/03/2026 23:59:59"},
        // The short date keeps the year in four digits whatever the century.
        {"de_DE", {1999, 12, 31}, {8, 0, 0}, "31.12.1999 08:00:00"},
        {"en_US", {2000, 1, 1}, {0, 0, 1}, "1/1/2000 12:00:01 AM"},
        // Exactly midnight: the date alone, milliseconds not counting.
        {"en_GB", {2026, 12, 6}, {0, 0, 0}, "06/12/2026"},
        {"en_US", {2026, 12, 6}, {0, 0, 0, 999}, "12/6/2026"},
        {"de_DE", {2026, 12, 6}, {0, 0, 0, 1}, "06.12.2026"},
        // Right-to-left marks between the date's parts have no place in an
        // 8-bit file and are dropped.
        {"ar_MA", {2026, 12, 6}, {0, 0, 0}, "6/12/2026"},
        // A regional text that Windows-1252 cannot hold (the locale's own
        // digits, day-period words) is given in ISO 8601 form, whole.
        {"ar_EG", {2026, 12, 13}, {14, 5, 9}, "2026-12-13 14:05:09"},
        {"ar_EG", {2026, 12, 13}, {0, 0, 0}, "2026-12-13"},
        {"fa_IR", {2026, 3, 5}, {9, 7, 8}, "2026-03-05 09:07:08"},
        {"bn_BD", {2026, 12, 13}, {23, 59, 59}, "2026-12-13 23:59:59"},
        // Thai dates are in digits 0-9, Thai times hold Thai words.
        {"th_TH", {2026, 12, 13}, {14, 5, 9}, "2026-12-13 14:05:09"},
        {"th_TH", {2026, 12, 13}, {0, 0, 0}, "13/12/2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.expected);
        const DateTimeText text{CodePage(1252), QLocale(QString::fromLatin1(c.locale))};
        EXPECT_EQ(text.DateTime(c.date, c.time), c.expected);
        EXPECT_EQ(text.DateTime(QDateTime(c.date, c.time)), c.expected);
    }
}

TEST(DateTimeText, DateAloneForThePackingDate) {
    EXPECT_EQ(DateTimeText(CodePage(1252), QLocale("en_US")).Date({2000, 1, 1}), "1/1/2000");
    EXPECT_EQ(DateTimeText(CodePage(1252), QLocale("de_DE")).Date({2026, 12, 6}), "06.12.2026");
    EXPECT_EQ(DateTimeText(CodePage(1252), QLocale("fr_FR")).Date({2026, 12, 6}), "06/12/2026");
    EXPECT_EQ(DateTimeText(CodePage(1252), QLocale("ar_EG")).Date({2026, 12, 6}), "2026-12-06");
    EXPECT_EQ(DateTimeText(CodePage(1252), QLocale("fa_IR")).Date({2000, 1, 1}), "2000-01-01");
    EXPECT_EQ(DateTimeText(CodePage(1252), QLocale("th_TH")).Date({2026, 12, 6}), "6/12/2026");
}

TEST(DateTimeText, EightBitTextsNeverLoseACharacterInAnyLocale) {
    const QDate date(2026, 12, 13);
    const QTime time(14, 5, 9);
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // In every code page the 8-bit text reads back as the regional text
    // (less its invisible direction marks), or is the ISO 8601 form.
    for (const int number : CodePage::kNumbers) {
        const CodePage codePage(number);
        for (const QLocale& locale : locales) {
            SCOPED_TRACE(std::to_string(number) + " " + locale.name().toStdString());
            const DateTimeText text{codePage, locale};
            const std::string dateTime = text.DateTime(date, time);
            const std::string dateOnly = text.Date(date);
            EXPECT_EQ(dateTime.find('?'), std::string::npos) << dateTime;
            EXPECT_EQ(dateOnly.find('?'), std::string::npos) << dateOnly;
            QString shown = text.DateTimeUnicode(date, time);
            shown.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
            if (dateTime != "2026-12-13 14:05:09") {
                EXPECT_EQ(codePage.ToUtf8(dateTime), shown.toStdString());
            }
        }
    }
}

// What the log writes, its readers read back: with the formats and month
// names the writer gives them, every date and time of a row is read as it
// was written, whether the locale writes digits or names its months.
TEST(DateTimeText, ItsTextsReadBackThroughTheFormatsItGives) {
    struct Case {
        const char* locale;
        int codePage;
    };
    const Case cases[] = {{"C", 1252},     {"en_US", 1252}, {"en_GB", 1252},
                          {"de_DE", 1252}, {"fr_FR", 1252}, {"pl_PL", 1250},
                          {"ru_RU", 1251}, {"tr_TR", 1254}, {"el_GR", 1253}};
    const QDate day(2026, 9, 30);
    const CivilDateTime fileDay{2026, 9, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const DateTimeText text{CodePage(c.codePage), QLocale(QString::fromLatin1(c.locale))};
        LogTimeReader reader(text.ReadBack());
        const RowTimes row = reader.Row(text.DateTime(day, QTime(8, 0, 0)), fileDay);
        EXPECT_EQ(row.way, RowTimes::Way::InForce) << text.DateTime(day, QTime(8, 0, 0));
        const std::string written = text.DateTime(QDate(2026, 2, 3), QTime(17, 4, 5));
        const TimeReading read = reader.Read(written, row);
        ASSERT_EQ(read.outcome, TimeReading::Outcome::Read) << written;
        EXPECT_EQ(read.value.IsoText(), "2026-02-03 17:04:05") << written;
    }
}

TEST(DateTimeText, KeepsTheRegionalTextWhereTheCodePageHoldsIt) {
    // Greek day-period words: Western European cannot hold them, Greek can.
    const QLocale greek("el_GR");
    const QDate date(2026, 12, 13);
    const QTime time(14, 5, 9);
    const QString regional = DateTimeText(CodePage(1253), greek).DateTimeUnicode(date, time);
    ASSERT_FALSE(CodePage(1252).Holds(regional.toStdString())) << regional.toStdString();
    EXPECT_EQ(DateTimeText(CodePage(1252), greek).DateTime(date, time), "2026-12-13 14:05:09");
    const std::string greekBytes = DateTimeText(CodePage(1253), greek).DateTime(date, time);
    EXPECT_EQ(CodePage(1253).ToUtf8(greekBytes), regional.toStdString());
    // Polish dates are digits: the same bytes in either code page.
    const QLocale polish("pl_PL");
    EXPECT_EQ(DateTimeText(CodePage(1250), polish).DateTime(date, time),
              DateTimeText(CodePage(1252), polish).DateTime(date, time));
}

TEST(DateTimeText, TakesTheCivilValuesWithoutZoneConversion) {
    // The tests run in Europe/London; a value held in UTC in summer would
    // show an hour later if it were converted.
    const DateTimeText text{CodePage(1252), QLocale("en_GB")};
    const QDateTime utc(QDate(2026, 7, 1), QTime(23, 30, 0), Qt::UTC);
    EXPECT_EQ(text.DateTime(utc), "01/07/2026 23:30:00");
}

TEST(DateTimeText, EventLineIsTheTimeFollowedDirectlyByTheOutcome) {
    const DateTimeText text{CodePage(1252), QLocale("en_GB")};
    EXPECT_EQ(text.EventLine(QDateTime({2026, 12, 6}, {12, 22, 56}), ": TAG Read OK"),
              "06/12/2026 12:22:56: TAG Read OK");
    EXPECT_EQ(text.EventLine(QDateTime({2026, 12, 6}, {0, 0, 0}), ": TAG Read OK"),
              "06/12/2026: TAG Read OK");
}

TEST(DateTimeText, FormatRewrites) {
    const std::pair<const char*, const char*> years[] = {
        {"M/d/yy", "M/d/yyyy"},         {"dd.MM.yyyy", "dd.MM.yyyy"},
        {"yy. M. d.", "yyyy. M. d."},   {"d.MM.yy 'г'.", "d.MM.yyyy 'г'."},
        {"dd 'yy' yy", "dd 'yy' yyyy"}, {"d MMM yyyy", "d MMM yyyy"},
    };
    for (const auto& [from, to] : years)
        EXPECT_EQ(DateTimeText::WithFourDigitYear(QString::fromUtf8(from)), QString::fromUtf8(to))
            << from;

    const std::pair<const char*, const char*> zones[] = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"t APh:mm:ss", "APh:mm:ss"},
        {"h:mm:ss AP, t", "h:mm:ss AP"},
        {"HH:mm:ss (t)", "HH:mm:ss"},
        {"APh:mm:ss [t]", "APh:mm:ss"},
        {"H:mm:ss 'ч'. t", "H:mm:ss 'ч'."},
        {"'Klock' H.mm:ss (t)", "'Klock' H.mm:ss"},
        {"HH 'h' mm 'min' ss 's' t", "HH 'h' mm 'min' ss 's'"},
        {"HH:mm 't' ss", "HH:mm 't' ss"},
        {"HH:mm t ss", "HH:mm ss"},
        {"HH:mm:ss", "HH:mm:ss"},
    };
    for (const auto& [from, to] : zones)
        EXPECT_EQ(DateTimeText::WithoutTimeZone(QString::fromUtf8(from)), QString::fromUtf8(to))
            << from;
}

TEST(DateTimeText, EveryKnownLocaleShowsAFourDigitYearAndNoZone) {
    const QDate date(2026, 12, 6);
    const QTime time(13, 5, 9);
    // What a long time format's zone part would show ("GMT" in Europe/London).
    const QString zone = QDateTime(date, time).timeZoneAbbreviation();
    ASSERT_FALSE(zone.isEmpty());
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    ASSERT_GT(locales.size(), 100);
    const CodePage western(1252);
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        const DateTimeText text{western, locale};
        QLocale numbers = locale;
        numbers.setNumberOptions(QLocale::OmitGroupSeparator);
        const QString shown = text.DateTimeUnicode(date, time);
        EXPECT_TRUE(shown.contains(numbers.toString(2026))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(zone)) << shown.toStdString();
        EXPECT_FALSE(shown.endsWith(u' ')) << shown.toStdString();
    }
}

} // namespace
} // namespace qx
