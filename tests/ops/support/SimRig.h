// A session over the real link and a real pseudo-terminal to the in-process
// simulated unit, with the journalling fakes for the window side.
// The pauses are real: the clock is the steady clock.
#pragma once

#include "OpsFakes.h"
#include "OpsRig.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/PosixComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/session/TagSession.h"
#include "quendrix/sim/UnitSimulator.h"

#include <optional>
#include <string>
#include <utility>

namespace qx::test {

inline sim::SimOptions SimRigOptions(const sim::WireTiming& timing) {
    sim::SimOptions o;
    o.timing = timing;
    o.seedTag = false;
    return o;
}

// The simulated unit on a real pseudo-terminal, the serial port open on it
// (by the unit's published link when it has one, so that it can be opened
// again by that name after the unit is plugged back in) and the link over
// it: what every rig over the simulator shares, whatever stands in for the
// window. With `tag`, that tag is added and put in the field before the port
// opens; without, the tag is the one the unit seeds.
struct SimLine {
    explicit SimLine(sim::SimOptions options, std::optional<sim::TagBlocks> tag = std::nullopt)
        : unit(std::move(options)) {
        if (tag) {
            tagId = unit.AddTag(*tag);
            unit.PutInField(tagId);
        } else {
            tagId = unit.Tags().at(0).id;
        }
        port.SetPort(unit.LinkPath().empty() ? unit.PortPath() : unit.LinkPath());
        port.Open();
    }

    sim::UnitSimulator unit;
    std::string tagId;
    PosixComPort port;
    SteadyClock clock;
    TWriterLink link{port, clock};
};

struct SimRig {
    explicit SimRig(sim::WireTiming timing = FastTiming())
        : line(SimRigOptions(timing), OldTagBlocks()) {
        SetUpTestForm(form);
        view.form = &form;
    }

    // Replies at once: no wire time, no processing time.
    static sim::WireTiming FastTiming() {
        sim::WireTiming t;
        t.enabled = false;
        return t;
    }

    sim::TagBlocks Blocks() const { return unit.GetBlocks(tagId); }

    Journal journal;
    SimLine line;
    sim::UnitSimulator& unit = line.unit;
    const std::string& tagId = line.tagId;
    PosixComPort& port = line.port;
    JournalClock opsClock{line.clock, journal};
    FakeDialogs dialogs{journal};
    FakeProgress progress{journal};
    FakeView view{journal};
    FixedWallClock wallClock;
    TagSession ops{SessionServices{line.link, opsClock, dialogs, progress, view, view, wallClock,
                                   [this] { journal.Add("pump"); }}};
    FormState& form = ops.State();
};

} // namespace qx::test
