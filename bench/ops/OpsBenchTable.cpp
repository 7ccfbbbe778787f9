/*
 * Builds the list of tag operations to time, works out each one's floor from its prescribed pauses
 * plus the serial time of the characters it actually exchanged, and prints a table of measured
 * time against that floor. PrintTable walks Scenarios, hands each to the caller's measure
 * function, which returns samples already built by MakeSample, then sorts them, picks the median
 * and the best, and checks every ratio against 1.05. ParseOptions and RequireSuccess end the
 * process instead of returning when the arguments are bad or a run did not succeed.
 */
#include "OpsBenchTable.h"

#include "quendrix/ops/OperationPlan.h"
#include "quendrix/session/TagSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx::bench {

// Two reads with no pauses, then each write plan followed by its optional variants, which share
// the plan's run function and pauses and differ only in how they set up the form.
std::vector<Scenario> Scenarios() {
    auto none = [](FormState&) {};
    std::vector<Scenario> all{
        {"Read TAG Info", 0, none, [](TagSession& ops) { ops.ReadTagInfo(); }},
        {"Read Tube Information", 0, none, [](TagSession& ops) { ops.ReadTubeInfo(); }},
    };
    for (const OperationPlan* plan : kWritePlans) {
        // The plan's two settle times in milliseconds, summed into the scenario's pauses.
        const int pauses = plan->settleAfterWriteMs + plan->settleAfterResetMs;
        auto run = [op = plan->op](TagSession& ops) { ops.Run(op); };
        all.push_back({plan->name, pauses, none, run});
        if (plan->sampleClearOption) {
            all.push_back({"  + Clear Sample Info on Write", pauses,
                           [plan](FormState& f) { f.*plan->sampleClearOption = true; }, run});
        }
        if (plan->statusOption) {
            all.push_back({"  + Set tube status", pauses,
                           [plan](FormState& f) {
                               f.*plan->statusOption = true;
                               // Turns the status option on together with choice 3.
                               f.*plan->statusChoice = 3;
                           },
                           run});
        }
    }
    return all;
}

// Ten bit times per character at 19200 baud: 10000 / 19200 ≈ 0.5208 ms.
double CharTimeMs() {
    return 10.0 * 1000.0 / 19200.0;
}

Sample MakeSample(const Scenario& s, double measuredMs, std::uint64_t chars) {
    // The floor is pauses plus characters times one character time; 50 ms of pauses and 100
    // characters give 50 + 52.08 = 102.08 ms.
    return {measuredMs, s.pausesMs + static_cast<double>(chars) * CharTimeMs(), chars};
}

void RequireSuccess(const Scenario& s, const test::Journal& journal) {
    // Success needs exactly one journal entry for "event ", containing neither "failed" nor
    // "Failed"; no event, or two, also ends the process.
    const auto events = journal.With("event ");
    const bool succeeded = events.size() == 1 && events[0].find("failed") == std::string::npos &&
                           events[0].find("Failed") == std::string::npos;
    if (!succeeded) {
        std::fprintf(stderr, "%s did not succeed\n", s.name.c_str());
        std::exit(1);
    }
}

Options ParseOptions(int argc, char** argv, bool takesPort) {
    Options o;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            // Clamped to at least 1, so bad text (0 from atoi) still means one run.
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (takesPort && std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            o.port = std::atoi(argv[++i]);
            ok = o.port >= 1;
        } else {
            ok = false;
        }
    }
    // Also rejects a port that was required but never given, when its default is below 1.
    if (!ok || (takesPort && o.port < 1)) {
        std::fprintf(stderr, "usage: %s %s[--runs N]\n", argv[0], takesPort ? "--port N " : "");
        std::exit(2);
    }
    return o;
}

namespace {

// First line of /proc/loadavg with trailing newline and spaces trimmed, or "unknown" if it cannot
// be read.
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

} // namespace

void PrintTable(const std::string& against, int runs,
                const std::function<std::vector<Sample>(const Scenario&, int)>& measure) {
    std::printf("Tag operations against %s: 19200 baud, no processing time,\n"
                "%d runs each. Floor = prescribed pauses + %.4f ms per character.\n",
                against.c_str(), runs, CharTimeMs());
    std::printf("Load average: %s\n", LoadAverage().c_str());
    std::printf("%-32s %5s %7s %9s %9s %6s %9s %6s\n", "Operation", "chars", "pauses", "floor",
                "median", "ratio", "best", "ratio");
    // Flushed so the header and each row show while later, slower measurements still run.
    std::fflush(stdout);
    bool medianWithin = true;
    bool bestWithin = true;
    for (const Scenario& s : Scenarios()) {
        std::vector<Sample> samples = measure(s, runs);
        std::sort(samples.begin(), samples.end(),
                  [](const Sample& a, const Sample& b) { return a.measuredMs < b.measuredMs; });
        // The samples must not be empty; index size/2, so 7 runs give index 3, and an even count
        // takes the upper middle.
        const Sample& median = samples[samples.size() / 2];
        const Sample& best = samples.front();
        // Each sample is divided by its own floor, since the character count and so the floor can
        // differ between runs.
        const double medianRatio = median.measuredMs / median.floorMs;
        const double bestRatio = best.measuredMs / best.floorMs;
        // Either flag stays met only if every scenario's ratio is at most 1.05.
        medianWithin = medianWithin && medianRatio <= 1.05;
        bestWithin = bestWithin && bestRatio <= 1.05;
        std::printf("%-32s %5llu %4d ms %6.1f ms %6.1f ms %6.3f %6.1f ms %6.3f\n", s.name.c_str(),
                    static_cast<unsigned long long>(median.chars), s.pausesMs, median.floorMs,
                    median.measuredMs, medianRatio, best.measuredMs, bestRatio);
        std::fflush(stdout);
    }
    std::printf("\nTarget, every ratio at most 1.05: median %s, best %s\n",
                medianWithin ? "met" : "NOT met", bestWithin ? "met" : "NOT met");
}

} // namespace qx::bench
