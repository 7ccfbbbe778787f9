// The clock that the link measures its waits with and pauses on. The program
// runs on real time (SteadyClock); tests put a virtual clock in its place
// (tests/support), so protocol timing rules run exactly and instantly.
#pragma once

#include <chrono>
#include <cstdint>

namespace qx {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds since an arbitrary origin; never jumps back.
    virtual std::int64_t NowMs() const = 0;
    // Waits ms milliseconds; zero or negative returns at once.
    virtual void SleepMs(int ms) = 0;
};

// Real time from std::chrono::steady_clock, counted from the clock's creation.
class SteadyClock final : public Clock {
public:
    std::int64_t NowMs() const override;
    void SleepMs(int ms) override;

private:
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

} // namespace qx
