/*
 * Milliseconds since origin_ on the steady clock, which does not follow wall-clock changes;
 * SleepMs ignores zero or negative durations.
 */
#include "quendrix/link/Clock.h"

#include <thread>

namespace qx {

std::int64_t SteadyClock::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 origin_)
        .count();
}

void SteadyClock::SleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace qx
