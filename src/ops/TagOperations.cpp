#include "quendrix/ops/TagOperations.h"

#include <utility>

namespace qx {

namespace {

// Confirmation questions.
constexpr const char* kOverwriteTagQuestion =
    "This will overwrite the data currently on the TAG, Do you want to continue?";
constexpr const char* kEraseTubeQuestion =
    "This will erase all the tube data currently on the TAG, Do you want to continue?";
constexpr const char* kOverwriteSampleQuestion =
    "This will overwrite the sample data currently on the TAG, Do you want to continue?";
constexpr const char* kEraseSampleQuestion =
    "This will erase all the sample data currently on the TAG, Do you want to continue?";

// Message boxes.
constexpr const char* kReadFailedMessage = "TAG Read Failed";
constexpr const char* kWriteFailedMessage = "TAG Write Failed";
constexpr const char* kNoTagMessage = "Unable to detect TAG, please check and try again";
constexpr const char* kChooseStatusMessage =
    "Please choose the tube status to set, or untick \"Set tube status to:\".";

// Progress texts.
constexpr const char* kWritingTube = "Writing Tube Information";
constexpr const char* kClearingTube = "Clearing Tube Information";
constexpr const char* kWritingSample = "Writing Sample Information";
constexpr const char* kClearingSample = "Clearing Sample Information";

// The sample part was written or cleared, but the tube status meant to go
// with it did not reach the tag.
constexpr const char* kStatusNotWritten = ": Tube status not written to TAG";

// The unit's wait for "ack" to the read-all command.
constexpr unsigned kReadTagAckWaitMs = 500;
constexpr unsigned kReadBackAckWaitMs = 200;

// The pauses around the reset between writing and reading back: the unit
// needs them to settle after a write and after the reset.
constexpr int kSettleAfterWriteMs = 150;
constexpr int kSettleAfterTubeWriteMs = 150;
constexpr int kSettleAfterClearMs = 100;
constexpr int kSettleAfterSampleWriteMs = 200;

// Block 12 holds the start flow rate in positions 1-4, the end flow rate in 5-8.
constexpr std::size_t kFlowRateDigits = 4;

using Texts = std::array<std::string, kTagBlockCount>;

Texts ClearedBlocks() {
    Texts texts;
    texts.fill(kClearedBlock);
    return texts;
}

bool BlocksMatch(const std::string& reply, const std::vector<int>& blocks, const Texts& expected) {
    if (reply.empty())
        return false;
    for (int b : blocks)
        if (GetTagBlock(reply, b) != expected[static_cast<std::size_t>(b)])
            return false;
    return true;
}

// Hides the progress window when it leaves scope unless hidden before, so an
// error in the middle of the writes does not leave it standing.
class ProgressShown {
public:
    explicit ProgressShown(IProgressWindow& window) : window_(window) { window_.ShowProgress(); }
    ~ProgressShown() { Hide(); }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;

    void Hide() {
        if (shown_)
            window_.HideProgress();
        shown_ = false;
    }

private:
    IProgressWindow& window_;
    bool shown_ = true;
};

class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
    ~BusyScope() {
        if (entered_)
            busy_ = false;
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // False when another operation was already running.
    explicit operator bool() const { return entered_; }

private:
    bool& busy_;
    bool entered_;
};

} // namespace

TagOperations::TagOperations(OperationServices services) : s_(std::move(services)) {}

bool TagOperations::WriteOne(int block, const std::string& text) {
    if (s_.processEvents)
        s_.processEvents();
    return s_.link.WriteBlock(block, text);
}

bool TagOperations::WriteRun(const std::vector<int>& blocks, const BlockTexts& texts,
                             const std::string& progressText) {
    for (int b : blocks) {
        s_.progress.SetProgressText(progressText);
        if (!WriteOne(b, texts[static_cast<std::size_t>(b)]))
            return false;
    }
    return true;
}

std::string TagOperations::ReadBack(int secondPauseMs) {
    s_.clock.SleepMs(kSettleAfterWriteMs);
    s_.link.ResetUnit();
    s_.clock.SleepMs(secondPauseMs);
    return s_.link.ReadAllBlocks(kReadBackAckWaitMs);
}

bool TagOperations::StatusChosen(bool statusBoxTicked, int statusIndex) {
    if (!statusBoxTicked)
        return true;
    if (statusIndex < 0) {
        s_.dialogs.ShowMessage(kChooseStatusMessage);
        return false;
    }
    // An index that cannot be stored fails now, before anything is written.
    PatchTubeStatus(kClearedBlock, statusIndex);
    return true;
}

void TagOperations::SetNow(TagField date, TagField time) {
    TagRecord r;
    r.SampStartDate = r.SampStartTime = r.SampEndDate = r.SampEndTime = s_.wallClock.Now();
    s_.form.SetFields(r, FieldBit(date) | FieldBit(time));
}

void TagOperations::SetTubeStatus(int index) {
    TagRecord r;
    r.TubeStatus = index;
    s_.form.SetFields(r, FieldBit(TagField::TubeStatus));
}

void TagOperations::ReadTagInfo() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    const std::string reply = s_.link.ReadAllBlocks(kReadTagAckWaitMs);
    if (reply.empty()) {
        s_.log.AddEventLine(": TAG Read Failed");
        s_.link.ResetUnit();
        s_.dialogs.ShowMessage(kReadFailedMessage);
        return;
    }
    s_.log.AddEventLine(": TAG Read OK");
    TagRecord record = s_.form.Fields();
    const TagFieldMask set = DecodeTagBlocks(record, reply, true, true, true);
    s_.form.SetFields(record, set);
    s_.log.LogOperation(true, "Read TAG");
}

