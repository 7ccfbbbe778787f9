/*
 * Checks that dates convert to and from day counts from 2000-01-01 both ways, and that TagDateTime
 * parses and prints fixed-width ISO date-time and time texts and rejects malformed ones.
 */
#include "quendrix/tag/TagDate.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(CivilDays, RoundTripsOverFourCenturies) {
    // Steps reach about 219 years each side of 2000, crossing 1800, 1900, 2100 and 2200, which are
    // not leap years, and 2000, which is.
    for (std::int64_t d = -80000; d <= 80000; d += 7) {
        const CivilDate c = CivilFromDays(d);
        ASSERT_EQ(DaysFromCivil(c.year, c.month, c.day), d);
    }
    EXPECT_EQ(DaysFromCivil(2000, 1, 1), 0);
    EXPECT_EQ(DaysFromCivil(1999, 12, 31), -1);
    // Seven years of 365 days plus two leap days makes 2557, and 149 more days to 30 May gives
    // 2706.
    EXPECT_EQ(DaysFromCivil(2007, 5, 30), 0x0A92);
    EXPECT_EQ(DaysFromCivil(2000, 3, 1), 60); // 2000 is a leap year
    EXPECT_EQ(CivilFromDays(65535), (CivilDate{2179, 06, 06}));
}

TEST(TagDateTime, ParsesAndPrintsIsoTexts) {
    TagDateTime t;
    ASSERT_TRUE(TagDateTime::ParseIso("2024-02-29T23:59:58", t));
    EXPECT_EQ(t, TagDateTime::FromCivil(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(t.ToIsoText(), "2024-02-29T23:59:58");
    EXPECT_EQ(t.TimeText(), "23:59:58");
    for (const char* bad : {"2023-02-29T00:00:00", "2024-13-01T00:00:00", "2024-01-01 00:00:00",
                            "2024-01-01T24:00:00", "2024-1-01T00:00:00", "", "2024-01-01T00:00"})
        EXPECT_FALSE(TagDateTime::ParseIso(bad, t)) << bad;
    std::int32_t s = 0;
    EXPECT_TRUE(TagDateTime::ParseTime("13:45:31", s));
    EXPECT_EQ(s, 13 * 3600 + 45 * 60 + 31);
    EXPECT_FALSE(TagDateTime::ParseTime("13:60:00", s));
}

} // namespace
} // namespace qx
