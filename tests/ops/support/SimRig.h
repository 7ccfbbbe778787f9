// The tag operations over the real link and a real pseudo-terminal to the
// in-process simulated unit, with the journalling fakes for the window side.
// The pauses are real: the clock is the steady clock.
#pragma once

#include "OpsFakes.h"
#include "OpsRig.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/PosixComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/ops/TagOperations.h"
#include "quendrix/sim/UnitSimulator.h"

#include <string>

namespace qx::test {

inline sim::SimOptions SimRigOptions(const sim::WireTiming& timing) {
    sim::SimOptions o;
    o.timing = timing;
    o.seedTag = false;
    return o;
}

struct SimRig {
    explicit SimRig(sim::WireTiming timing = FastTiming()) : unit(SimRigOptions(timing)) {
        tagId = unit.AddTag(OldTagBlocks());
        unit.PutInField(tagId);
        port.SetPort(unit.PortPath());
        port.Open();
        form.record = FormRecord();
    }

    // Replies at once: no wire time, no processing time.
    static sim::WireTiming FastTiming() {
        sim::WireTiming t;
        t.enabled = false;
        return t;
    }

    sim::TagBlocks Blocks() const { return unit.GetBlocks(tagId); }

    Journal journal;
    sim::UnitSimulator unit;
    std::string tagId;
    PosixComPort port;
    SteadyClock clock;
    TWriterLink link{port, clock};
    JournalClock opsClock{clock, journal};
    FakeForm form{journal};
    FakeDialogs dialogs{journal};
    FakeProgress progress{journal};
    FakeLog log{journal, form};
    FixedWallClock wallClock;
    TagOperations ops{OperationServices{link, opsClock, form, dialogs, progress, log, wallClock,
                                        [this] { journal.Add("pump"); }}};
};

} // namespace qx::test
