/*
 * Tests CivilDateTime's day and second counts from 1970-01-01, its text forms written and parsed
 * back, its refusal of malformed or impossible texts, its validity check and its ordering, and
 * checks LocalNow against the system clock. A shared table of valid moments drives the count and
 * text tests. Each other test builds its own cases. PrintTo makes gtest show a failing value as
 * its ISO text.
 */
#include "quendrix/base/CivilTime.h"

#include "quendrix/base/LocalClock.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace qx {

// Declared in qx beside CivilDateTime so gtest finds it by argument-dependent lookup and prints
// "2026-03-09 14:05:09" instead of raw bytes.
void PrintTo(const CivilDateTime& value, std::ostream* out) {
    *out << value.IsoText();
}

namespace {

// A valid value, its place on the one epoch and its texts.
struct Moment {
    CivilDateTime value;
    std::int64_t days;    // from 1970-01-01
    std::int64_t seconds; // from 1970-01-01 00:00:00
    const char* isoText;
};

// The 1969-12-31 23:59:59 row (days -1, seconds -1) requires counts that floor rather than
// truncate toward zero: -1 second is day -1 at second 86399. 2000 is a leap year and 2100 is not,
// and the 2179 row's 6608908801 seconds needs the 64-bit fields.
const Moment kMoments[] = {
    {{1970, 1, 1, 0, 0, 0}, 0, 0, "1970-01-01 00:00:00"},
    {{1969, 12, 31, 23, 59, 59}, -1, -1, "1969-12-31 23:59:59"},
    {{2000, 1, 1, 0, 0, 0}, 10957, 946684800, "2000-01-01 00:00:00"},
    {{1999, 12, 31, 23, 59, 59}, 10956, 946684799, "1999-12-31 23:59:59"},
    {{2000, 2, 29, 12, 0, 0}, 11016, 951825600, "2000-02-29 12:00:00"}, // divisible by 400
    {{2000, 3, 1, 0, 0, 0}, 11017, 951868800, "2000-03-01 00:00:00"},
    {{2024, 2, 29, 23, 59, 58}, 19782, 1709251198, "2024-02-29 23:59:58"},
    {{2026, 3, 9, 14, 5, 9}, 20521, 1773065109, "2026-03-09 14:05:09"},
    {{2100, 3, 1, 0, 0, 0}, 47541, 4107542400, "2100-03-01 00:00:00"}, // 2100 has no 29 February
    {{2179, 6, 6, 0, 0, 1}, 76492, 6608908801, "2179-06-06 00:00:01"}, // the tag's last day
    {{1900, 3, 1, 0, 0, 0}, -25508, -2203891200, "1900-03-01 00:00:00"},
};

// FromDays is compared with Date() because it carries no time of day, while FromSeconds must
// rebuild the whole moment.
TEST(CivilDateTime, CountsDaysAndSecondsFrom1970AndBack) {
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(m.isoText);
        EXPECT_TRUE(m.value.Valid());
        EXPECT_EQ(m.value.Days(), m.days);
        EXPECT_EQ(m.value.Seconds(), m.seconds);
        EXPECT_EQ(CivilDateTime::FromSeconds(m.seconds), m.value);
        EXPECT_EQ(CivilDateTime::FromDays(m.days), m.value.Date());
        EXPECT_EQ(m.value.Date().Days(), m.days);
    }
}

TEST(CivilDateTime, DaysRoundTripOverFourCenturiesEitherSideOfTheEpoch) {
    // -80001 to 80000 days spans about 1751 to 2189, so it crosses the non-leap 1800, 1900 and
    // 2100 and the leap 2000. Each step also checks that the next day orders strictly after.
    for (std::int64_t d = -80001; d <= 80000; d += 7) {
        const CivilDateTime c = CivilDateTime::FromDays(d);
        ASSERT_TRUE(c.Valid()) << d;
        ASSERT_EQ(c.Days(), d);
        ASSERT_LT(c, CivilDateTime::FromDays(d + 1)) << d;
    }
}

