#include "quendrix/ops/TagOperations.h"

#include "quendrix/base/Text.h"

#include <utility>

namespace qx {

namespace {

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
    return s_.unit.WriteBlock(block, text);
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

std::string TagOperations::ReadBack(const OperationPlan& plan) {
    s_.clock.SleepMs(plan.settleAfterWriteMs);
    s_.unit.ResetUnit();
    s_.clock.SleepMs(plan.settleAfterResetMs);
    return s_.unit.ReadAllBlocks(kReadBackAckWaitMs);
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

void TagOperations::SetFields(const TagRecord& record, TagFieldMask fields) {
    CopyTagFields(s_.form.record, record, fields);
    // What the program sets is stored: a text the code page could not hold
    // is gone from those fields.
    for (const TagFieldInfo& f : kTagFields)
        if (fields & FieldBit(f.id))
            s_.form.unstorable[static_cast<std::size_t>(f.id)].clear();
    s_.view.ShowFields(fields);
}

void TagOperations::SetNow(TagFieldMask fields) {
    TagRecord r;
    r.SampStartDate = r.SampStartTime = r.SampEndDate = r.SampEndTime = s_.wallClock.Now();
    SetFields(r, fields);
}

void TagOperations::SetTubeStatus(int index) {
    TagRecord r;
    r.TubeStatus = index;
    SetFields(r, FieldBit(TagField::TubeStatus));
}

void TagOperations::ShowReadBack(const std::string& reply) {
    // A verified read-back holds every compared block whole; a section of
    // which a block is cut off stays as the form shows it rather than read
    // as blank.
    const bool whole = reply.size() >= static_cast<std::size_t>(kReadAllLength);
    const bool sample = GetTagBlock(reply, kFlowRateBlock).size() == 8;
    TagRecord record = s_.form.record;
    const TagFieldMask set = DecodeTagBlocks(record, reply, whole, sample, sample);
    SetFields(record, set);
}

void TagOperations::ReadTagInfo() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    const std::string reply = s_.unit.ReadAllBlocks(kReadTagAckWaitMs);
    // One reading of the clock for the operation's event line and CSV row.
    const CivilDateTime at = s_.wallClock.Now();
    if (reply.empty()) {
        s_.log.AddEventLine(at, kReadTagFailedEvent);
        s_.unit.ResetUnit();
        s_.dialogs.ShowMessage(kReadFailedMessage);
        return;
    }
    s_.log.AddEventLine(at, kReadTagOkEvent);
    TagRecord record = s_.form.record;
    const TagFieldMask set = DecodeTagBlocks(record, reply, true, true, true);
    SetFields(record, set);
    s_.log.LogOperation(at, true, kCsvReadTag);
}

void TagOperations::ReadTubeInfo() {
    BusyScope busy(busy_);
    if (!busy)
        return;
    const std::string reply = s_.unit.ReadAllBlocks(kReadBackAckWaitMs);
    const CivilDateTime at = s_.wallClock.Now();
    if (reply.empty()) {
        s_.dialogs.ShowMessage(kReadFailedMessage);
        s_.log.AddEventLine(at, kReadTubeFailedEvent);
        return;
    }
    TagRecord record = s_.form.record;
    const TagFieldMask set = DecodeTagBlocks(record, reply, true, false, false);
    SetFields(record, set);
    s_.log.AddEventLine(at, kReadTubeOkEvent);
    s_.log.LogOperation(at, true, kCsvReadTube);
}

TagOperations::BlockTexts TagOperations::PlanTexts(const OperationPlan& plan) {
    if (plan.source == BlockSource::Cleared)
        return ClearedBlocks();
    return EncodeTagBlocks(s_.form.record, FormBlocks(plan));
}

std::string TagOperations::ReadWholeTag() {
    BusyScope busy(busy_);
    if (!busy)
        return {};
    return s_.unit.ReadAllBlocks(kReadBackAckWaitMs);
}

bool TagOperations::TubeNumberFree() {
    const TagRecord& form = s_.form.record;
    if (!tubeNumbers_->Read()) {
        s_.log.AddEventLine(s_.wallClock.Now(), kTubeNumberNotCheckedEvent);
        return true;
    }
    // The tag last read is the one about to be written: it may hold its own
    // number already.
    const std::string ownTag = TrimText(form.TagId);
    for (const TubeHolder& holder : tubeNumbers_->Holders(form.TubeLetter, form.TubeNumber))
        if (TrimText(holder.tagId) != ownTag)
            return s_.dialogs.Confirm(TubeNumberHeldQuestion(TrimText(form.TubeLetter),
                                                             TrimText(form.TubeNumber),
                                                             holder.tagId, holder.lastSeen));
    return true;
}

WriteResult TagOperations::RunPlan(const OperationPlan& plan, bool ask) {
    using Outcome = WriteResult::Outcome;
    BusyScope busy(busy_);
    if (!busy)
        return {};
    // Before anything is asked or written: a text the code page cannot hold
    // would reach the tag or the log as other characters. Only what this
    // operation stores counts.
    RefuseUnstorableText(s_.form, TextsStoredBy(plan));
    // Nor is a text whose bytes do not fit its field written cut short: it
    // is refused as the encoder would refuse it, but before the question.
    if (const auto tooLong = TextTooLong(s_.form.record, FormBlocks(plan)))
        throw ETagRange(TextWidthMessage(*tooLong));
    WriteJob job;
    if (plan.status != StatusWrite::None) {
        job.setStatus = s_.form.*plan.statusOption;
        job.status = s_.form.*plan.statusChoice;
        if (!StatusChosen(job.setStatus, job.status))
            return {};
    }
    // Another tag with this letter and number is said first: it is what
    // the user would want to know before deciding to overwrite.
    if (ask && plan.checksTubeNumber && tubeNumbers_ && !TubeNumberFree())
        return {.outcome = Outcome::Declined, .readBack = {}};
    if (ask && !s_.dialogs.Confirm(plan.question))
        return {.outcome = Outcome::Declined, .readBack = {}};
    std::string tag;
    if (plan.readsFirst) {
        // The tag's own start flow rate and tube block are kept, so they
        // must be read whole first: a reply cut short before the flow-rate
        // block counts as no tag.
        tag = s_.unit.ReadAllBlocks(kReadBackAckWaitMs);
        if (GetTagBlock(tag, kFlowRateBlock).size() != 8) {
            s_.dialogs.ShowMessage(kNoTagMessage);
            return {.outcome = Outcome::Failed, .readBack = {}};
        }
    }
    if (plan.nowOption && s_.form.*plan.nowOption)
        SetNow(plan.nowFields);
    job.texts = plan.readsFirst ? TextsKeepingTag(plan, tag, job) : PlanTexts(plan);
    if (plan.status == StatusWrite::Trailing)
        job.writeTrailing = job.setStatus;
    if (plan.sampleClearOption)
        job.clearSample = s_.form.*plan.sampleClearOption;
    {
        ProgressShown progress(s_.progress);
        // The trailing block goes only after a complete run; the read-back
        // judges it.
        if (WriteRun(plan.run, job.texts, plan.progressText) && plan.trailing >= 0 &&
            job.writeTrailing)
            WriteOne(plan.trailing, job.texts[static_cast<std::size_t>(plan.trailing)]);
        if (job.clearSample)
            WriteRun(kClearSamplePlan.run, ClearedBlocks(), kClearSamplePlan.progressText);
        progress.Hide();
    }
    const std::string reply = ReadBack(plan);
    // One reading of the clock for every event line and the CSV row.
    const CivilDateTime at = s_.wallClock.Now();
    BlockTexts expected = job.texts;
    std::vector<int> compared = plan.compared;
    if (job.clearSample) {
        for (int b : kClearSamplePlan.run)
            expected[static_cast<std::size_t>(b)] = kClearedBlock;
        compared.insert(compared.end(), kClearSamplePlan.run.begin(), kClearSamplePlan.run.end());
    }
    const bool verified = BlocksMatch(reply, compared, expected);
    if (verified) {
        s_.log.AddEventLine(at, plan.successEvent);
        // The tag as read back, not the form, is what the row records: the
        // tube on the unit may not be the one last read, and what the plan
        // keeps of the tag (End Sample's start flow rate) is the tag's own.
        ShowReadBack(reply);
        if (plan.csvOperation)
            s_.log.LogOperation(at, false, plan.csvOperation);
        if (job.setStatus && plan.status == StatusWrite::Trailing) {
            // The operation's own blocks are on the tag either way; the
            // status is judged by the read-back on its own, which the form
            // and the row show, whether it took or not.
            const std::string& statusBlock = job.texts[static_cast<std::size_t>(kTubeStatusBlock)];
            if (GetTagBlock(reply, kTubeStatusBlock) != statusBlock)
                s_.log.AddEventLine(at, kStatusNotWrittenEvent);
        } else if (job.setStatus && plan.status == StatusWrite::AfterReadBack) {
            // A verified read-back holds the blocks up to the last compared,
            // so block 4 is whole too. Written after the read-back, the
            // status is judged by the unit's acknowledgement, and the form
            // shows it only when it came.
            if (WriteOne(kTubeStatusBlock,
                         PatchTubeStatus(GetTagBlock(reply, kTubeStatusBlock), job.status)))
                SetTubeStatus(job.status);
            else
                s_.log.AddEventLine(at, kStatusNotWrittenEvent);
        }
    } else {
        s_.dialogs.ShowMessage(plan.failureMessage);
        s_.log.AddEventLine(at, plan.failureEvent);
    }
    s_.unit.ResetUnit();
    if (plan.clearsSampleFields)
        ClearSampleFields();
    return {.outcome = verified ? Outcome::Verified : Outcome::Failed, .readBack = reply};
}

TagOperations::BlockTexts TagOperations::TextsKeepingTag(const OperationPlan& plan,
                                                         const std::string& tag,
                                                         const WriteJob& job) {
    const BlockMask run = FormBlocks(plan);
    const TagRecord& record = s_.form.record;
    // Every conversion error comes as for a full encoding; the range check
    // covers only what goes to the tag, and the form's start flow rate does not.
    EncodeTagBlocks(record, static_cast<BlockMask>(run & ~BlockBit(kFlowRateBlock)));
    TagRecord withoutStart = record;
    withoutStart.StartFlowRate = "0";
    BlockTexts texts = EncodeTagBlocks(withoutStart, run);
    std::string& flowRates = texts[static_cast<std::size_t>(kFlowRateBlock)];
    flowRates = GetTagBlock(tag, kFlowRateBlock).substr(0, kFlowRateDigits) +
                flowRates.substr(kFlowRateDigits);
    if (job.setStatus)
        texts[static_cast<std::size_t>(kTubeStatusBlock)] =
            PatchTubeStatus(GetTagBlock(tag, kTubeStatusBlock), job.status);
    return texts;
}

WriteResult TagOperations::RunWrite(WriteOp op, bool ask) {
    return RunPlan(PlanOf(op), ask);
}

void TagOperations::SampStartNow() {
    BusyScope busy(busy_);
    if (busy)
        SetNow(FieldBit(TagField::SampStartDate) | FieldBit(TagField::SampStartTime));
}

void TagOperations::SampEndNow() {
    BusyScope busy(busy_);
    if (busy)
        SetNow(FieldBit(TagField::SampEndDate) | FieldBit(TagField::SampEndTime));
}

void TagOperations::SampleTimesNow() {
    BusyScope busy(busy_);
    if (busy)
        SetNow(FieldBit(TagField::SampStartDate) | FieldBit(TagField::SampStartTime) |
               FieldBit(TagField::SampEndDate) | FieldBit(TagField::SampEndTime));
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
    SetFields(r, fields);
}

} // namespace qx
