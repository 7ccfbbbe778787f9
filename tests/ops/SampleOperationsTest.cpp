// Start Sample, End Sample, Clear TAG Info and the "Now" buttons against the
// fake unit.
#include "support/OpsRig.h"

#include <functional>
#include <gtest/gtest.h>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;

// Journal entries start with the kind of call they record, such as "confirm", "message", "set",
// "text", "tx" or "sleep", so each expected run is compared as one ordered list of these strings.
constexpr const char* kOverwriteSample =
    "confirm This will overwrite the sample data currently on the TAG, Do you want to continue?";
// Clear TAG Info asks this instead of kOverwriteSample; a No answer leaves it as the only journal
// entry.
constexpr const char* kEraseSample =
    "confirm This will erase all the sample data currently on the TAG, Do you want to continue?";
// End Sample shows this right after its first ":r13" read when that read is unanswered,
// unacknowledged, too short or all blanks, and then writes nothing.
constexpr const char* kNoTag = "message Unable to detect TAG, please check and try again";
// Logged with no confirmation before it when a status box is ticked but the chosen status is -1,
// so the status choice is checked before the question is asked.
constexpr const char* kChooseStatus =
    "message Please choose the tube status to set, or untick \"Set tube status to:\".";
// The journal's record of the nine sample fields being reset on the form. It closes every Clear
// TAG Info run that gets past its checks, failed ones included, and stands in for the read-back
// display when a Start Sample read-back stops after block 12.
const std::string kSampleFieldsSet =
    "set SampleRef SampMode PumpRef SampStartDate SampStartTime SampEndDate SampEndTime "
    "StartFlowRate EndFlowRate";
// Progress text logged before a block's "pump" entry. Start Sample logs it for blocks 7 to 10 but
// not before block 12, while a clear logs kClearing before each of its six blocks.
const std::string kWriting = "text Writing Sample Information";
const std::string kClearing = "text Clearing Sample Information";

// The read-back of a cleared sample shows every field but the sample times,
// which a cleared block 10 or 11 leaves as they were.
std::string ClearedSampleShown() {
    return ReadBackShown(FieldBit(TagField::SampStartDate) | FieldBit(TagField::SampStartTime) |
                         FieldBit(TagField::SampEndDate) | FieldBit(TagField::SampEndTime));
}

// The last three journal entries of a run whose writes or read-back fail: the message box, the
// event line, and the ":x" that still ends the session.
Entries Failed() {
    return {"message TAG Write Failed", "event : TAG write failed", "tx :x\\n"};
}

// Returns the last n journal entries, or all of them when there are fewer. The min keeps the start
// iterator from going before begin, so Tail(rig, 4) on a three-entry journal yields those three.
Entries Tail(const OpsRig& rig, std::size_t n) {
    const auto& e = rig.journal.entries;
    return Entries(e.end() - static_cast<std::ptrdiff_t>(std::min(n, e.size())), e.end());
}

// Runs `op` and expects it to raise `error`.
void ExpectError(const std::function<void()>& op, const std::string& error) {
    // Only exceptions derived from std::exception are caught; anything else leaves the test. A run
    // that returns normally is recorded as a non-fatal failure and the test goes on.
    try {
        op();
        ADD_FAILURE() << "no error, expected: " << error;
    } catch (const std::exception& e) {
        // The expected side is a std::string, so what() is compared by text rather than by
        // pointer, and the message must match exactly.
        EXPECT_EQ(e.what(), error);
    }
}

// ---------------------------------------------------------------- Start Sample

TEST(StartSample, WritesBlocks7To10Then12ThenVerifiesThemAll) {
    OpsRig rig;
    // With the defaults the question is answered Yes. The blocks then go out as 7, 8, 9, 10, 12
    // with block 11 skipped, and the read-back comes only after "sleep 150", ":x" and "sleep 200".
    rig.ops.Run(WriteOp::StartSample);

    // clang-format off
    EXPECT_EQ(rig.journal.entries,
              (Entries{kOverwriteSample,
                       "show",
                       kWriting, "pump", "tx :wn0720202020\\n",
                       kWriting, "pump", "tx :wn0841423132\\n",
                       kWriting, "pump", "tx :wn0901205037\\n",
                       kWriting, "pump", "tx :wn10266B60BD\\n",
                       "pump", "tx :wn120078006E\\n",
                       "hide",
                       "sleep 150", "tx :x\\n", "sleep 200",
                       "tx :r13\\n",
                       "event : Sample start Information written successfully",
                       ReadBackShown(),
                       "csv write Write Sample Start",
                       "tx :x\\n"}));
    // clang-format on
    EXPECT_EQ(rig.unit.blocks[11], "266B2000") << "the end time is left alone";
    EXPECT_EQ(rig.unit.blocks[12], "0078006E") << "both flow rates come from the form";
}

