// A session wired to fakes on one virtual clock: a FakeComPort with a
// FakeTagUnit behind the real TWriterLink, and journalling fakes for the
// window side (fields shown, boxes, progress window, logs).
#pragma once

#include "FakeTagUnit.h"
#include "OpsFakes.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/session/TagSession.h"
#include "quendrix/testing/FakeComPort.h"

#include <functional>
#include <string>
#include <vector>

namespace qx::test {

// A form whose every field has a known encoding (FormTagBlocks).
inline TagRecord FormRecord() {
    TagRecord r;
    r.TagId = " ";
    r.TubeLetter = "A";
    r.TubeNumber = "42";
    r.TubeType = 1;
    r.Adsorbent = 2;
    r.TDMethod = 3;
    r.TubeStatus = 4;
    r.PackingDate = CivilDateTime{2007, 5, 30, 14, 0, 0};
    r.ThermalCycles = "7";
    r.PressureRatio = "1.234";
    r.RecollLetter = "";
    r.RecollNumber = "0";
    r.SampleRef = "AB12";
    r.SampMode = 1;
    r.PumpRef = "P7";
    r.SampStartDate = r.SampStartTime = CivilDateTime{2026, 12, 5, 13, 45, 31};
    r.SampEndDate = r.SampEndTime = CivilDateTime{2026, 12, 6, 16, 5, 10};
    r.StartFlowRate = "120";
    r.EndFlowRate = "110";
    return r;
}

// The form the operation tests start from: FormRecord, no box ticked, the
// first status chosen in both status lists.
inline void SetUpTestForm(FormState& form) {
    form.record = FormRecord();
    form.useCurrentTimeStart = false;
    form.useCurrentTimeEnd = false;
    form.endStatus = 0;
    form.clearStatus = 0;
}

// FormRecord's blocks as the tag must hold them, written out rather than
// encoded, so that a test stating what goes on the tag does not take its
// expectation from the code it tests. Block 2 (the TAG ID) is never written.
inline std::array<std::string, kTagBlockCount> FormTagBlocks() {
    return {"0000019A", "FEEFFE00", "00000000", "00002A01", "41020304", "0A920000", "000710EA",
            "20202020", "41423132", "01205037", "266B60BD", "266C711B", "0078006E", "20000000"};
}

// A tag that already holds another tube and an earlier sample (start flow
// rate 100, end flow rate 80, tube status 5).
inline std::array<std::string, kTagBlockCount> OldTagBlocks() {
    return {"0000019A", "FEEFFE00", "0A92002A", "00000701", "42000105", "0A000000", "00030000",
            "20202020", "53313233", "00202051", "266A1000", "266B2000", "00640050", "42000009"};
}

// The journal entry of a verified write showing the tag as read back: every
// field, but those named in `kept` (the sample times of a cleared block 10
// or 11 stay as they were).
inline std::string ReadBackShown(TagFieldMask kept = 0) {
    TagFieldMask all = 0;
    for (const TagFieldInfo& f : kTagFields)
        all |= FieldBit(f.id);
    return "set " + FieldNames(all & ~kept);
}

struct OpsRig {
    Journal journal;
    VirtualClock clock;
    FakeComPort port{clock};
    FakeTagUnit unit{port, journal};
    TWriterLink link{port, clock};
    JournalClock opsClock{clock, journal};
    FakeDialogs dialogs{journal};
    FakeProgress progress{journal};
    FakeView view{journal};
    FixedWallClock wallClock;
    std::function<void()> onPump;
    TagSession ops{
        SessionServices{link, opsClock, dialogs, progress, view, view, wallClock, [this] {
                            journal.Add("pump");
                            if (onPump)
                                onPump();
                        }}};
    FormState& form = ops.State();

    OpsRig() {
        port.SetPort("COM1");
        port.Open();
        unit.blocks = OldTagBlocks();
        SetUpTestForm(form);
        view.form = &form;
    }

    // The block numbers of the write commands sent, one per attempt.
    std::vector<int> BlocksSent() const {
        std::vector<int> out;
        for (const auto& w : port.Writes())
            if (w.text.rfind(":wn", 0) == 0)
                out.push_back(std::stoi(w.text.substr(3, 2)));
        return out;
    }
};

} // namespace qx::test
