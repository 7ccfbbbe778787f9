// How close each tag operation comes to the fastest the protocol allows
// (OpsBenchTable.h), against the simulated unit started in-process: wire
// timing at 19200 baud and no processing time; the operation runs over the
// real link and a pseudo-terminal, with its real pauses.
//
//   ops_bench [--runs N]     (N runs per operation after one warm-up, default 7)
#include "OpsBenchTable.h"
#include "support/SimRig.h"

#include <chrono>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
using qx::bench::Sample;
using qx::bench::Scenario;
using qx::test::SimRig;

Sample RunOnce(SimRig& rig, const Scenario& s) {
    rig.unit.SetBlocks(rig.tagId, qx::test::OldTagBlocks());
    qx::test::SetUpTestForm(rig.form);
    rig.journal.entries.clear();
    s.setup(rig.form);
    rig.unit.WaitIdle();
    const auto before = rig.unit.Stats();
    const auto t0 = Steady::now();
    s.run(rig.ops);
    const auto t1 = Steady::now();
    rig.unit.WaitIdle();
    const auto after = rig.unit.Stats();
    qx::bench::RequireSuccess(s, rig.journal);
    const std::uint64_t chars =
        (after.bytesReceived - before.bytesReceived) + (after.bytesSent - before.bytesSent);
    return qx::bench::MakeSample(s, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                                 chars);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = qx::bench::ParseOptions(argc, argv, false).runs;

    qx::sim::WireTiming timing;
    timing.enabled = true;
    timing.baud = 19200;
    timing.processing = std::chrono::microseconds(0);

    qx::bench::PrintTable("the simulated unit", runs, [&](const Scenario& s, int n) {
        SimRig rig(timing);
        RunOnce(rig, s); // warm-up: first use of the pty and the code paths
        std::vector<Sample> samples;
        for (int i = 0; i < n; ++i)
            samples.push_back(RunOnce(rig, s));
        return samples;
    });
    return 0;
}
