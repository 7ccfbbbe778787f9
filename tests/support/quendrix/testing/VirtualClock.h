// A Clock for tests, shared by the link, a FakeComPort and the tag operations
// so that protocol timing rules run in virtual time: exactly and instantly.
#pragma once

#include "quendrix/link/Clock.h"

#include <cstdint>
#include <vector>

namespace qx {

// Virtual time for tests: it starts at 0 and moves only when something sleeps
// on it (SleepMs) or waits on it (a FakeComPort read advancing it to the next
// arrival). Every SleepMs is recorded, so a test can check the pauses a caller
// made. Not thread-safe: one thread drives it, as in the program.
class VirtualClock final : public Clock {
public:
    struct Sleep {
        std::int64_t atMs; // when the sleep began
        int ms;            // as requested (negative values recorded as asked)
    };

    std::int64_t NowMs() const override { return nowMs_; }
    void SleepMs(int ms) override;

    // Moves time forward by ms (ignored when not positive); not recorded as a sleep.
    void Advance(std::int64_t ms);
    // Moves time forward to t; a time in the past leaves the clock unchanged.
    void AdvanceTo(std::int64_t t);

    const std::vector<Sleep>& Sleeps() const { return sleeps_; }
    void ClearSleeps() { sleeps_.clear(); }

private:
    std::int64_t nowMs_ = 0;
    std::vector<Sleep> sleeps_;
};

} // namespace qx