// A field wider than its place, or below zero, is written whole, as the C
// library writes it, never cut to its place.
TEST(CivilDateTime, WritesAFieldThatDoesNotFitItsPlaceWhole) {
    // Each field's width is a minimum, as printf's "%04d" and "%02d" give: year -1 becomes "-001",
    // day -3 becomes "-3" and year 12026 keeps all five digits.
    const struct {
        CivilDateTime value;
        const char* isoText;
        const char* isoDate;
    } cases[] = {
        {{12026, 3, 9, 7, 5, 4}, "12026-03-09 07:05:04", "12026-03-09"},
        {{987, 12, 31, 23, 59, 59}, "0987-12-31 23:59:59", "0987-12-31"},
        {{-1, 1, 1, 0, 0, 0}, "-001-01-01 00:00:00", "-001-01-01"},
        {{2026, 100, 1, 0, 0, 0}, "2026-100-01 00:00:00", "2026-100-01"},
        {{2026, 1, 1, 24, 0, 123}, "2026-01-01 24:00:123", "2026-01-01"},
        {{2026, 1, -3, 0, 0, 0}, "2026-01--3 00:00:00", "2026-01--3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.IsoText(), c.isoText);
        EXPECT_EQ(c.value.IsoDate(), c.isoDate);
    }
}

TEST(CivilDateTime, WritesEachTextAndReadsItBack) {
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(m.isoText);
        const CivilDateTime& v = m.value;
        EXPECT_EQ(v.IsoText(), m.isoText);
        std::string withT = m.isoText;
        // Offset 10 is the separator between "YYYY-MM-DD" and "hh:mm:ss".
        withT[10] = 'T';
        EXPECT_EQ(v.IsoTText(), withT);
        EXPECT_EQ(v.IsoDate(), std::string(m.isoText, 10));
        EXPECT_EQ(v.TimeText(), std::string(m.isoText + 11));
        // Builds YYYYMMDD from the ISO text's offsets 0, 5 and 8: "2026-03-09" gives "20260309".
        EXPECT_EQ(v.FileDate(), std::string(m.isoText, 4) + std::string(m.isoText + 5, 2) +
                                    std::string(m.isoText + 8, 2));

        EXPECT_EQ(CivilDateTime::FromIsoText(v.IsoText()), v);
        EXPECT_EQ(CivilDateTime::FromIsoTText(v.IsoTText()), v);
        EXPECT_EQ(CivilDateTime::FromIsoDate(v.IsoDate()), v.Date());
        EXPECT_EQ(CivilDateTime::FromFileDate(v.FileDate()), v.Date());
        // FromTimeText fills the date with 2000-01-01, the same date a default CivilDateTime
        // holds.
        const CivilDateTime timeAlone{2000, 1, 1, v.hour, v.minute, v.second};
        EXPECT_EQ(CivilDateTime::FromTimeText(v.TimeText()), timeAlone);
    }
}

TEST(CivilDateTime, RefusesTextsOfAnotherShapeOrAnImpossibleDateOrTime) {
    using Parser = std::optional<CivilDateTime> (*)(std::string_view);
    struct Bad {
        Parser parse;
        const char* text;
    };
    const Bad kBad[] = {
        {&CivilDateTime::FromIsoTText, "2023-02-29T00:00:00"}, // not a leap year
        {&CivilDateTime::FromIsoTText, "2100-02-29T00:00:00"},
        {&CivilDateTime::FromIsoTText, "2024-13-01T00:00:00"},
        {&CivilDateTime::FromIsoTText, "2024-00-10T00:00:00"},
        {&CivilDateTime::FromIsoTText, "2024-04-31T00:00:00"},
        {&CivilDateTime::FromIsoTText, "2024-01-01 00:00:00"}, // the other separator
        {&CivilDateTime::FromIsoTText, "2024-01-01T24:00:00"},
        {&CivilDateTime::FromIsoTText, "2024-1-01T00:00:00"},
        {&CivilDateTime::FromIsoTText, "2024-01-01T00:00"},
        {&CivilDateTime::FromIsoTText, "2024-01-01T00:00:00Z"},
        {&CivilDateTime::FromIsoTText, ""},
        {&CivilDateTime::FromIsoText, "2024-01-01T00:00:00"},
        {&CivilDateTime::FromIsoText, "2024-01-01 00:60:00"},
        {&CivilDateTime::FromIsoText, "2024-01-01 00:00:60"},
        {&CivilDateTime::FromIsoText, "2024-01-01  0:00:00"},
        {&CivilDateTime::FromIsoText, "+024-01-01 00:00:00"},
        {&CivilDateTime::FromIsoDate, "2024-02-30"},
        {&CivilDateTime::FromIsoDate, "2024/02/03"},
        {&CivilDateTime::FromIsoDate, "2024-02-3"},
        {&CivilDateTime::FromIsoDate, "2024-02-03 "},
        {&CivilDateTime::FromIsoDate, "2024-02-03 00:00:00"},
        {&CivilDateTime::FromTimeText, "13:60:00"},
        {&CivilDateTime::FromTimeText, "24:00:00"},
        {&CivilDateTime::FromTimeText, "1:00:00"},
        {&CivilDateTime::FromTimeText, "-1:00:00"},
        {&CivilDateTime::FromTimeText, "12:00:00 "},
        {&CivilDateTime::FromFileDate, "20230229"},
        {&CivilDateTime::FromFileDate, "2023022"},
        {&CivilDateTime::FromFileDate, "202302281"},
        {&CivilDateTime::FromFileDate, "2023-228"},
        {&CivilDateTime::FromFileDate, "20231301"},
        {&CivilDateTime::FromFileDate, "20230100"},
    };
    // The text is quoted in the failure message so that empty and space-padded cases stay
    // readable.
    for (const Bad& bad : kBad)
        EXPECT_EQ(bad.parse(bad.text), std::nullopt) << '"' << bad.text << '"';
}

