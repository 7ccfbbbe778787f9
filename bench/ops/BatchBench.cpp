// A box of new tubes against the simulated unit started in-process, at the
// serial line's real timing (19200 baud, no processing time), over the real
// link and a pseudo-terminal with the operations' real pauses:
//
//  - the time per tube of a batch of 50 blank tags (each put in the field
//    through the unit's control language, then the one key: a read and
//    Write Tube Information), against the serial floor of one tube measured
//    on the same line: one read of the whole tag plus one single Write Tube
//    Information (goal: at most 1.05 times the floor);
//  - what hands-free polling costs while no tag is there: commands per
//    second on the line and the program's CPU (its own thread, and the whole
//    process with the simulated unit's thread), asked as often as a window's
//    timer could (every 10 ms); and with the box clear.
//
//   batch_bench [--tubes N] [--idle-seconds S]
#include "quendrix/sim/ControlChannel.h"
#include "support/BatchSimSupport.h"
#include "support/BatchSupport.h"
#include "support/SimRig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "batch_bench: %s\n", what);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    int tubes = 50;
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--tubes") == 0)
            tubes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--idle-seconds") == 0)
            idleSeconds = std::atoi(argv[i + 1]);
    }
    qx::sim::WireTiming timing;
    timing.enabled = true;
    timing.baud = 19200;
    timing.processing = std::chrono::microseconds(0);

    qx::test::SimRig rig(timing);
    qx::sim::ControlInterpreter control(rig.unit, qx::CodePage(1252));

    // The floor: one read and one single write of a blank tag, on this line.
    std::vector<double> floors;
    for (int i = 0; i < 8; ++i) {
        const std::string id = qx::test::AddBlankTag(control, 9000 + i);
        rig.unit.PutInField(id);
        rig.form.record.TubeLetter = "B";
        rig.form.record.TubeNumber = std::to_string(9000 + i);
        rig.unit.WaitIdle();
        const auto t0 = Steady::now();
        Require(!rig.ops.ReadWholeTag().empty(), "the floor's read found no tag");
        rig.ops.Run(qx::WriteOp::WriteTube);
        const auto t1 = Steady::now();
        Require(rig.view.rows.size() == static_cast<std::size_t>(i + 1),
                "the floor's write was not verified");
        if (i > 0) // the first is a warm-up
            floors.push_back(Ms(t1 - t0));
    }
    const double floor = Median(floors);

    // The batch: the tags are made first; putting one in the field is the
    // user's part, outside the time.
    std::vector<std::string> ids;
    for (int i = 0; i < tubes; ++i)
        ids.push_back(qx::test::AddBlankTag(control, 100 + i));
    qx::TubeBatch batch(rig.ops, rig.dialogs, rig.wallClock, rig.line.clock, nullptr,
                        qx::test::BatchOf(1, tubes));
    std::vector<double> perTube;
    for (const std::string& id : ids) {
        rig.unit.PutInField(id);
        rig.unit.WaitIdle();
        const auto t0 = Steady::now();
        const qx::BatchStep step = batch.Next();
        const auto t1 = Steady::now();
        Require(step.entry && step.entry->outcome == qx::BatchEntry::Outcome::Written,
                "a tube of the batch was not written");
        perTube.push_back(Ms(t1 - t0));
    }
    double total = 0;
    for (double t : perTube)
        total += t;
    const double mean = total / static_cast<double>(perTube.size());

    std::printf("Tag New Tubes against the simulated unit (19200 baud, no processing time)\n");
    std::printf("  serial floor, one read + one Write Tube Information: %8.1f ms (median of %zu)\n",
                floor, floors.size());
    std::printf("  batch of %d tubes: %8.1f ms per tube (median %.1f, max %.1f), total %.1f s\n",
                tubes, mean, Median(perTube), *std::max_element(perTube.begin(), perTube.end()),
                total / 1000);
    std::printf("  per tube / floor: %.3f (goal <= 1.05)\n", mean / floor);

    // Polling while no tag is there, by a batch with no end.
    rig.unit.TakeOut();
    rig.unit.WaitIdle();
    qx::TubeBatch polling(rig.ops, rig.dialogs, rig.wallClock, rig.line.clock, nullptr,
                          qx::test::BatchOf(1000));
    const auto poll = [&](bool ticked) {
        const auto before = rig.unit.Stats();
        const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto t0 = Steady::now();
        const auto end = t0 + std::chrono::seconds(idleSeconds);
        // With the box clear nothing asks: the program waits for the user.
        while (ticked && Steady::now() < end) {
            const qx::BatchStep step = polling.Poll();
            Require(step.kind == qx::BatchStep::Kind::NoTag ||
                        step.kind == qx::BatchStep::Kind::NotDue,
                    "polling found a tag");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_until(end);
        const double seconds = std::chrono::duration<double>(Steady::now() - t0).count();
        rig.unit.WaitIdle();
        const auto after = rig.unit.Stats();
        std::printf("  %-24s %5.2f commands/s, CPU %5.2f %% (program thread), %5.2f %% "
                    "(process)\n",
                    ticked ? "polling, no tag:" : "box clear, no tag:",
                    static_cast<double>(after.commands - before.commands) / seconds,
                    100 * (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0) / seconds,
                    100 * (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) / seconds);
    };
    poll(true);
    poll(false);
    return 0;
}