void TagOperations::ReadTubeInfo() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    const std::string reply = s_.link.ReadAllBlocks(kReadBackAckWaitMs);
    if (reply.empty()) {
        s_.dialogs.ShowMessage(kReadFailedMessage);
        s_.log.AddEventLine(": TAG read failed");
        return;
    }
    TagRecord record = s_.form.Fields();
    const TagFieldMask set = DecodeTagBlocks(record, reply, true, false, false);
    s_.form.SetFields(record, set);
    s_.log.AddEventLine(": TAG read ok");
    s_.log.LogOperation(true, "Read Tube Info");
}

void TagOperations::WriteTubeInfo() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    if (!s_.dialogs.Confirm(kOverwriteTagQuestion))
        return;
    const BlockTexts texts = EncodeTagBlocks(s_.form.Fields(), Blocks({0, 1, 2, 3, 4, 5, 6, 13}));
    const bool clearSample = s_.form.ClearSampleOnWrite();
    {
        ProgressShown progress(s_.progress);
        // Block 13 goes only after a complete tube run; the read-back judges it.
        if (WriteRun(kWriteTubeBlocks, texts, kWritingTube))
            WriteOne(13, texts[13]);
        // Clearing the sample part is a run of its own, made even when the
        // tube run stopped early.
        if (clearSample)
            WriteRun(kClearSampleBlocks, ClearedBlocks(), kClearingSample);
        progress.Hide();
    }
    const std::string reply = ReadBack(kSettleAfterTubeWriteMs);
    BlockTexts expected = texts;
    std::vector<int> compared = kWriteTubeCompared;
    if (clearSample) {
        for (int b : kClearSampleBlocks)
            expected[static_cast<std::size_t>(b)] = kClearedBlock;
        compared.insert(compared.end(), kClearSampleBlocks.begin(), kClearSampleBlocks.end());
    }
    if (BlocksMatch(reply, compared, expected)) {
        s_.log.AddEventLine(": Tube Information written successfully");
        s_.log.LogOperation(false, "Write Tube Info");
    } else {
        s_.dialogs.ShowMessage(kWriteFailedMessage);
        s_.log.AddEventLine(": TAG write failed");
    }
    s_.link.ResetUnit();
}

void TagOperations::ClearTubeInfo() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    if (!s_.dialogs.Confirm(kEraseTubeQuestion))
        return;
    const BlockTexts zeros = ClearedBlocks();
    {
        ProgressShown progress(s_.progress);
        if (WriteRun(kClearTubeBlocks, zeros, kClearingTube))
            WriteOne(13, zeros[13]);
        progress.Hide();
    }
    const std::string reply = ReadBack(kSettleAfterClearMs);
    if (BlocksMatch(reply, kClearTubeCompared, zeros)) {
        s_.log.AddEventLine(": Tube Information cleared successfully");
    } else {
        s_.dialogs.ShowMessage(kWriteFailedMessage);
        s_.log.AddEventLine(": TAG write failed");
    }
    s_.link.ResetUnit();
    ClearSampleFields();
}

void TagOperations::StartSample() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    if (!s_.dialogs.Confirm(kOverwriteSampleQuestion))
        return;
    if (s_.form.UseCurrentTimeStart())
        SetNow(TagField::SampStartDate, TagField::SampStartTime);
    const BlockTexts texts = EncodeTagBlocks(s_.form.Fields(), Blocks({7, 8, 9, 10, 12}));
    {
        ProgressShown progress(s_.progress);
        // Block 12 goes only after the others; the read-back judges it.
        if (WriteRun(kStartSampleBlocks, texts, kWritingSample))
            WriteOne(12, texts[12]);
        progress.Hide();
    }
    const std::string reply = ReadBack(kSettleAfterSampleWriteMs);
    if (BlocksMatch(reply, kStartSampleCompared, texts)) {
        s_.log.AddEventLine(": Sample start Information written successfully");
        s_.log.LogOperation(false, "Write Sample Start");
    } else {
        s_.dialogs.ShowMessage(kWriteFailedMessage);
        s_.log.AddEventLine(": TAG write failed");
    }
    s_.link.ResetUnit();
}

