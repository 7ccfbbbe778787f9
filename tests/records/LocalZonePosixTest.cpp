// The system's time zone as the C library gives it, under a rule set in TZ:
// London's, whose clocks went forward at 01:00 on 29 March 2026 and back at
// 02:00 on 25 October 2026.
#include "quendrix/records/LogTime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace qx {
namespace {

class LondonTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
        // A POSIX rule needs no time zone database.
        ::setenv("TZ", "GMT0BST,M3.5.0/1,M10.5.0", 1);
        ::tzset();
    }
    void TearDown() override {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(LondonTime, EachLocalTimeIsOneMomentExceptInTheHoursTheClocksChanged) {
    struct Case {
        CivilDateTime local;
        ZoneMoment::Kind kind;
        std::int64_t seconds; // UTC, for Once
    };
    const Case cases[] = {
        {{2026, 3, 28, 9, 0, 0}, ZoneMoment::Kind::Once, 1774688400},   // 09:00 GMT
        {{2026, 7, 1, 12, 0, 0}, ZoneMoment::Kind::Once, 1782903600},   // 11:00 UTC
        {{2026, 3, 29, 0, 59, 59}, ZoneMoment::Kind::Once, 1774745999}, // the last second of GMT
        {{2026, 3, 29, 2, 0, 0}, ZoneMoment::Kind::Once, 1774746000},   // the first of BST
        {{2026, 3, 29, 1, 30, 0}, ZoneMoment::Kind::Never, 0},
        {{2026, 10, 25, 1, 30, 0}, ZoneMoment::Kind::Twice, 0},
        {{2026, 10, 25, 2, 0, 0}, ZoneMoment::Kind::Once, 1792893600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local.IsoText());
        const ZoneMoment moment = SystemZoneMoment(c.local);
        EXPECT_EQ(moment.kind, c.kind);
        if (c.kind == ZoneMoment::Kind::Once) {
            EXPECT_EQ(moment.seconds, c.seconds);
        }
    }
}

} // namespace
} // namespace qx
