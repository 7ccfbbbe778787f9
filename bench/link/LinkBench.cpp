// How soon the link returns once the unit's reply is complete, on a pty.
// A unit thread answers each command; it notes the time just before it writes
// the reply's last character, and the link's caller notes the time the call
// returned. Prints median, 99th percentile and worst of each series.
//
//   link_bench [--count N] [--paced]
//
// --paced sends every reply character 0.52 ms apart, as at 19200 baud;
// otherwise a reply goes out in one burst, with 1 ms before its last character.
#include "Pty.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/PosixComPort.h"
#include "quendrix/link/WriterLink.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Plays the unit on the pty's master side in its own thread, answering every newline-terminated
// command with `reply`; Measure reads `lastCharAt` after each call and sets `stop` to end the
// loop.
struct Unit {
    qx::testing::Pty& pty;
    std::string reply;
    bool paced;
    // Steady clock ticks, atomic because the unit thread writes it while the measuring thread
    // reads it once the call has returned.
    std::atomic<Steady::rep> lastCharAt{0};
    std::atomic<bool> stop{false};

    void Run() {
        std::string line;
        while (!stop) {
            pollfd p{pty.Master(), POLLIN, 0};
            // The 50 ms timeout bounds how long the loop takes to notice `stop`.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[64];
            const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
            if (n <= 0)
                continue;
            line.append(buffer, static_cast<std::size_t>(n));
            // A command counts only once its newline arrives; clearing drops any bytes that came
            // after the newline in the same read.
            if (line.find('\n') == std::string::npos)
                continue;
            line.clear();
            if (paced) {
                // Writes every character but the last one at a time, 520 us apart; the last is
                // written below, after the timestamp.
                for (std::size_t i = 0; i + 1 < reply.size(); ++i) {
                    pty.Write(reply.substr(i, 1));
                    std::this_thread::sleep_for(520us);
                }
            } else {
                // All but the last character at once, then a 1 ms gap so the link is already
                // waiting mid-reply when the last character lands.
                pty.Write(reply.substr(0, reply.size() - 1));
                std::this_thread::sleep_for(1ms);
            }
            // Taken just before the last write, so the latency covers the pty transfer and the
            // link's reaction to the final character.
            lastCharAt = Steady::now().time_since_epoch().count();
            pty.Write(reply.substr(reply.size() - 1));
        }
    }
};

template <typename Call>
void Measure(const char* title, const std::string& reply, bool paced, int count, Call call) {
    qx::testing::Pty pty;
    qx::PosixComPort port;
    port.SetPort(pty.SlavePath());
    port.Open();
    qx::SteadyClock clock;
    qx::TWriterLink link(port, clock);
    Unit unit{pty, reply, paced};
    std::thread thread([&] { unit.Run(); });

    std::vector<double> latenciesMs;
    int failures = 0;
    const auto start = Steady::now();
    for (int i = 0; i < count; ++i) {
        const bool ok = call(link);
        // Taken straight after the call, before the result is checked; failed calls add to
        // `failures` but give no latency.
        const auto returned = Steady::now().time_since_epoch().count();
        if (!ok) {
            ++failures;
            continue;
        }
        // Both sides are tick counts of the same clock, e.g. returned 1,250,000 minus lastCharAt
        // 1,000,000 nanosecond ticks gives 0.25 ms.
        latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(Steady::duration(returned - unit.lastCharAt))
                .count());
    }
    const double totalS = std::chrono::duration<double>(Steady::now() - start).count();
    // The thread must be joined before `unit`, `port` and `pty` go out of scope, since it uses
    // them by reference.
    unit.stop = true;
    thread.join();

    std::sort(latenciesMs.begin(), latenciesMs.end());
    // Nearest-rank on the sorted list at index q*(n-1) rounded down: with 1000 samples, q 0.99
    // gives index 989. An empty list gives 0.
    auto at = [&](double q) {
        return latenciesMs.empty()
                   ? 0.0
                   : latenciesMs[static_cast<std::size_t>(q * (latenciesMs.size() - 1))];
    };
    std::printf("%-44s n=%zu  median %.3f ms  p99 %.3f ms  worst %.3f ms  (%d failed, %.1f s)\n",
                title, latenciesMs.size(), at(0.5), at(0.99),
                latenciesMs.empty() ? 0.0 : latenciesMs.back(), failures, totalS);
}

} // namespace

int main(int argc, char** argv) {
    int count = 1000;
    bool paced = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paced") == 0) {
            paced = true;
        } else if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            // Text that is not a number gives 0, so no exchanges run and every figure prints as
            // zero.
            count = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: link_bench [--count N] [--paced]\n");
            return 64;
        }
    }
    std::printf("link on a pty, %d exchanges each, replies %s\n", count,
                paced ? "paced at 19200 baud" : "in a burst");
    std::printf("time from the unit writing the reply's last character to the call returning\n");

    // The reply "ack" is three characters, and the call counts only if it returns exactly "ack".
    Measure("SendCommand(\":x\\n\"), 3rd character of \"ack\"", "ack", paced, count,
            [](qx::TWriterLink& link) { return link.SendCommand(qx::kResetCommand) == "ack"; });

    // 8 + 96 gives 104 data characters, sent after "ack"; the call succeeds only if ReadAllBlocks
    // returns the data alone.
    const std::string data = "FEEFFE00" + std::string(96, '7');
    Measure("ReadAllBlocks(500), 104th data character", "ack" + data, paced, count,
            [&](qx::TWriterLink& link) { return link.ReadAllBlocks(500) == data; });
    return 0;
}
