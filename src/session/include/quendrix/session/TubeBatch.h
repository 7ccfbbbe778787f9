// A box of new tubes tagged one after another: a template of the tube
// fields, a letter, the next number and optionally how many. Each tube is a
// read of the tag and then Write Tube Information, unasked, through the
// session: the same blocks, verification, event line and CSV row as a
// single write, the form showing the tube written.
//
// Per tube: a tag already written in this batch is refused and the number
// is not used up; a tag that holds a letter and number is not overwritten
// without a question naming it; a number that the logs show on another tag
// (ITubeNumberLookup, read once per batch) is skipped, and the event log
// says so; a failure (the tag taken away, the unit gone, a read-back that
// differs) marks the tube failed with the reason and keeps the number.
//
// Hands free: Poll reads the unit at most every kPollIntervalMs (nothing
// else is sent while no new tag is there) and tags a tag as soon as a new
// one appears; a tag stays "seen" until a read finds no tag or another one,
// so it is never tagged twice by polling. The caller stops polling (stops
// calling Poll) when the step says the unit failed.
//
// Headless and single-threaded like the session; errors other than the
// unit's (EComPort) go through to the caller, as the operations' do.
#pragma once

#include "quendrix/link/Clock.h"
#include "quendrix/log/TubeNumberLookup.h"
#include "quendrix/ops/OperationInterfaces.h"
#include "quendrix/session/TagSession.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct BatchSettings {
    // The template: the tube fields as they go onto every tag (type,
    // adsorbent, packing date, thermal cycles, TD method, pressure ratio,
    // status, the re-collected letter and number) and the tube letter. The
    // number is the batch's.
    TagRecord tube;
    // The text each list of the template shows (FormState::listText), for
    // the CSV row.
    std::array<std::string, static_cast<std::size_t>(TagField::Count)> listText{};
    bool clearSample = false; // "Clear Sample Info on Write?"
    std::int64_t firstNumber = 1;
    std::optional<int> count; // how many tubes; none for no end
};

// One tube done (or refused) in the list.
struct BatchEntry {
    enum class Outcome { Written, Failed, Refused, Declined };
    std::string letter;
    std::string number;
    std::string tagId;
    Outcome outcome = Outcome::Written;
    std::string reason; // why it failed, was refused or declined; empty when written
    CivilDateTime at;
};

// "Written", "Failed", "Refused", "Not overwritten".
const char* OutcomeText(BatchEntry::Outcome outcome);

struct BatchStep {
    enum class Kind {
        Tube,     // `entry` says how the tube went
        NoTag,    // no tag on the unit
        SameTag,  // polling: the tag seen before is still there
        NotDue,   // polling: too soon after the last read; nothing sent
        Busy,     // another operation runs: nothing done
        Complete, // `count` tubes are written
        UnitFailed,
    };
    Kind kind = Kind::NoTag;
    std::optional<BatchEntry> entry;
    // What was said in the event log on the way (numbers skipped, logs
    // unreadable), and the unit's failure.
    std::vector<std::string> notes;
};

class TubeBatch {
public:
    static constexpr int kPollIntervalMs = 700;

    // `lookup` may be null (no check). All must outlive the batch.
    TubeBatch(TagSession& session, IUserDialogs& dialogs, const IWallClock& wallClock, Clock& clock,
              ITubeNumberLookup* lookup, BatchSettings settings);

    // The one key: reads the tag and tags it.
    BatchStep Next();
    // Hands free: one read when due, and a new tag is tagged.
    BatchStep Poll();

    const std::vector<BatchEntry>& Entries() const { return entries_; }
    std::int64_t NextNumber() const { return next_; }
    int Written() const { return written_; }
    bool Complete() const { return settings_.count && written_ >= *settings_.count; }

private:
    // Reads the tag (when polling: when due, and only a tag not seen at the
    // last read goes on) and tags it.
    BatchStep ReadAndTag(bool polling);
    BatchStep Tag(const std::string& reply);
    // Moves the next number past those another tag holds in the logs.
    void SkipHeldNumbers(const std::string& tagId, BatchStep& step);
    void Note(BatchStep& step, const std::string& outcome);
    BatchStep UnitFailed(const std::string& what);
    // Adds the tube `tube` names to the list.
    BatchEntry Entry(const TagRecord& tube, const std::string& tagId, BatchEntry::Outcome outcome,
                     std::string reason);

    TagSession& session_;
    IUserDialogs& dialogs_;
    const IWallClock& wallClock_;
    Clock& clock_;
    ITubeNumberLookup* lookup_;
    BatchSettings settings_;
    std::int64_t next_;
    int written_ = 0;
    std::vector<BatchEntry> entries_;
    std::map<std::string, std::string> done_; // TAG ID -> the number written in this batch
    std::optional<bool> logsRead_;            // once per batch
    std::optional<std::int64_t> lastPollMs_;
    std::string seen_; // the tag on the unit at the last read; empty for none
};

} // namespace qx