void TagOperations::EndSample() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    // The status box and choice are taken once, so the status checked here
    // is the one written and shown.
    const bool setStatus = s_.form.SetStatusOnEnd();
    const int status = s_.form.EndStatusIndex();
    if (!StatusChosen(setStatus, status))
        return;
    if (!s_.dialogs.Confirm(kOverwriteSampleQuestion))
        return;

    // The tag's own start flow rate and tube block are kept, so they must be
    // read whole first: a reply cut short before block 12 counts as no tag.
    const std::string before = s_.link.ReadAllBlocks(kReadBackAckWaitMs);
    const std::string block12AsRead = GetTagBlock(before, 12);
    if (block12AsRead.size() != 8) {
        s_.dialogs.ShowMessage(kNoTagMessage);
        return;
    }
    if (s_.form.UseCurrentTimeEnd())
        SetNow(TagField::SampEndDate, TagField::SampEndTime);

    const TagRecord record = s_.form.Fields();
    // Every conversion error comes as for a full encoding; the range check
    // covers only what goes to the tag, and the form's start flow rate does not.
    EncodeTagBlocks(record, Blocks({11}));
    TagRecord endOnly = record;
    endOnly.StartFlowRate = "0";
    BlockTexts texts = EncodeTagBlocks(endOnly, Blocks({11, 12}));
    texts[12] = block12AsRead.substr(0, kFlowRateDigits) + texts[12].substr(kFlowRateDigits);
    const std::string statusBlock =
        setStatus ? PatchTubeStatus(GetTagBlock(before, 4), status) : std::string();
    {
        ProgressShown progress(s_.progress);
        if (WriteRun(kEndSampleBlocks, texts, kWritingSample) && setStatus)
            WriteOne(4, statusBlock);
        progress.Hide();
    }
    const std::string reply = ReadBack(kSettleAfterSampleWriteMs);
    if (BlocksMatch(reply, kEndSampleCompared, texts)) {
        s_.log.AddEventLine(": Sample end Information written successfully");
        s_.log.LogOperation(false, "Write Sample End");
        // The sample end is on the tag either way; the status is judged by
        // the read-back on its own, and the form shows it only when it took.
        if (setStatus) {
            if (GetTagBlock(reply, 4) == statusBlock)
                SetTubeStatus(status);
            else
                s_.log.AddEventLine(kStatusNotWritten);
        }
    } else {
        s_.dialogs.ShowMessage(kWriteFailedMessage);
        s_.log.AddEventLine(": TAG write failed");
    }
    s_.link.ResetUnit();
}

void TagOperations::ClearSampleInfo() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    const bool setStatus = s_.form.SetStatusOnClear();
    const int status = s_.form.ClearStatusIndex();
    if (!StatusChosen(setStatus, status))
        return;
    if (!s_.dialogs.Confirm(kEraseSampleQuestion))
        return;

    const BlockTexts zeros = ClearedBlocks();
    {
        ProgressShown progress(s_.progress);
        WriteRun(kClearSampleBlocks, zeros, kClearingSample);
        progress.Hide();
    }
    const std::string reply = ReadBack(kSettleAfterClearMs);
    if (BlocksMatch(reply, kClearSampleBlocks, zeros)) {
        s_.log.AddEventLine(": Sample Information cleared successfully");
        if (setStatus) {
            // A verified clear holds blocks 7 to 12, so block 4 is whole too.
            // Written after the read-back, the status is judged by the unit's
            // acknowledgement, and the form shows it only when it came.
            if (WriteOne(4, PatchTubeStatus(GetTagBlock(reply, 4), status)))
                SetTubeStatus(status);
            else
                s_.log.AddEventLine(kStatusNotWritten);
        }
    } else {
        s_.dialogs.ShowMessage(kWriteFailedMessage);
        s_.log.AddEventLine(": TAG write failed");
    }
    s_.link.ResetUnit();
    ClearSampleFields();
}

void TagOperations::SampStartNow() {
    BusyScope busy(busy_);
    if (busy)
        SetNow(TagField::SampStartDate, TagField::SampStartTime);
}

void TagOperations::SampEndNow() {
    BusyScope busy(busy_);
    if (busy)
        SetNow(TagField::SampEndDate, TagField::SampEndTime);
}

void TagOperations::ClearSampleFields() {
    TagRecord r;
    r.SampleRef.clear();
    r.PumpRef.clear();
    r.SampMode = 0;
    r.SampStartDate = r.SampStartTime = r.SampEndDate = r.SampEndTime = s_.wallClock.Now();
    r.StartFlowRate = "0";
    r.EndFlowRate = "0";
    TagFieldMask fields = 0;
    for (TagField f : {TagField::SampleRef, TagField::PumpRef, TagField::SampMode,
                       TagField::SampStartDate, TagField::SampStartTime, TagField::SampEndDate,
                       TagField::SampEndTime, TagField::StartFlowRate, TagField::EndFlowRate})
        fields |= FieldBit(f);
    s_.form.SetFields(r, fields);
}

} // namespace qx
