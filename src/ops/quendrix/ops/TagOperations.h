// The tag operations started from the main window's buttons: reading a tag,
// writing and clearing the tube information, starting and ending a sample and
// clearing it. Each runs from start to end on the calling (GUI) thread.
//
// Errors are not caught here: a serial-port error (EComPort), a conversion
// error (EConvertError) or a value that does not fit its block (ETagRange)
// ends the operation and reaches the caller, whose handler shows it. A range
// or conversion error comes before anything is shown or written; a
// serial-port error can come in the middle of the writes, and then the
// progress window is hidden again, the final reset is not sent and nothing
// is logged.
//
// Not re-entrant. The writes let pending GUI events through (so the progress
// window repaints), and with them the user's clicks: the window must keep
// its operation buttons, menu and dialogs disabled while Busy(). As a last
// line of defence, an operation or "Now" button started while another
// operation runs returns at once and does nothing (it is not queued).
#pragma once

#include "quendrix/link/Clock.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/ops/OperationInterfaces.h"
#include "quendrix/ops/OperationPlan.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qx {

struct OperationServices {
    TWriterLink& link;
    Clock& clock; // the pauses between writing and reading back
    IOperationForm& form;
    IUserDialogs& dialogs;
    IProgressWindow& progress;
    IOperationLog& log;
    IWallClock& wallClock;
    std::function<void()> processEvents; // the pending-event pump; may be empty
};

class TagOperations {
public:
    explicit TagOperations(OperationServices services);

    void ReadTagInfo();     // "Read TAG Info"
    void ReadTubeInfo();    // "Read Tube Information"
    void WriteTubeInfo();   // "Write Tube Information"
    void ClearTubeInfo();   // "Clear TAG Tube Info"
    void StartSample();     // "Start Sample"
    void EndSample();       // "End Sample"
    void ClearSampleInfo(); // "Clear TAG Info"
    void SampStartNow();    // the "Now" button of the sample start
    void SampEndNow();      // the "Now" button of the sample end
    // The write operation of a plan, as its button starts it.
    void RunWrite(WriteOp op);
    // Resets the form's sample fields: references empty, mode "Pumped", the
    // four date and time pickers to now, both flow rates 0.
    void ClearSampleFields();

    // True from the start to the end of an operation.
    bool Busy() const { return busy_; }

private:
    using BlockTexts = std::array<std::string, kTagBlockCount>;

    // One run of a plan, as the form asks for it.
    struct WriteJob {
        BlockTexts texts;          // index = block number
        bool writeTrailing = true; // the trailing block goes after a complete run
        bool clearSample = false;  // "Clear Sample Info on Write?" ticked
        bool setStatus = false;    // "Set tube status to:" ticked
        int status = -1;           // the status chosen
    };
    // Where an operation differs from the plain run of its plan.
    struct WriteHooks {
        // The status box and choice, taken once, so the status checked is
        // the one written and shown (plans with a status write).
        std::function<std::pair<bool, int>()> statusChoice;
        // Makes the block texts instead of the plan's own; false ends the
        // operation there.
        std::function<bool(WriteJob&)> prepare;
    };

    // Confirm, make the texts, show the progress, write, read back, compare,
    // report, reset.
    void RunPlan(const OperationPlan& plan, const WriteHooks& hooks);
    // The plan's own block texts: the form's fields encoded or cleared blocks.
    BlockTexts PlanTexts(const OperationPlan& plan);
    // End Sample's texts: the tag read first, then the form's sample end.
    bool PrepareEndSample(WriteJob& job);

    // Writes `blocks` in order, each after setting the progress text and
    // letting pending events through; stops after the first block that is
    // not acknowledged. True when every block was acknowledged.
    bool WriteRun(const std::vector<int>& blocks, const BlockTexts& texts,
                  const std::string& progressText);
    bool WriteOne(int block, const std::string& text);
    // Pause, reset, pause, read everything back.
    std::string ReadBack(const OperationPlan& plan);
    // The tube status box of End Sample or Clear TAG Info: false (and the
    // user told) when it is ticked with no status chosen.
    bool StatusChosen(bool statusBoxTicked, int statusIndex);
    void SetNow(TagField date, TagField time);
    void SetTubeStatus(int index);

    OperationServices s_;
    bool busy_ = false;
};

} // namespace qx
