/*
 * TubeBatch tags tubes one per call. Next and Poll go through ReadAndTag, which reads the tag and
 * hands a reply to Tag. Tag refuses tags already written this batch, skips numbers held elsewhere,
 * asks before overwriting, then writes through the session. Shared state carries from call to
 * call: `next_` only advances on a verified write or a skip, `done_` remembers what each tag got,
 * and `seen_` keeps polling from retagging the tag on the unit.
 */
#include "quendrix/session/TubeBatch.h"

#include "quendrix/base/Text.h"
#include "quendrix/link/EComPort.h"

#include <utility>

namespace qx {

namespace {

// The highest tube number the tag's block holds (six hexadecimal digits).
constexpr std::int64_t kMaxTubeNumber = 0xFFFFFF;

// The tube fields a template gives every tag: all that the tube section
// holds but the TAG ID, which is the tag's own.
TagFieldMask TemplateFields() {
    // The mask is built bit by bit from the listed fields; TagId is left out and added only by
    // Tag.
    TagFieldMask fields = 0;
    for (TagField f :
         {TagField::TubeLetter, TagField::TubeNumber, TagField::TubeType, TagField::Adsorbent,
          TagField::TDMethod, TagField::TubeStatus, TagField::PackingDate, TagField::ThermalCycles,
          TagField::PressureRatio, TagField::RecollLetter, TagField::RecollNumber})
        fields |= FieldBit(f);
    return fields;
}

// "A 42": the tube a tag holds, as the user names it.
std::string TubeName(const std::string& letter, const std::string& number) {
    return TrimText(letter) + " " + TrimText(number);
}

// Whether the tag's tube blocks name a tube (a cleared tag's letter is
// empty and its number 0).
bool HoldsTube(const TagRecord& tag) {
    // "A" with "" is a tube, "" with "7" is a tube, and "" with " 0 " or "" with "" is not.
    return !tag.TubeLetter.empty() || (TrimText(tag.TubeNumber) != "0" && !tag.TubeNumber.empty());
}

BatchStep Step(BatchStep::Kind kind) {
    BatchStep step;
    step.kind = kind;
    return step;
}

} // namespace

const char* OutcomeText(BatchEntry::Outcome outcome) {
    switch (outcome) {
    case BatchEntry::Outcome::Written:
        return "Written";
    case BatchEntry::Outcome::Failed:
        return "Failed";
    case BatchEntry::Outcome::Refused:
        return "Refused";
    case BatchEntry::Outcome::Declined:
        return "Not overwritten";
    }
    // Reached only by a value outside the enum.
    return "";
}

TubeBatch::TubeBatch(TagSession& session, IUserDialogs& dialogs, const IWallClock& wallClock,
                     Clock& clock, ITubeNumberLookup* lookup, BatchSettings settings)
    : session_(session), dialogs_(dialogs), wallClock_(wallClock), clock_(clock), lookup_(lookup),
      settings_(std::move(settings)), next_(settings_.firstNumber) {}

// Each note goes both to the event log and to the step, so the caller can show it too.
void TubeBatch::Note(BatchStep& step, const std::string& outcome) {
    session_.AddEventLine(wallClock_.Now(), outcome);
    step.notes.push_back(outcome);
}

BatchEntry TubeBatch::Entry(const TagRecord& tube, const std::string& tagId,
                            BatchEntry::Outcome outcome, std::string reason) {
    BatchEntry entry;
    entry.letter = TrimText(tube.TubeLetter);
    entry.number = TrimText(tube.TubeNumber);
    entry.tagId = tagId;
    entry.outcome = outcome;
    entry.reason = std::move(reason);
    entry.at = wallClock_.Now();
    entries_.push_back(entry);
    return entry;
}

BatchStep TubeBatch::UnitFailed(const std::string& what) {
    BatchStep step;
    step.kind = BatchStep::Kind::UnitFailed;
    step.notes.push_back(what);
    // Clearing `seen_` means a later poll treats whatever tag is on the unit as new.
    seen_.clear();
    return step;
}

BatchStep TubeBatch::Next() {
    return ReadAndTag(false);
}

BatchStep TubeBatch::Poll() {
    return ReadAndTag(true);
}

BatchStep TubeBatch::ReadAndTag(bool polling) {
    // Completion is checked first, so a finished batch reports Complete even while the session is
    // busy.
    if (Complete())
        return Step(BatchStep::Kind::Complete);
    if (session_.Busy())
        return Step(BatchStep::Kind::Busy);
    if (polling) {
        const std::int64_t now = clock_.NowMs();
        // The first poll always reads. With the last read at 1000 ms, a poll at 1500 is NotDue,
        // and one at 1700 reads and becomes the new mark. Next never touches the mark.
        if (lastPollMs_ && now - *lastPollMs_ < kPollIntervalMs)
            return Step(BatchStep::Kind::NotDue);
        lastPollMs_ = now;
    }
    std::string reply;
    try {
        // Only the unit's own failure is turned into a step; other exceptions go to the caller.
        reply = session_.ReadWholeTag();
    } catch (const EComPort& e) {
        return UnitFailed(e.what());
    }
    if (reply.empty()) {
        // No tag clears `seen_`, so a tag put back on the unit is tagged again by polling.
        seen_.clear();
        return Step(BatchStep::Kind::NoTag);
    }
    if (polling) {
        TagRecord tag;
        DecodeTagBlocks(tag, reply, true, false, false);
        // Both sides are the untrimmed TagId, as Tag stores it in `seen_`.
        if (tag.TagId == seen_)
            return Step(BatchStep::Kind::SameTag);
    }
    return Tag(reply);
}

void TubeBatch::SkipHeldNumbers(const std::string& tagId, BatchStep& step) {
    if (lookup_ == nullptr)
        return;
    // The logs are read once per batch. An unreadable read is noted once, and no later tube is
    // checked.
    if (!logsRead_) {
        logsRead_ = lookup_->Read();
        if (!*logsRead_)
            Note(step, kTubeNumberNotCheckedEvent);
    }
    if (!*logsRead_)
        return;
    const std::string letter = TrimText(settings_.tube.TubeLetter);
    // Skipping stops once `next_` reaches kMaxTubeNumber.
    while (next_ < kMaxTubeNumber) {
        const std::string number = std::to_string(next_);
        const TubeHolder* other = nullptr;
        std::vector<TubeHolder> holders = lookup_->Holders(letter, number);
        for (const TubeHolder& holder : holders) {
            // A tag of this batch holds what the batch wrote, whatever the
            // logs read at its start say.
            const std::string id = TrimText(holder.tagId);
            // Holders that are this tag, or any tag written in this batch, do not count. If the
            // logs show 42 on tag X but X got 42 in this batch, 42 is still free.
            if (id != tagId && done_.count(id) == 0) {
                other = &holder;
                break;
            }
        }
        if (other == nullptr)
            return;
        Note(step, ": " + TubeName(letter, number) + " is already tag " + other->tagId +
                       ", last seen " + other->lastSeen + ": skipped");
        // The skipped number is used up, and the loop tries the next one.
        ++next_;
    }
}

BatchStep TubeBatch::Tag(const std::string& reply) {
    using Outcome = BatchEntry::Outcome;
    BatchStep step;
    step.kind = BatchStep::Kind::Tube;
    TagRecord tag;
    DecodeTagBlocks(tag, reply, true, false, false);
    const std::string tagId = TrimText(tag.TagId);
    // `seen_` is set before any outcome, so a refused or declined tag is also left alone by
    // polling until it leaves the unit.
    seen_ = tag.TagId;
    if (const auto done = done_.find(tagId); done != done_.end()) {
        // Named as the batch wrote it: the tag may have been changed since.
        TagRecord written;
        written.TubeLetter = settings_.tube.TubeLetter;
        written.TubeNumber = done->second;
        step.entry = Entry(written, tagId, Outcome::Refused,
                           "Already written in this batch as " +
                               TubeName(written.TubeLetter, written.TubeNumber));
        return step;
    }
    // Numbers are skipped before the question, so the question names the number that will actually
    // be written.
    SkipHeldNumbers(tagId, step);
    if (HoldsTube(tag) &&
        !dialogs_.Confirm("This TAG already holds tube " +
                          TubeName(tag.TubeLetter, tag.TubeNumber) + ". Overwrite it with " +
                          TubeName(settings_.tube.TubeLetter, std::to_string(next_)) + "?")) {
        // A declined tag uses up no number.
        step.entry = Entry(tag, tagId, Outcome::Declined,
                           "Holds " + TubeName(tag.TubeLetter, tag.TubeNumber));
        return step;
    }

    // The form becomes the tube to write, as the user would have typed it,
    // with the TAG ID of the tag just read for its row.
    FormState& form = session_.State();
    TagRecord tube = settings_.tube;
    tube.TubeNumber = std::to_string(next_);
    tube.TagId = tag.TagId;
    // Only these four list texts are copied from the template to the form, for the CSV row.
    for (TagField f :
         {TagField::TubeType, TagField::Adsorbent, TagField::TDMethod, TagField::TubeStatus})
        form.listText[static_cast<std::size_t>(f)] =
            settings_.listText[static_cast<std::size_t>(f)];
    // TagId is added to the template mask so the form shows the tag just read.
    session_.SetFields(tube, TemplateFields() | FieldBit(TagField::TagId));
    // The form's own clear-sample choice is kept and put back after the write, on the EComPort
    // path as well as after a normal return.
    const bool clearSampleBefore = form.clearSampleOnWrite;
    form.clearSampleOnWrite = settings_.clearSample;
    WriteResult result;
    try {
        result = session_.RunUnasked(WriteOp::WriteTube);
    } catch (const EComPort& e) {
        form.clearSampleOnWrite = clearSampleBefore;
        step.entry = Entry(tube, tagId, Outcome::Failed, e.what());
        step.kind = BatchStep::Kind::UnitFailed;
        step.notes.push_back(e.what());
        seen_.clear();
        return step;
    }
    form.clearSampleOnWrite = clearSampleBefore;
    switch (result.outcome) {
    case WriteResult::Outcome::Verified:
        // Only a verified write records the tag in `done_`, counts toward `count` and advances
        // `next_`.
        done_.emplace(tagId, tube.TubeNumber);
        step.entry = Entry(tube, tagId, Outcome::Written, {});
        ++written_;
        ++next_;
        break;
    case WriteResult::Outcome::Failed: {
        std::string reason = "The TAG does not hold what was written";
        if (result.readBack.empty())
            reason = "No TAG when reading back: taken away?";
        else if (GetTagBlock(result.readBack, 2) != GetTagBlock(reply, 2))
            reason = "Another TAG was read back";
        // The number is kept for the next try. Polling leaves this tag
        // alone until it is placed again; the key tries it again at once.
        step.entry = Entry(tube, tagId, Outcome::Failed, reason);
        break;
    }
    // A write that did not run or was declined yields no entry and is reported as Busy.
    case WriteResult::Outcome::NotRun:
    case WriteResult::Outcome::Declined:
        step.kind = BatchStep::Kind::Busy;
        break;
    }
    return step;
}

} // namespace qx