TEST(StartSample, UseCurrentTimeSetsThePickersBeforeEncoding) {
    OpsRig rig;
    rig.form.useCurrentTimeStart = true;
    rig.unit.tagPresent = false; // the pickers keep the moment even when the write fails
    rig.ops.Run(WriteOp::StartSample);

    // The pickers are set once, right after the question and before the "show", so the moment is
    // fixed before anything is encoded or sent.
    EXPECT_EQ(rig.journal.entries.at(1), "set SampStartDate SampStartTime");
    // Block 7 goes out with the same text as in the unticked run, so the clock's moment does not
    // reach it.
    EXPECT_EQ(rig.port.Writes().at(0).text, ":wn0720202020\n");
    EXPECT_EQ(rig.form.record.SampStartDate, rig.wallClock.now);
    EXPECT_EQ(rig.form.record.SampStartTime, rig.wallClock.now);
    // Even with no tag the run ends in the usual failure tail, while the form keeps the clock's
    // moment.
    EXPECT_EQ(Tail(rig, 3), Failed());

    // A second rig with a tag present shows the moment landing in block 10, which the unticked run
    // writes as "266B60BD".
    OpsRig ticked;
    ticked.form.useCurrentTimeStart = true;
    ticked.ops.Run(WriteOp::StartSample);
    EXPECT_EQ(ticked.unit.blocks[10], "266C5710") << "6 December 2026 12:22:56";
}

TEST(StartSample, FailuresAreJudgedOnBlocks7To10And12) {
    const struct {
        const char* name;
        std::function<void(OpsRig&)> setup;
        // Every block write the port saw, in order, so three entries for one block are the first
        // try and two retries before the run gives up.
        std::vector<int> sent;
        // True when the run ends with the success event, the read-back display and the csv row;
        // false when it ends with Failed().
        bool verified;
    } cases[] = {
        {"block 8 never taken",
         [](OpsRig& r) { r.unit.unansweredWrites[8] = FakeTagUnit::kForever; },
         {7, 8, 8, 8},
         false},
        {"no tag", [](OpsRig& r) { r.unit.tagPresent = false; }, {7, 7, 7}, false},
        {"block 12 never taken (compared)",
         [](OpsRig& r) { r.unit.unansweredWrites[12] = FakeTagUnit::kForever; },
         {7, 8, 9, 10, 12, 12, 12},
         false},
        {"block 12 stuck",
         [](OpsRig& r) { r.unit.stuckBlocks.insert(12); },
         {7, 8, 9, 10, 12},
         false},
        {"block 12 never taken but already the same on the tag",
         [](OpsRig& r) {
             // Block 12 is never acknowledged but already holds the text the run would write, so
             // the read-back comparison passes and the run counts as verified: success is judged
             // on the read-back, not on acknowledgements.
             r.unit.unansweredWrites[12] = FakeTagUnit::kForever;
             r.unit.blocks[12] = "0078006E";
         },
         {7, 8, 9, 10, 12, 12, 12},
         true},
        {"block 9 stuck",
         [](OpsRig& r) { r.unit.stuckBlocks.insert(9); },
         {7, 8, 9, 10, 12},
         false},
        {"tag gone before the read-back",
         [](OpsRig& r) { r.unit.removeAfterWrites = 5; },
         {7, 8, 9, 10, 12},
         false},
        {"read-back cut inside block 10",
         [](OpsRig& r) { r.unit.readLength[1] = 76; },
         {7, 8, 9, 10, 12},
         false},
        {"read-back cut inside block 12",
         [](OpsRig& r) { r.unit.readLength[1] = 95; },
         {7, 8, 9, 10, 12},
         false},
        {"read-back cut after block 12",
         [](OpsRig& r) { r.unit.readLength[1] = 96; },
         {7, 8, 9, 10, 12},
         true},
    };
    // Each case gets a fresh rig, so faults and journal entries never carry over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        c.setup(rig);
        rig.ops.Run(WriteOp::StartSample);
        EXPECT_EQ(rig.BlocksSent(), c.sent);
        // A read-back without block 13 leaves the tube fields as the form
        // shows them rather than read as blank.
        const bool cut = c.name == std::string("read-back cut after block 12");
        if (c.verified)
            EXPECT_EQ(Tail(rig, 4),
                      (Entries{"event : Sample start Information written successfully",
                               cut ? kSampleFieldsSet : ReadBackShown(),
                               "csv write Write Sample Start", "tx :x\\n"}));
        else
            EXPECT_EQ(Tail(rig, 3), Failed());
        // The form's tube number becomes the tag's "7" only from a complete read-back; every
        // failure and the cut case keep the form's "42".
        EXPECT_EQ(rig.form.record.TubeNumber, c.verified && !cut ? "7" : "42");
    }

    // Blocks written before the failure stay written; later ones keep their text.
    OpsRig rig;
    // Block 8 is never acknowledged, so the run stops after its third try.
    rig.unit.unansweredWrites[8] = FakeTagUnit::kForever;
    rig.ops.Run(WriteOp::StartSample);
    EXPECT_EQ(rig.unit.blocks[7], "20202020");
    EXPECT_EQ(rig.unit.blocks[8], "53313233");
    EXPECT_EQ(rig.unit.blocks[9], "00202051");
    // Blocks 9 and 12 come after the failure, so they keep their old text instead of what a full
    // run writes, "0078006E" for block 12.
    EXPECT_EQ(rig.unit.blocks[12], "00640050");
}

