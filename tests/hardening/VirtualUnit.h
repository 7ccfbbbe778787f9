// The simulated unit's engine behind a serial port on virtual time: the
// simulator's own command and fault rules (UnitEngine), with no thread and no
// pseudo-terminal, so a reply due 350 ms after its command arrives exactly
// then, however busy the machine is. For the fault matrix's cases whose
// faults put a reply within a few hundred milliseconds of one of the link's
// waits: on the real clock their outcome would measure the machine.
#pragma once

#include "quendrix/link/ComPort.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/session/TagSession.h"
#include "quendrix/sim/UnitEngine.h"
#include "quendrix/testing/VirtualClock.h"
#include "support/OpsFakes.h"
#include "support/OpsRig.h"

#include <string>
#include <vector>

namespace qx::test {

// Writes reach the engine at once (no wire time); the engine's replies are
// read at the virtual times it sends them. A read with nothing waiting moves
// the clock to the engine's next reply character if that comes within the
// read's time-out, else by the whole time-out, as a real port's read waits.
class EnginePort final : public TComPort {
public:
    EnginePort(VirtualClock& clock, sim::UnitEngine& engine);

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    void ClearBuffers(bool input, bool output) override;
    void WriteText(const std::string& text) override;
    std::string ReadText(int count) override;

    // Lets the engine do everything due until it is idle, moving the clock
    // along; false when it is still busy after `limitMs`.
    bool RunUntilIdle(std::int64_t limitMs);
    // The virtual clock's now, as the engine counts time.
    sim::UnitEngine::Time Now() const { return At(clock_.NowMs()); }

private:
    sim::UnitEngine::Time At(std::int64_t ms) const;
    // Everything the engine has sent by now goes into the input buffer.
    void Pump();
    void CheckUsable(ComStep step) const;

    VirtualClock& clock_;
    sim::UnitEngine& engine_;
    const sim::UnitEngine::Time origin_;
    bool open_ = false;
    bool unplugged_ = false;
    std::string input_;
};

// The unit's side of the rig, with the calls the fault matrix makes of a
// UnitSimulator.
class VirtualUnit {
public:
    VirtualUnit(VirtualClock& clock, const sim::TagBlocks& tag);
    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    void StartTranscript();
    void AddFault(const sim::Fault& fault);
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::vector<std::string> ReceivedLines() const;
    std::vector<sim::TranscriptEntry> TranscriptEntries() const;
    std::string TranscriptText() const;
    sim::UnitStats Stats() const;
    sim::TagBlocks Blocks() const;

    EnginePort& Port() { return port_; }

private:
    sim::UnitEngine engine_;
    EnginePort port_;
    std::string tagId_;
};

// A session over the real link to the unit's engine, all on one virtual
// clock, with the journalling fakes for the window side: SimRig's members,
// with time that load cannot stretch.
struct VirtualSimRig {
    VirtualSimRig() {
        SetUpTestForm(form);
        view.form = &form;
        unit.Port().SetPort("COM1");
        unit.Port().Open();
    }

    sim::TagBlocks Blocks() const { return unit.Blocks(); }

    Journal journal;
    VirtualClock clock;
    VirtualUnit unit{clock, OldTagBlocks()};
    TWriterLink link{unit.Port(), clock};
    JournalClock opsClock{clock, journal};
    FakeDialogs dialogs{journal};
    FakeProgress progress{journal};
    FakeView view{journal};
    FixedWallClock wallClock;
    TagSession ops{SessionServices{link, opsClock, dialogs, progress, view, view, wallClock,
                                   [this] { journal.Add("pump"); }}};
    FormState& form = ops.State();
};

} // namespace qx::test
