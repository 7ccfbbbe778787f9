// A gate that holds the threads passing it until the test opens it, as a read
// on a stalled network share holds the thread that reads. So that code which
// wrongly waits for a held thread makes its test fail instead of hang, the
// gate also opens on its own after a deadline, and says so.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qx::test {

class Gate {
public:
    explicit Gate(std::chrono::milliseconds deadline = std::chrono::seconds(20))
        : deadline_(deadline) {}

    // Called by the thread to hold: returns once the gate is open.
    void Pass() {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        if (!changed_.wait_for(lock, deadline_, [&] { return open_; })) {
            openedByDeadline_ = true;
            open_ = true;
        }
        --held_;
        ++passed_;
        changed_.notify_all();
    }

    void Open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    // Waits until `count` threads are held at once (false after `timeout`).
    bool WaitUntilHeld(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
    }
    // Waits until `count` threads have passed in all.
    bool WaitUntilPassed(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return passed_ >= count; });
    }

    int Held() const {
        const std::lock_guard lock(mutex_);
        return held_;
    }
    // The deadline opened the gate: whoever was held waited all that time.
    bool OpenedByDeadline() const {
        const std::lock_guard lock(mutex_);
        return openedByDeadline_;
    }

private:
    const std::chrono::milliseconds deadline_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool openedByDeadline_ = false;
    int held_ = 0;
    int passed_ = 0;
};

} // namespace qx::test
