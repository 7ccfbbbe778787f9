/*
 * SleepMs records its start time and length before advancing; Advance and AdvanceTo only ever move
 * time forward.
 */
#include "quendrix/testing/VirtualClock.h"

namespace qx {

void VirtualClock::SleepMs(int ms) {
    sleeps_.push_back({nowMs_, ms});
    Advance(ms);
}

void VirtualClock::Advance(std::int64_t ms) {
    if (ms > 0)
        nowMs_ += ms;
}

void VirtualClock::AdvanceTo(std::int64_t t) {
    if (t > nowMs_)
        nowMs_ = t;
}

} // namespace qx