// Each bad value raises its error after the overwrite question was answered but before the
// progress window shows, so the journal holds only the question.
TEST(StartSample, ValuesThatCannotBeWrittenStopItBeforeAnythingIsShown) {
    const struct {
        const char* name;
        std::function<void(TagRecord&)> change;
        const char* error;
    } cases[] = {
        {"start flow rate", [](TagRecord& r) { r.StartFlowRate = "70000"; },
         "Start Flow Rate must be between 0 and 65535"},
        {"end flow rate empty", [](TagRecord& r) { r.EndFlowRate = ""; },
         "'' is not a valid integer value"},
        {"no sampling mode", [](TagRecord& r) { r.SampMode = -1; }, "No Sampling Mode is selected"},
        {"start date too late",
         [](TagRecord& r) {
             // 65535 days from 1 January 2000 end in June 2179 (179 years of 365 days plus 44 leap
             // days make 65379, leaving 156 days), so a start in 2200 is out of range.
             r.SampStartDate = CivilDateTime{2200, 1, 1, 12};
         },
         "Sample Start Time must be within 65535 days after 1 January 2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        c.change(rig.form.record);
        // The lambda captures the rig by reference, so the journal checked next is the one the
        // failed run left.
        ExpectError([&] { rig.ops.Run(WriteOp::StartSample); }, c.error);
        EXPECT_EQ(rig.journal.entries, Entries{kOverwriteSample});
    }

    // A tube field that does not fit its block does not matter here.
    OpsRig rig;
    // Start Sample writes no tube block, so this value, too long for its field, is never checked.
    rig.form.record.TubeNumber = "99999999";
    rig.ops.Run(WriteOp::StartSample);
    // With("event ") keeps only the entries that begin with that prefix.
    EXPECT_EQ(rig.journal.With("event "),
              Entries{"event : Sample start Information written successfully"});
}

// A text is stored as the code page's bytes, and under 1258 a letter whose
// tone mark has no letter of its own takes two: a text of more bytes than
// its field is refused before anything is asked or sent, never cut. Only
// the fields an operation writes from the form count.
TEST(TextWidths, ATextWhoseBytesDoNotFitItsFieldIsRefusedBeforeTheQuestion) {
    // Each case's text is converted from UTF-8 into this code page's bytes before it is put on the
    // form.
    const CodePage vietnamese(1258);
    const struct {
        WriteOp op;
        TagField field;
        const char* utf8;
        const char* refusal; // nullptr: the operation runs
    } cases[] = {
        {WriteOp::StartSample, TagField::SampleRef, "M\u1EABu s\u1ED1 1",
         "Sample Ref must be at most 8 characters on the tag, where a letter with a mark written "
         "apart counts as 2"},
        {WriteOp::StartSample, TagField::PumpRef, "M\u1EABu",
         "Pump Reference must be at most 3 characters on the tag, where a letter with a mark "
         "written apart counts as 2"},
        {WriteOp::WriteTube, TagField::TubeLetter, "\u1EA4",
         "Tube Letter must be at most 1 character on the tag, where a letter with a mark written "
         "apart counts as 2"},
        {WriteOp::WriteTube, TagField::RecollLetter, "\u1EA4",
         "Re-collected Tube Letter must be at most 1 character on the tag, where a letter with a "
         "mark written apart counts as 2"},
        {WriteOp::StartSample, TagField::SampleRef, "M\u1EABu s\u1ED1", nullptr}, // 8 bytes
        {WriteOp::EndSample, TagField::SampleRef, "M\u1EABu s\u1ED1 1", nullptr}, // not written
        {WriteOp::StartSample, TagField::TubeLetter, "\u1EA4", nullptr},          // not written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(PlanOf(c.op).name) + " " + TagFieldName(c.field));
        OpsRig rig;
        // TagFieldInfoOf gives a pointer to the record member holding the field's text, so ".*"
        // stores the converted bytes into whichever field the case names; value() expects the
        // conversion to succeed.
        rig.form.record.*TagFieldInfoOf(c.field).text = vietnamese.FromUtf8(c.utf8).value();
        // A refused run logs nothing, sends nothing, leaves the fake tag as OldTagBlocks and
        // leaves the operations not busy: the width check comes even before the question.
        if (c.refusal) {
            ExpectError([&] { rig.ops.Run(c.op); }, c.refusal);
            EXPECT_TRUE(rig.journal.entries.empty());
            EXPECT_TRUE(rig.port.Writes().empty());
            EXPECT_EQ(rig.unit.blocks, OldTagBlocks());
            EXPECT_FALSE(rig.ops.Busy());
        } else {
            // A text of the right byte count, or one in a field the operation does not write, lets
            // the run reach the plan's success event.
            rig.ops.Run(c.op);
            EXPECT_EQ(rig.journal.With("event ").at(0),
                      std::string("event ") + PlanOf(c.op).successEvent);
        }
    }
}

// ------------------------------------------------------------------ End Sample

TEST(EndSample, KeepsTheTagsStartFlowRateAndWritesBlocks11And12) {
    OpsRig rig;
    // End Sample reads the tag after the question and before the progress window, then writes only
    // blocks 11 and 12. Block 12 becomes "0064006E" rather than Start Sample's "0078006E", because
    // its start flow rate is taken from that read.
    rig.ops.Run(WriteOp::EndSample);

    // clang-format off
    EXPECT_EQ(rig.journal.entries,
              (Entries{kOverwriteSample,
                       "tx :r13\\n",
                       "show",
                       kWriting, "pump", "tx :wn11266C711B\\n",
                       kWriting, "pump", "tx :wn120064006E\\n",
                       "hide",
                       "sleep 150", "tx :x\\n", "sleep 200",
                       "tx :r13\\n",
                       "event : Sample end Information written successfully",
                       ReadBackShown(),
                       "csv write Write Sample End",
                       "tx :x\\n"}));
    // clang-format on
    EXPECT_EQ(rig.unit.blocks[4], "42000105");
    // The row carries the tag's start flow rate, which the tag kept, not the
    // form's.
    ASSERT_EQ(rig.view.rowSnapshots.size(), 1u);
    EXPECT_EQ(rig.view.rowSnapshots[0].StartFlowRate, "100");
}

TEST(EndSample, SetsTheStatusOnTheTagAndTheRowShowsItAsReadBack) {
    OpsRig rig;
    rig.form.setStatusOnEnd = true;
    rig.form.endStatus = 7;
    // The block 4 write follows block 12 with a "pump" but no progress text, still before "hide"
    // and the read-back.
    rig.ops.Run(WriteOp::EndSample);

    // clang-format off
    EXPECT_EQ(Entries(rig.journal.entries.begin() + 8, rig.journal.entries.end()),
              (Entries{"tx :wn120064006E\\n",
                       "pump", "tx :wn0442000107\\n",
                       "hide",
                       "sleep 150", "tx :x\\n", "sleep 200",
                       "tx :r13\\n",
                       "event : Sample end Information written successfully",
                       ReadBackShown(),
                       "csv write Write Sample End",
                       "tx :x\\n"}));
    // clang-format on
    // Only the status digits change; letter, adsorbent and method stay as on the tag.
    EXPECT_EQ(rig.unit.blocks[4], "42000107");
    EXPECT_EQ(rig.form.record.TubeStatus, 7);
    EXPECT_EQ(rig.view.rowSnapshots.at(0).TubeStatus, 7) << "the row shows the tag's status";
}

TEST(EndSample, UseCurrentTimeSetsTheEndPickersAfterTheFirstRead) {
    OpsRig rig;
    rig.form.useCurrentTimeEnd = true;
    // With the box ticked, the end pickers are set only after a good first read and before the
    // "show", so a refused run never reaches them.
    rig.ops.Run(WriteOp::EndSample);
    EXPECT_EQ(Entries(rig.journal.entries.begin(), rig.journal.entries.begin() + 4),
              (Entries{kOverwriteSample, "tx :r13\\n", "set SampEndDate SampEndTime", "show"}));
    // Block 11 carries the clock's moment as the same text that Start Sample puts in block 10 for
    // the same clock.
    EXPECT_EQ(rig.unit.blocks[11], "266C5710");
}

// Nothing is written unless the tag was read whole enough to keep its own
// start flow rate and tube block, and a status to set was chosen.
TEST(EndSample, RefusesBeforeWriting) {
    const struct {
        const char* name;
        std::function<void(OpsRig&)> setup;
        // The whole journal each refused run must leave, from the first entry on.
        Entries journal;
    } cases[] = {
        {"answered No", [](OpsRig& r) { r.dialogs.answerYes = false; }, {kOverwriteSample}},
        {"no tag",
         [](OpsRig& r) { r.unit.tagPresent = false; },
         {kOverwriteSample, "tx :r13\\n", kNoTag}},
        {"read not acknowledged",
         [](OpsRig& r) { r.unit.unansweredReads.insert(1); },
         {kOverwriteSample, "tx :r13\\n", kNoTag}},
        {"read of 50 characters",
         [](OpsRig& r) { r.unit.readLength[1] = 50; },
         {kOverwriteSample, "tx :r13\\n", kNoTag}},
        {"read cut inside block 12",
         [](OpsRig& r) { r.unit.readLength[1] = 95; },
         {kOverwriteSample, "tx :r13\\n", kNoTag}},
        {"read of blanks only",
         [](OpsRig& r) { r.unit.blocks.fill("        "); },
         {kOverwriteSample, "tx :r13\\n", kNoTag}},
        {"status ticked, none chosen",
         [](OpsRig& r) {
             // A ticked status of -1 is refused before even the question, so the journal holds
             // only kChooseStatus.
             r.form.setStatusOnEnd = true;
             r.form.endStatus = -1;
         },
         {kChooseStatus}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        c.setup(rig);
        // Ticking the end pickers in every case shows that a refused run leaves the form equal to
        // a fresh FormRecord, pickers included.
        rig.form.useCurrentTimeEnd = true;
        rig.ops.Run(WriteOp::EndSample);
        EXPECT_EQ(rig.journal.entries, c.journal);
        EXPECT_EQ(rig.form.record, FormRecord());
    }

    // A read that holds block 12 whole is enough.
    OpsRig rig;
    // A read cut at 96 characters ends after block 12, which is enough because End Sample needs
    // nothing from block 13.
    rig.unit.readLength[1] = 96;
    rig.ops.Run(WriteOp::EndSample);
    // Port write 0 is the read and write 1 is block 11, so index 2 is block 12, still carrying the
    // tag's start flow rate.
    EXPECT_EQ(rig.port.Writes().at(2).text, ":wn120064006E\n");
    EXPECT_EQ(rig.journal.With("event "),
              Entries{"event : Sample end Information written successfully"});
}

TEST(EndSample, FailuresAreJudgedOnBlocks11And12AndTheStatusOnBlock4) {
    // A status write that was lost once and then taken still ends this way.
    const Entries verified{"event : Sample end Information written successfully", ReadBackShown(),
                           "csv write Write Sample End", "tx :x\\n"};
    // The form shows the status the tag kept.
    const Entries statusLost{"event : Sample end Information written successfully", ReadBackShown(),
                             "csv write Write Sample End", "event : Tube status not written to TAG",
                             "tx :x\\n"};
    const struct {
        const char* name;
        std::function<void(OpsRig&)> setup;
        std::vector<int> sent;
        Entries tail;
        // After a failure the form keeps its own 4; when only the status is lost it shows the
        // tag's 5; when the status lands it shows the requested 7.
        int tubeStatus; // on the form afterwards
    } cases[] = {
        {"block 11 never taken: nothing else written",
         [](OpsRig& r) { r.unit.unansweredWrites[11] = FakeTagUnit::kForever; },
         {11, 11, 11},
         Failed(),
         4},
        {"block 12 stuck",
         [](OpsRig& r) { r.unit.stuckBlocks.insert(12); },
         {11, 12, 4},
         Failed(),
         4},
        {"tag gone after the status write",
         [](OpsRig& r) { r.unit.removeAfterWrites = 3; },
         {11, 12, 4},
         Failed(),
         4},
        {"one ack to the status lost, the retry taken",
         [](OpsRig& r) { r.unit.unansweredWrites[4] = 1; },
         {11, 12, 4, 4},
         verified,
         7},
        {"status block never taken: the sample end stands, the status is reported",
         [](OpsRig& r) { r.unit.unansweredWrites[4] = FakeTagUnit::kForever; },
         {11, 12, 4, 4, 4},
         statusLost,
         5},
        {"status block stuck though acknowledged",
         [](OpsRig& r) { r.unit.stuckBlocks.insert(4); },
         {11, 12, 4},
         statusLost,
         5},
        {"status never taken but already on the tag",
         [](OpsRig& r) {
             // Block 4 never acknowledges but already holds the requested status, so the read-back
             // matches and the run is verified with status 7.
             r.unit.unansweredWrites[4] = FakeTagUnit::kForever;
             r.unit.blocks[4] = "42000107";
         },
         {11, 12, 4, 4, 4},
         verified,
         7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        // Every case asks for status 7 before its fault is set up; even with block 12 stuck, block
        // 4 is still sent, and the failure shows only at the read-back.
        rig.form.setStatusOnEnd = true;
        rig.form.endStatus = 7;
        c.setup(rig);
        rig.ops.Run(WriteOp::EndSample);
        EXPECT_EQ(rig.BlocksSent(), c.sent);
        // Tail takes exactly as many entries as the case expects: three for a failure, four or
        // five otherwise.
        EXPECT_EQ(Tail(rig, c.tail.size()), c.tail);
        EXPECT_EQ(rig.form.record.TubeStatus, c.tubeStatus);
    }
}

TEST(EndSample, ChecksOnlyWhatItWritesFromTheForm) {
    // The form's start flow rate is not written, so its range does not matter...
    OpsRig start;
    // A start flow rate of 70000 is out of range, but End Sample writes the tag's start flow rate,
    // so no range error is raised.
    start.form.record.StartFlowRate = "70000";
    start.ops.Run(WriteOp::EndSample);
    EXPECT_EQ(start.unit.blocks[12], "0064006E");
    EXPECT_EQ(start.journal.With("event "),
              Entries{"event : Sample end Information written successfully"});

    // ...but it must still be a number, as for any encoding.
    OpsRig empty;
    empty.form.record.StartFlowRate = "";
    // An empty start flow rate still fails to parse, and the error comes after the question and
    // the first read but before anything is written.
    ExpectError([&] { empty.ops.Run(WriteOp::EndSample); }, "'' is not a valid integer value");
    EXPECT_EQ(empty.journal.entries, (Entries{kOverwriteSample, "tx :r13\\n"}));

    const struct {
        const char* name;
        std::function<void(TagRecord&)> change;
        const char* error;
    } cases[] = {
        {"end flow rate", [](TagRecord& r) { r.EndFlowRate = "65536"; },
         "End Flow Rate must be between 0 and 65535"},
        {"end flow rate negative", [](TagRecord& r) { r.EndFlowRate = "-1"; },
         "End Flow Rate must be between 0 and 65535"},
        {"end date too late",
         [](TagRecord& r) {
             // 2180 lies past the June 2179 end of the 65535-day range worked out for the start
             // date.
             r.SampEndDate = CivilDateTime{2180, 1, 1, 12};
         },
         "Sample End Time must be within 65535 days after 1 January 2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        c.change(rig.form.record);
        ExpectError([&] { rig.ops.Run(WriteOp::EndSample); }, c.error);
        // Each value error leaves only the question and the first read in the journal.
        EXPECT_EQ(rig.journal.entries, (Entries{kOverwriteSample, "tx :r13\\n"}));
    }
}

// -------------------------------------------------------------- Clear TAG Info

TEST(ClearSampleInfo, ZeroesBlocks7To12ThenResetsTheSampleFields) {
    OpsRig rig;
    // A clear writes all six blocks 7 to 12, waits "sleep 100" instead of Start Sample's 200
    // before its read-back, logs no csv row, and resets the form's sample fields only after the
    // closing ":x".
    rig.ops.Run(WriteOp::ClearSample);

    // clang-format off
    EXPECT_EQ(rig.journal.entries,
              (Entries{kEraseSample,
                       "show",
                       kClearing, "pump", "tx :wn0700000000\\n",
                       kClearing, "pump", "tx :wn0800000000\\n",
                       kClearing, "pump", "tx :wn0900000000\\n",
                       kClearing, "pump", "tx :wn1000000000\\n",
                       kClearing, "pump", "tx :wn1100000000\\n",
                       kClearing, "pump", "tx :wn1200000000\\n",
                       "hide",
                       "sleep 150", "tx :x\\n", "sleep 100",
                       "tx :r13\\n",
                       "event : Sample Information cleared successfully",
                       ClearedSampleShown(),
                       "tx :x\\n",
                       kSampleFieldsSet}));
    // clang-format on
    EXPECT_EQ(rig.unit.blocks[4], "42000105");
    EXPECT_EQ(rig.form.record.TubeStatus, 5) << "as the tag holds it";
    // After the reset the form's start flow rate is "0" and its start time is the clock's moment.
    EXPECT_EQ(rig.form.record.StartFlowRate, "0");
    EXPECT_EQ(rig.form.record.SampStartTime, rig.wallClock.now);
}

TEST(ClearSampleInfo, SetsTheStatusFromBlock4AsReadBackAfterTheClear) {
    OpsRig rig;
    rig.form.setStatusOnClear = true;
    rig.form.clearStatus = 2;
    // The tag's tube block changes while the clear runs: the status is put
    // onto what the read-back shows, not onto anything read before.
    rig.onPump = [&] { rig.unit.blocks[4] = "43010205"; };
    // onPump runs at every "pump" entry, so by the read-back block 4 holds "43010205", and the
    // status is written onto that text.
    rig.ops.Run(WriteOp::ClearSample);

    // clang-format off
    EXPECT_EQ(Tail(rig, 8), (Entries{"tx :r13\\n",
                                     "event : Sample Information cleared successfully",
                                     ClearedSampleShown(),
                                     "pump", "tx :wn0443010202\\n",
                                     "set TubeStatus",
                                     "tx :x\\n",
                                     kSampleFieldsSet}));
    // clang-format on
    EXPECT_EQ(rig.unit.blocks[4], "43010202");
    EXPECT_EQ(rig.form.record.TubeStatus, 2);
}

TEST(ClearSampleInfo, AStatusWriteNotAcknowledgedIsReportedAndTheTagsStatusShown) {
    OpsRig rig;
    rig.form.setStatusOnClear = true;
    rig.form.clearStatus = 2;
    rig.unit.unansweredWrites[4] = FakeTagUnit::kForever;
    // Block 4 never acknowledges, so the clear itself succeeds while the status write fails.
    rig.ops.Run(WriteOp::ClearSample);

    // Block 4 is tried three times after the six cleared blocks.
    EXPECT_EQ(rig.BlocksSent(), (std::vector<int>{7, 8, 9, 10, 11, 12, 4, 4, 4}));
    EXPECT_EQ(rig.journal.With("event "),
              (Entries{"event : Sample Information cleared successfully",
                       "event : Tube status not written to TAG"}));
    EXPECT_EQ(Tail(rig, 3),
              (Entries{"event : Tube status not written to TAG", "tx :x\\n", kSampleFieldsSet}));
    // Without an acknowledged status write the form gets no "set TubeStatus" and shows the tag's
    // status.
    EXPECT_TRUE(rig.journal.With("set TubeStatus").empty());
    EXPECT_EQ(rig.form.record.TubeStatus, 5);
    EXPECT_EQ(rig.unit.blocks[4], "42000105");
}

TEST(ClearSampleInfo, FailuresWriteNoStatusButResetTheFieldsAnyway) {
    const struct {
        const char* name;
        std::function<void(OpsRig&)> setup;
        std::vector<int> sent;
    } cases[] = {
        {"block 9 never taken",
         [](OpsRig& r) { r.unit.unansweredWrites[9] = FakeTagUnit::kForever; },
         {7, 8, 9, 9, 9}},
        {"no tag", [](OpsRig& r) { r.unit.tagPresent = false; }, {7, 7, 7}},
        {"tag gone before the read-back",
         [](OpsRig& r) { r.unit.removeAfterWrites = 6; },
         {7, 8, 9, 10, 11, 12}},
        {"block 12 stuck", [](OpsRig& r) { r.unit.stuckBlocks.insert(12); }, {7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        rig.form.setStatusOnClear = true;
        rig.form.clearStatus = 2;
        c.setup(rig);
        rig.ops.Run(WriteOp::ClearSample);
        EXPECT_EQ(rig.BlocksSent(), c.sent);
        EXPECT_EQ(Tail(rig, 4), (Entries{"message TAG Write Failed", "event : TAG write failed",
                                         "tx :x\\n", kSampleFieldsSet}));
        // A failed clear writes no status, so the form keeps its own 4, neither the requested 2
        // nor the tag's 5.
        EXPECT_EQ(rig.form.record.TubeStatus, 4);
        // The sample reference is still emptied, by the field reset that closes the failed clear.
        EXPECT_EQ(rig.form.record.SampleRef, "");
        EXPECT_TRUE(rig.journal.With("csv ").empty());
    }

    OpsRig rig;
    rig.unit.unansweredWrites[9] = FakeTagUnit::kForever;
    rig.ops.Run(WriteOp::ClearSample);
    // Blocks 7 and 8 were cleared before block 9 failed; 9 and 12 keep their old text.
    EXPECT_EQ(rig.unit.blocks[7], kClearedBlock);
    EXPECT_EQ(rig.unit.blocks[8], kClearedBlock);
    EXPECT_EQ(rig.unit.blocks[9], "00202051");
    EXPECT_EQ(rig.unit.blocks[12], "00640050");
}

TEST(ClearSampleInfo, RefusedRunsChangeNothingNotEvenTheForm) {
    OpsRig no;
    no.dialogs.answerYes = false;
    no.ops.Run(WriteOp::ClearSample);
    // A No answer leaves only the question in the journal and the form as it was.
    EXPECT_EQ(no.journal.entries, Entries{kEraseSample});
    EXPECT_EQ(no.form.record, FormRecord());

    OpsRig none;
    none.form.setStatusOnClear = true;
    none.form.clearStatus = -1;
    none.ops.Run(WriteOp::ClearSample);
    // A status of -1 is refused without asking the question.
    EXPECT_EQ(none.journal.entries, Entries{kChooseStatus});
    EXPECT_EQ(none.form.record, FormRecord());
    // A status the tag cannot hold is refused before the clear, not after it.
    OpsRig big;
    big.form.setStatusOnClear = true;
    big.form.clearStatus = 256;
    // 256 is one past the largest status a block holds. It is refused before any journal entry,
    // ahead of both the status-choice check and the question.
    ExpectError([&] { big.ops.Run(WriteOp::ClearSample); },
                "Tube Status must be between 0 and 255");
    EXPECT_TRUE(big.journal.entries.empty());
    EXPECT_EQ(big.form.record, FormRecord());
}

// ----------------------------------------------------------- "Now" and resets

TEST(SampleFields, NowButtonsSetTheirOwnPickersOnlyAndTheFirstShowingSetsAll) {
    OpsRig rig;
    // Only the start pair is set, with one "set" entry.
    rig.ops.SampStartNow();
    EXPECT_EQ(rig.journal.entries, Entries{"set SampStartDate SampStartTime"});
    EXPECT_EQ(rig.form.record.SampStartDate, rig.wallClock.now);
    EXPECT_EQ(rig.form.record.SampStartTime, rig.wallClock.now);
    EXPECT_EQ(rig.form.record.SampEndDate, FormRecord().SampEndDate);

    rig.wallClock.now = CivilDateTime{2027, 1, 2, 3, 4, 5};
    rig.ops.SampEndNow();
    EXPECT_EQ(rig.journal.entries.back(), "set SampEndDate SampEndTime");
    EXPECT_EQ(rig.form.record.SampEndDate, rig.wallClock.now);
    EXPECT_EQ(rig.form.record.SampEndTime, rig.wallClock.now);
    // The start time keeps the hour of the first moment, so SampEndNow left the start pickers
    // alone.
    EXPECT_EQ(rig.form.record.SampStartTime.hour, 12);

    // Both at once, as the window first shows them: one moment for all four.
    rig.wallClock.now = CivilDateTime{2027, 2, 3, 4, 5, 6};
    // The clock is read once, and all four pickers get that moment in a single "set" entry.
    rig.ops.SampleTimesNow();
    EXPECT_EQ(rig.journal.entries.back(),
              "set SampStartDate SampStartTime SampEndDate SampEndTime");
    for (const CivilDateTime& t : {rig.form.record.SampStartDate, rig.form.record.SampStartTime,
                                   rig.form.record.SampEndDate, rig.form.record.SampEndTime})
        EXPECT_EQ(t, rig.wallClock.now);
    // None of these buttons sends anything to the port.
    EXPECT_TRUE(rig.port.Writes().empty());
}

} // namespace
} // namespace qx::test
