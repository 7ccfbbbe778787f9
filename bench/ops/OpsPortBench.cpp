// How close each tag operation comes to the fastest the protocol allows
// (OpsBenchTable.h), against a unit on a serial port: "COM" + N as the
// platform means it (MakeComPort), so on Windows the system's own COM device.
// scripts/bench-windows.sh runs it under Wine against the simulated unit.
//
// The unit must run with wire timing at 19200 baud and no processing time
// (quendrix-unit-sim --processing 0) and hold a tag in its field. Before each
// run the bench writes the starting blocks through the link, outside the
// timed part; the TAG ID (block 2) is the unit's own. The characters of a run
// are counted at the port: those written and those read.
//
//   ops_port_bench --port N [--runs N]
#include "OpsBenchTable.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/PlatformComPort.h"
#include "support/OpsRig.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
using qx::bench::Sample;
using qx::bench::Scenario;

// The platform's port with a count of the characters that pass through it.
class CountingPort final : public qx::TComPort {
public:
    explicit CountingPort(qx::TComPort& inner) : inner_(inner) {}

    void Open() override {
        inner_.SetPort(Port());
        inner_.Open();
    }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void ClearBuffers(bool input, bool output) override { inner_.ClearBuffers(input, output); }
    void WriteText(const std::string& text) override {
        inner_.WriteText(text);
        chars += text.size();
    }
    std::string ReadText(int count) override {
        inner_.SetReadTotalConstant(ReadTotalConstant());
        inner_.SetReadTotalMultiplier(ReadTotalMultiplier());
        std::string text = inner_.ReadText(count);
        chars += text.size();
        return text;
    }

    std::uint64_t chars = 0;

private:
    qx::TComPort& inner_;
};

// The window side's fakes and a session, over a link that stays open from one
// operation to the next.
struct PortRig {
    explicit PortRig(qx::TWriterLink& link) : link(link) {}

    qx::TWriterLink& link;
    qx::test::Journal journal;
    qx::test::JournalClock opsClock{link.GetClock(), journal};
    qx::test::FakeDialogs dialogs{journal};
    qx::test::FakeProgress progress{journal};
    qx::test::FakeView view{journal};
    qx::test::FixedWallClock wallClock;
    qx::TagSession ops{qx::SessionServices{link, opsClock, dialogs, progress, view, view, wallClock,
                                           [this] { journal.Add("pump"); }}};
    qx::FormState& form = ops.State();
};

void ResetTag(qx::TWriterLink& link) {
    const auto blocks = qx::test::OldTagBlocks();
    for (int block = 0; block < static_cast<int>(blocks.size()); ++block) {
        if (block == 2)
            continue; // the TAG ID: the unit keeps its own
        if (!link.WriteBlock(block, blocks[static_cast<std::size_t>(block)])) {
            std::fprintf(stderr, "the unit did not take block %d of the starting tag\n", block);
            std::exit(1);
        }
    }
}

Sample RunOnce(PortRig& rig, CountingPort& port, const Scenario& s) {
    ResetTag(rig.link);
    qx::test::SetUpTestForm(rig.form);
    rig.journal.entries.clear();
    s.setup(rig.form);
    const std::uint64_t before = port.chars;
    const auto t0 = Steady::now();
    s.run(rig.ops);
    const auto t1 = Steady::now();
    qx::bench::RequireSuccess(s, rig.journal);
    return qx::bench::MakeSample(s, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                                 port.chars - before);
}

} // namespace

int main(int argc, char** argv) {
    const qx::bench::Options options = qx::bench::ParseOptions(argc, argv, true);

    const qx::ComPortMap map{"."};
    const std::unique_ptr<qx::TComPort> device = qx::MakeComPort(map);
    CountingPort port{*device};
    qx::SteadyClock clock;
    qx::TWriterLink link{port, clock};
    link.OpenPort(options.port);

    const std::string against = "the unit on COM" + std::to_string(options.port);
    qx::bench::PrintTable(against, options.runs, [&](const Scenario& s, int n) {
        PortRig rig(link);
        RunOnce(rig, port, s); // warm-up
        std::vector<Sample> samples;
        for (int i = 0; i < n; ++i)
            samples.push_back(RunOnce(rig, port, s));
        return samples;
    });
    return 0;
}
