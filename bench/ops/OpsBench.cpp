// How close each tag operation comes to the fastest the protocol allows.
// The simulated unit runs with wire timing at 19200 baud (10 bits, about
// 0.52 ms per character) and no processing time; the operation runs over the
// real link and a pseudo-terminal, with its real pauses.
//
// Floor = the operation's prescribed pauses + every character sent and
// received, at one character time each. Ratio = measured / floor, for the
// median run and for the best run. Both the unit and the program wait on
// timers, so a busy machine only ever adds time: the best run shows what the
// code costs, the median what a user would see on this machine now. The
// load average is printed with the table.
//
//   ops_bench [--runs N]     (N runs per operation after one warm-up, default 7)
#include "support/SimRig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
using qx::test::SimRig;

struct Scenario {
    std::string name;
    int pausesMs; // the two pauses around the reset after writing
    std::function<void(SimRig&)> setup;
    std::function<void(qx::TagOperations&)> run;
};

// The two reads, then every write operation's plan, once as it is and once
// more with its check box ticked where it has one.
std::vector<Scenario> Scenarios() {
    auto none = [](SimRig&) {};
    std::vector<Scenario> all{
        {"Read TAG Info", 0, none, [](qx::TagOperations& ops) { ops.ReadTagInfo(); }},
        {"Read Tube Information", 0, none, [](qx::TagOperations& ops) { ops.ReadTubeInfo(); }},
    };
    for (const qx::OperationPlan* plan : qx::kWritePlans) {
        const int pauses = plan->settleAfterWriteMs + plan->settleAfterResetMs;
        auto run = [op = plan->op](qx::TagOperations& ops) { ops.RunWrite(op); };
        all.push_back({plan->name, pauses, none, run});
        if (plan->offersSampleClear) {
            all.push_back({"  + Clear Sample Info on Write", pauses,
                           [](SimRig& r) { r.form.clearSampleOnWrite = true; }, run});
        }
        if (plan->status != qx::StatusWrite::None) {
            const bool onEnd = plan->op == qx::WriteOp::EndSample;
            all.push_back({"  + Set tube status", pauses,
                           [onEnd](SimRig& r) {
                               r.form.setStatusOnEnd = onEnd;
                               r.form.endStatus = 3;
                               r.form.setStatusOnClear = !onEnd;
                               r.form.clearStatus = 3;
                           },
                           run});
        }
    }
    return all;
}

struct Sample {
    double measuredMs;
    double floorMs;
    std::uint64_t chars;
};

double CharTimeMs() {
    return 10.0 * 1000.0 / 19200.0;
}

std::string LoadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f)
        return "unknown";
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    std::string text = read ? line : "unknown";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

Sample RunOnce(SimRig& rig, const Scenario& s) {
    rig.unit.SetBlocks(rig.tagId, qx::test::OldTagBlocks());
    rig.form.record = qx::test::FormRecord();
    rig.journal.entries.clear();
    s.setup(rig);
    rig.unit.WaitIdle();
    const auto before = rig.unit.Stats();
    const auto t0 = Steady::now();
    s.run(rig.ops);
    const auto t1 = Steady::now();
    rig.unit.WaitIdle();
    const auto after = rig.unit.Stats();

    const std::uint64_t chars =
        (after.bytesReceived - before.bytesReceived) + (after.bytesSent - before.bytesSent);
    const bool succeeded = rig.journal.With("event ").size() == 1 &&
                           rig.journal.With("event ")[0].find("failed") == std::string::npos &&
                           rig.journal.With("event ")[0].find("Failed") == std::string::npos;
    if (!succeeded) {
        std::fprintf(stderr, "%s did not succeed\n", s.name.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(),
            s.pausesMs + static_cast<double>(chars) * CharTimeMs(), chars};
}

} // namespace

int main(int argc, char** argv) {
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }

    const std::vector<Scenario> scenarios = Scenarios();

    qx::sim::WireTiming timing;
    timing.enabled = true;
    timing.baud = 19200;
    timing.processing = std::chrono::microseconds(0);

    std::printf("Tag operations against the simulated unit: 19200 baud, no processing time,\n"
                "%d runs each. Floor = prescribed pauses + %.4f ms per character.\n",
                runs, CharTimeMs());
    std::printf("Load average: %s\n", LoadAverage().c_str());
    std::printf("%-32s %5s %7s %9s %9s %6s %9s %6s\n", "Operation", "chars", "pauses", "floor",
                "median", "ratio", "best", "ratio");
    bool medianWithin = true;
    bool bestWithin = true;
    for (const Scenario& s : scenarios) {
        SimRig rig(timing);
        RunOnce(rig, s); // warm-up: first use of the pty and the code paths
        std::vector<Sample> samples;
        for (int i = 0; i < runs; ++i)
            samples.push_back(RunOnce(rig, s));
        std::sort(samples.begin(), samples.end(),
                  [](const Sample& a, const Sample& b) { return a.measuredMs < b.measuredMs; });
        const Sample& median = samples[samples.size() / 2];
        const Sample& best = samples.front();
        const double medianRatio = median.measuredMs / median.floorMs;
        const double bestRatio = best.measuredMs / best.floorMs;
        medianWithin = medianWithin && medianRatio <= 1.05;
        bestWithin = bestWithin && bestRatio <= 1.05;
        std::printf("%-32s %5llu %4d ms %6.1f ms %6.1f ms %6.3f %6.1f ms %6.3f\n", s.name.c_str(),
                    static_cast<unsigned long long>(median.chars), s.pausesMs, median.floorMs,
                    median.measuredMs, medianRatio, best.measuredMs, bestRatio);
    }
    std::printf("\nTarget, every ratio at most 1.05: median %s, best %s\n",
                medianWithin ? "met" : "NOT met", bestWithin ? "met" : "NOT met");
    return 0;
}
