// Measures, from a raw termios client on the simulated unit's port, how long
// each exchange takes against the unit's timing model: the command's wire
// time, the processing time, and one character time per reply character.
// Prints, per command, the excess of the measured time over the model for
// the whole exchange and for every single reply character.
#include "quendrix/sim/UnitSimulator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// One exchange figure per exchange and one per-character figure per reply character received.
struct Figures {
    std::vector<double> exchange; // ms over the model
    std::vector<double> perChar;  // ms over each character's model time
};

// Takes a copy to sort; picks the nearest rank, e.g. p 0.5 over 200 values gives index 0.5 × 199 +
// 0.5 = 100.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

double WithinOneMs(const std::vector<double>& v) {
    // Counts only non-negative excesses up to 1 ms, so a figure earlier than the model does not
    // count as within.
    const auto n = std::count_if(v.begin(), v.end(), [](double d) { return d >= 0 && d <= 1.0; });
    return 100.0 * static_cast<double>(n) / static_cast<double>(v.size());
}

void Print(const char* name, double modelMs, const Figures& f) {
    std::printf("%-10s model %7.3f ms  exchange over model: min %6.3f median %6.3f p90 %6.3f "
                "p99 %7.3f max %7.3f ms, %5.1f%% within 1 ms; per character: median %6.3f "
                "p99 %7.3f ms, %5.1f%% within 1 ms\n",
                name, modelMs, Percentile(f.exchange, 0), Percentile(f.exchange, 0.5),
                Percentile(f.exchange, 0.9), Percentile(f.exchange, 0.99),
                Percentile(f.exchange, 1), WithinOneMs(f.exchange), Percentile(f.perChar, 0.5),
                Percentile(f.perChar, 0.99), WithinOneMs(f.perChar));
}

} // namespace

int main(int argc, char** argv) {
    // Exchanges per command, 200 unless the first argument gives another.
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    qx::sim::SimOptions options;
    options.log = [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); };
    qx::sim::UnitSimulator sim(options);
    const auto timing = sim.Timing();
    const double charMs = Ms(timing.CharTime()).count();
    const double procMs = Ms(timing.processing).count();

    // Non-blocking, so reads return what has arrived; poll below does the waiting.
    const int fd = ::open(sim.PortPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);

    struct Case {
        const char* name;
        std::string command;
        std::size_t reply;
    };
    // Each command with the exact number of reply characters that ends the exchange.
    const Case cases[] = {
        {"reset", ":x\n", 3}, {"write", ":wn0300002A01\n", 3}, {"read", ":r13\n", 107}};
    std::printf("19200 baud: %.4f ms per character, %.3f ms processing, %d exchanges each\n",
                charMs, procMs, count);
    for (const auto& c : cases) {
        Figures f;
        // Every character of the command and reply at one character time, plus the unit's
        // processing time once: the reset's 3 + 3 characters give 6 × charMs + procMs.
        const double model = (c.command.size() + c.reply) * charMs + procMs;
        for (int i = 0; i < count; ++i) {
            ::tcflush(fd, TCIOFLUSH);
            const auto start = Clock::now();
            if (::write(fd, c.command.data(), c.command.size()) < 0)
                return 1;
            std::size_t got = 0;
            while (got < c.reply) {
                pollfd p{fd, POLLIN, 0};
                // Gives up after a second without a byte rather than hang on a unit that does not
                // answer.
                if (::poll(&p, 1, 1000) <= 0) {
                    std::fprintf(stderr, "no reply\n");
                    return 1;
                }
                char buf[256];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    return 1;
                // One timestamp serves the whole chunk, so characters read together all carry the
                // time of the last one.
                const double at = Ms(Clock::now() - start).count();
                for (ssize_t k = 0; k < n; ++k) {
                    ++got;
                    // The model time of the got-th reply character: the command, the processing
                    // and that many reply characters.
                    const double charModel = (c.command.size() + got) * charMs + procMs;
                    f.perChar.push_back(at - charModel);
                }
            }
            // Taken after the last byte of the reply has been read.
            f.exchange.push_back(Ms(Clock::now() - start).count() - model);
        }
        Print(c.name, model, f);
    }
    ::close(fd);
    return 0;
}
