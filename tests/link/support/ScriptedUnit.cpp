/*
 * Runs the scripted unit on its own thread, which blocks in poll on both a wake pipe and the Pty
 * master. The destructor stops the thread by writing to the pipe. The thread also ends by itself
 * when the master is closed, either by a hang-up reply or by the test. Received commands go into a
 * mutex-guarded list, so Commands() can be read from the test thread while Run appends to it.
 */
#include "ScriptedUnit.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace qx::testing {

ScriptedUnit::ScriptedUnit(Pty& pty, Script script) : pty_(pty), script_(std::move(script)) {
    // The pipe must exist before the thread starts, because Run polls its read end.
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    thread_ = std::thread([this] { Run(); });
}

ScriptedUnit::~ScriptedUnit() {
    const char stop = 0;
    // Any byte makes wake_[0] readable, and Run returns on any event there; both pipe ends are
    // closed only after join.
    [[maybe_unused]] auto written = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::vector<std::string> ScriptedUnit::Commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void ScriptedUnit::Run() {
    std::string line;
    for (;;) {
        // The loop stops once the master is closed, whether by a hangUp reply or by the test
        // calling CloseMaster.
        if (pty_.Master() < 0)
            return;
        pollfd p[2] = {{wake_[0], POLLIN, 0}, {pty_.Master(), POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[0].revents)
            return;
        // With no slave open, the master reports a hangup at once, so poll would spin without this
        // sleep.
        if (!(p[1].revents & POLLIN)) {
            // Nobody has the port open: wait for the next opener.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(pty_.Master(), buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // line carries over between reads, so "AB" then "C\n" becomes one command, "ABC\n".
        for (ssize_t i = 0; i < n; ++i) {
            line += buffer[i];
            if (buffer[i] != '\n')
                continue;
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(line);
            }
            // The script, its delay and its write run outside the lock, so Commands() is never
            // held up by them.
            const UnitReply reply = script_(line);
            line.clear();
            if (reply.delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
            if (!reply.text.empty())
                pty_.Write(reply.text);
            if (reply.hangUp) {
                pty_.CloseMaster();
                return;
            }
        }
    }
}

} // namespace qx::testing