TEST(CivilDateTime, ValidOnlyForARealDateAndTimeOfDay) {
    EXPECT_TRUE((CivilDateTime{2024, 2, 29, 23, 59, 59}.Valid()));
    for (const CivilDateTime& bad : {
             // 1900 is divisible by 100 but not by 400, so it has no 29 February.
             CivilDateTime{2023, 2, 29, 0, 0, 0},
             CivilDateTime{1900, 2, 29, 0, 0, 0},
             CivilDateTime{2024, 0, 1, 0, 0, 0},
             CivilDateTime{2024, 13, 1, 0, 0, 0},
             CivilDateTime{2024, 6, 31, 0, 0, 0},
             CivilDateTime{2024, 6, 0, 0, 0, 0},
             CivilDateTime{2024, 6, 1, 24, 0, 0},
             CivilDateTime{2024, 6, 1, -1, 0, 0},
             CivilDateTime{2024, 6, 1, 0, 60, 0},
             CivilDateTime{2024, 6, 1, 0, 0, 60},
         })
        EXPECT_FALSE(bad.Valid()) << bad.IsoText();
}

TEST(CivilDateTime, OrdersByDateThenTime) {
    const CivilDateTime a{2026, 3, 9, 23, 59, 59};
    const CivilDateTime b{2026, 3, 10, 0, 0, 0};
    EXPECT_LT(a, b);
    EXPECT_LT((CivilDateTime{2025, 12, 31, 23, 0, 0}), (CivilDateTime{2026, 1, 1, 0, 0, 0}));
    // a and b lie on either side of midnight, one second apart.
    EXPECT_EQ(b.Seconds() - a.Seconds(), 1);
    EXPECT_EQ(a.Date(), (CivilDateTime{2026, 3, 9}));
    // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day.
    EXPECT_EQ(a.SecondOfDay(), 86399);
    // The default value is 2000-01-01 00:00:00.
    EXPECT_EQ(CivilDateTime{}, (CivilDateTime{2000, 1, 1, 0, 0, 0}));
}

// The local clock is the system's: the time now, moved by no more than a
// zone's offset from UTC (under fifteen hours).
TEST(LocalNow, IsTheSystemTimeInALocalZone) {
    // Whole seconds since the epoch in UTC, read on both sides of LocalNow so the bound also
    // covers the time the call takes.
    const auto utc = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const std::int64_t before = utc();
    const CivilDateTime now = LocalNow();
    const std::int64_t after = utc();
    ASSERT_TRUE(now.Valid()) << now.IsoText();
    // 15 hours is 54000 seconds, wider than any zone's offset from UTC, so the test passes in any
    // local zone.
    constexpr std::int64_t kWidestOffset = 15 * 3600;
    EXPECT_GE(now.Seconds(), before - kWidestOffset) << now.IsoText();
    EXPECT_LE(now.Seconds(), after + kWidestOffset) << now.IsoText();
    // A second reading taken later must not order before the first.
    EXPECT_LE(now, LocalNow());
}

} // namespace
} // namespace qx
