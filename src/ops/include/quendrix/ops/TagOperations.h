// The tag operations started from the main window's buttons: reading a tag,
// and every write operation of kWritePlans (writing and clearing the tube
// information, starting and ending a sample and clearing it). Each runs from
// start to end on the calling (GUI) thread, on the form's state.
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
#include "quendrix/link/WriterUnit.h"
#include "quendrix/log/TubeNumberLookup.h"
#include "quendrix/ops/FormState.h"
#include "quendrix/ops/OperationInterfaces.h"
#include "quendrix/ops/OperationPlan.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qx {

struct OperationServices {
    IWriterUnit& unit;
    Clock& clock;    // the pauses between writing and reading back
    FormState& form; // read and changed by the operations
    IFormView& view; // shows the fields the operations set
    IUserDialogs& dialogs;
    IProgressWindow& progress;
    IOperationLog& log;
    IWallClock& wallClock;
    std::function<void()> processEvents; // the pending-event pump; may be empty
};

// How a write operation ended, and the tag as it was read back.
struct WriteResult {
    enum class Outcome {
        NotRun,   // another operation was running, or a status was not chosen
        Declined, // a question was answered No
        Verified, // the read-back holds what was written
        Failed,   // reported as failed ("TAG Write Failed")
    };
    Outcome outcome = Outcome::NotRun;
    std::string readBack; // empty when nothing answered
};

class TagOperations {
public:
    explicit TagOperations(OperationServices services);

    // Where Write Tube Information asks which other tag holds the form's
    // letter and number (nullptr: it does not ask). Must outlive the
    // operations.
    void SetTubeNumberLookup(ITubeNumberLookup* lookup) { tubeNumbers_ = lookup; }

    void ReadTagInfo();  // "Read TAG Info"
    void ReadTubeInfo(); // "Read Tube Information"
    // A write operation, as its plan in kWritePlans describes it. Unasked
    // (`ask` false), it goes without its questions: for a caller that has
    // asked what it needs itself (a batch of new tubes).
    WriteResult RunWrite(WriteOp op, bool ask = true);
    // The whole tag, read for a caller that shows it itself: no event line,
    // no row, no box, no field set. Empty for no tag, or while another
    // operation runs.
    std::string ReadWholeTag();
    void SampStartNow();   // the "Now" button of the sample start
    void SampEndNow();     // the "Now" button of the sample end
    void SampleTimesNow(); // both at once, as the window first shows them
    // Resets the form's sample fields: references empty, mode "Pumped", the
    // four date and time pickers to now, both flow rates 0.
    void ClearSampleFields();
    // Sets the fields named in `fields` from `record` and has them shown.
    void SetFields(const TagRecord& record, TagFieldMask fields);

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

    // Confirm, make the texts, show the progress, write, read back, compare,
    // report, reset.
    WriteResult RunPlan(const OperationPlan& plan, bool ask);
    // Before the form's letter and number go onto a tag: false when another
    // tag in the logs holds them and the user does not want them written.
    // Logs that cannot be read never stop the write; the event log says so.
    bool TubeNumberFree();
    // The plan's own block texts: the form's fields encoded or cleared blocks.
    BlockTexts PlanTexts(const OperationPlan& plan);
    // The texts of a plan that reads first: the form's run blocks, with the
    // tag's own start flow rate and tube block (status patched in) kept.
    BlockTexts TextsKeepingTag(const OperationPlan& plan, const std::string& tag,
                               const WriteJob& job);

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
    // After a verified write: the form shows the tag as read back, as Read
    // TAG Info would (the TAG ID and every field the tag holds; the comment,
    // the boxes and the status choices stay as they are).
    void ShowReadBack(const std::string& reply);
    void SetNow(TagFieldMask fields);
    void SetTubeStatus(int index);

    OperationServices s_;
    ITubeNumberLookup* tubeNumbers_ = nullptr;
    bool busy_ = false;
};

} // namespace qx
