// Write Tube Information and Clear TAG Tube Info against the fake unit.
#include "support/OpsRig.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;

// The journal entry for Write Tube Information's confirmation; it comes first in every run, and it
// is the only entry when the answer is No or the form cannot be encoded.
constexpr const char* kOverwrite =
    "confirm This will overwrite the data currently on the TAG, Do you want to continue?";
// Clear TAG Tube Info's confirmation, journaled the same way; answering No leaves it as the only
// entry.
constexpr const char* kEraseTube =
    "confirm This will erase all the tube data currently on the TAG, Do you want to continue?";
// The last entry of every Clear TAG Tube Info run, verified or not: the sample fields on the form
// are reset after the tube read-back has been shown.
const std::string kSampleFieldsSet =
    "set SampleRef SampMode PumpRef SampStartDate SampStartTime SampEndDate SampEndTime "
    "StartFlowRate EndFlowRate";

TEST(WriteTubeInfo, WritesTheTubeBlocksThenVerifiesThenLogs) {
    OpsRig rig;
    // Block 2 acknowledges the zero TAG ID that is sent but keeps its text, so the read-back still
    // finds tag 20070530-0042 and the form shows that id.
    rig.unit.stuckBlocks.insert(2); // a tag keeps its TAG ID
    // A copy taken before the run so the checks below can tell what came from the form and what
    // came from the read-back.
    const TagRecord formBefore = rig.form.record;
    rig.ops.Run(WriteOp::WriteTube);

    // The progress text comes before each of blocks 0 to 6. Block 13 is only pumped, with no text.
    // Each block goes out as one wn command, and all of them fall between show and hide.
    const std::string t = "text Writing Tube Information";
    // clang-format off
    EXPECT_EQ(rig.journal.entries,
              (Entries{kOverwrite,
                       "show",
                       t, "pump", "tx :wn000000019A\\n",
                       t, "pump", "tx :wn01FEEFFE00\\n",
                       t, "pump", "tx :wn0200000000\\n",
                       t, "pump", "tx :wn0300002A01\\n",
                       t, "pump", "tx :wn0441020304\\n",
                       t, "pump", "tx :wn050A920000\\n",
                       t, "pump", "tx :wn06000710EA\\n",
                       "pump", "tx :wn1320000000\\n",
                       "hide",
                       "sleep 150", "tx :x\\n", "sleep 150",
                       "tx :r13\\n",
                       "event : Tube Information written successfully",
                       ReadBackShown(),
                       "csv write Write Tube Info",
                       "tx :x\\n"}));
    // clang-format on
    // The form shows the tag as read back: the tube just written, and the
    // TAG ID and sample that the tag holds.
    EXPECT_EQ(rig.form.record.TagId, "20070530-0042");
    // The tube number that was encoded, written and read back decodes to the form's original text.
    EXPECT_EQ(rig.form.record.TubeNumber, formBefore.TubeNumber);
    // The sample fields come from the tag's own sample blocks in the read-back, because this
    // operation left them unwritten.
    EXPECT_EQ(rig.form.record.SampleRef, "S123");
    EXPECT_EQ(rig.form.record.StartFlowRate, "100");
    // Block 12 holds the sample data the rig started with, which shows no sample block was
    // written.
    EXPECT_EQ(rig.unit.blocks[12], "00640050") << "sample blocks untouched";
}

// With clearSampleOnWrite set, blocks 7 to 12 are zeroed after block 13 and before the progress
// window is hidden.
TEST(WriteTubeInfo, ClearSampleOnWriteAddsARunOfZeroedSampleBlocks) {
    OpsRig rig;
    rig.form.clearSampleOnWrite = true;
    const TagRecord formBefore = rig.form.record;
    rig.ops.Run(WriteOp::WriteTube);

    // A copy, so the iterators found below stay valid while the journal is compared.
    const auto entries = rig.journal.entries;
    // The sample run is located relative to the block 13 write, which ends the tube run.
    const auto at13 = std::find(entries.begin(), entries.end(), "tx :wn1320000000\\n");
    const auto hide = std::find(entries.begin(), entries.end(), "hide");
    ASSERT_NE(at13, entries.end());
    const std::string t = "text Clearing Sample Information";
    // clang-format off
    EXPECT_EQ(Entries(at13 + 1, hide + 1),
              (Entries{t, "pump", "tx :wn0700000000\\n", t, "pump", "tx :wn0800000000\\n",
                       t, "pump", "tx :wn0900000000\\n", t, "pump", "tx :wn1000000000\\n",
                       t, "pump", "tx :wn1100000000\\n", t, "pump", "tx :wn1200000000\\n",
                       "hide"}));
    // clang-format on
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : Tube Information written successfully"});
    // The form shows the cleared sample as the tag reads back; the sample
    // times of a cleared tag stay as they were.
    EXPECT_EQ(rig.form.record.SampleRef, "");
    // The cleared flow rate decodes to "0", not to an empty string.
    EXPECT_EQ(rig.form.record.StartFlowRate, "0");
    EXPECT_EQ(rig.form.record.SampStartDate, formBefore.SampStartDate);
    // The only set entry is the read-back one that ReadBackShown builds from the four sample date
    // and time field bits. This agrees with those form fields being kept as they were rather than
    // taken from the cleared tag.
    EXPECT_EQ(rig.journal.With("set "),
              Entries{ReadBackShown(
                  FieldBit(TagField::SampStartDate) | FieldBit(TagField::SampStartTime) |
                  FieldBit(TagField::SampEndDate) | FieldBit(TagField::SampEndTime))});
}

// What the unit does wrong, which block commands go out (one per attempt),
// and whether the read-back comparison passes.
struct TubeWriteCase {
    // Shown by SCOPED_TRACE so that a failing case can be identified.
    const char* name;
    // Applied to a fresh rig before the run; it gives the fake unit its fault and may change the
    // form.
    std::function<void(OpsRig&)> setup;
    // Block numbers of the wn commands in the order sent. A repeated number is a retry. Three
    // sends of one block with no acknowledgement end that run of blocks.
    std::vector<int> sent;
    // True when the read-back matches what was written. Lost acknowledgements do not decide the
    // outcome by themselves.
    bool verified;
};

TEST(WriteTubeInfo, FailuresAreJudgedByTheReadBack) {
    // The full tube run in send order: blocks 0 to 6, then 13.
    const std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 13};
    const TubeWriteCase cases[] = {
        {"block 3 never taken: the run stops, block 13 skipped",
         [](OpsRig& r) { r.unit.unansweredWrites[3] = FakeTagUnit::kForever; },
         {0, 1, 2, 3, 3, 3},
         false},
        {"the sample run still follows a stopped tube run",
         [](OpsRig& r) {
             // The tube run stops at block 3 after three attempts, yet the sample run of 7 to 12
             // is still sent in full.
             r.unit.unansweredWrites[3] = FakeTagUnit::kForever;
             r.form.clearSampleOnWrite = true;
         },
         {0, 1, 2, 3, 3, 3, 7, 8, 9, 10, 11, 12},
         false},
        {"block 13 never taken and different on the tag",
         [](OpsRig& r) { r.unit.unansweredWrites[13] = FakeTagUnit::kForever; },
         {0, 1, 2, 3, 4, 5, 6, 13, 13, 13},
         false},
        {"block 13 never taken but already the same on the tag",
         [](OpsRig& r) {
             // Block 13 is never acknowledged, but the tag already holds the text that would be
             // written, so the read-back passes.
             r.unit.unansweredWrites[13] = FakeTagUnit::kForever;
             r.unit.blocks[13] = "20000000";
         },
         {0, 1, 2, 3, 4, 5, 6, 13, 13, 13},
         true},
        {"block 1 stuck at another text",
         [](OpsRig& r) {
             // Block 1 acknowledges the write but keeps a different text. Unlike block 2, block 1
             // is compared, so the case fails.
             r.unit.blocks[1] = "FEEFFE01";
             r.unit.stuckBlocks.insert(1);
         },
         all, false},
        {"block 2 keeps its TAG ID (not compared)", [](OpsRig& r) { r.unit.stuckBlocks.insert(2); },
         all, true},
        {"block 4 stuck (compared)", [](OpsRig& r) { r.unit.stuckBlocks.insert(4); }, all, false},
        {"one ack to block 5 lost, the retry taken",
         [](OpsRig& r) { r.unit.unansweredWrites[5] = 1; },
         {0, 1, 2, 3, 4, 5, 5, 6, 13},
         true},
        {"a sample block never taken (compared when cleared)",
         [](OpsRig& r) {
             // The sample run stops at block 9 after three attempts, so 10 to 12 are never sent.
             // The cleared sample blocks are compared.
             r.unit.unansweredWrites[9] = FakeTagUnit::kForever;
             r.form.clearSampleOnWrite = true;
         },
         {0, 1, 2, 3, 4, 5, 6, 13, 7, 8, 9, 9, 9},
         false},
        {"a cleared sample block stuck",
         [](OpsRig& r) {
             // Block 12 takes the command but keeps its sample data; the comparison of cleared
             // blocks catches this.
             r.unit.stuckBlocks.insert(12);
             r.form.clearSampleOnWrite = true;
         },
         {0, 1, 2, 3, 4, 5, 6, 13, 7, 8, 9, 10, 11, 12},
         false},
        {"a sample block never taken but already clear on the tag",
         [](OpsRig& r) {
             // Block 9 is never taken, but blocks 9 to 12 are already clear, so the comparison
             // passes even though 10 to 12 were not sent.
             r.unit.unansweredWrites[9] = FakeTagUnit::kForever;
             for (int b : {9, 10, 11, 12})
                 r.unit.blocks[static_cast<std::size_t>(b)] = kClearedBlock;
             r.form.clearSampleOnWrite = true;
         },
         {0, 1, 2, 3, 4, 5, 6, 13, 7, 8, 9, 9, 9},
         true},
        {"tag removed after the last block", [](OpsRig& r) { r.unit.removeAfterWrites = 8; }, all,
         false},
        {"read-back cut inside block 13", [](OpsRig& r) { r.unit.readLength[1] = 103; }, all,
         false},
        {"read-back not acknowledged", [](OpsRig& r) { r.unit.unansweredReads.insert(1); }, all,
         false},
    };
    // Each case uses its own rig, so faults and the fake unit's blocks never carry over from one
    // case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        c.setup(rig);
        rig.ops.Run(WriteOp::WriteTube);
        EXPECT_EQ(rig.BlocksSent(), c.sent);
        // The last three journal entries hold the verdict: either the read-back shown, the CSV row
        // and :x, or the failure message, the event and :x.
        const Entries tail(rig.journal.entries.end() - 3, rig.journal.entries.end());
        if (c.verified) {
            // A rfind at position 0 returns 0 only when the entry starts with "set TagId ".
            EXPECT_EQ(tail.at(0).rfind("set TagId ", 0), 0u) << "the tag shown as read back";
            EXPECT_EQ(Entries(tail.begin() + 1, tail.end()),
                      (Entries{"csv write Write Tube Info", "tx :x\\n"}));
        } else {
            EXPECT_EQ(tail, (Entries{"message TAG Write Failed", "event : TAG write failed",
                                     "tx :x\\n"}));
        }
        // The progress window is hidden on every path, including runs stopped by unanswered
        // blocks.
        EXPECT_FALSE(rig.progress.visible);
        // The two 150 ms pauses around :x happen whether or not the writes were taken.
        EXPECT_EQ(rig.journal.With("sleep "), (Entries{"sleep 150", "sleep 150"}));
    }
}

// A No, or a value that cannot be encoded, stops the run after the question and before anything is
// sent.
TEST(WriteTubeInfo, RefusedOrUnencodableChangesNothing) {
    const struct {
        const char* name;
        std::function<void(OpsRig&)> setup;
        // 16777216 is 2 to the 24th, one past the largest value the message allows.
        const char* error; // nullptr: no error expected
    } cases[] = {
        {"answered No", [](OpsRig& r) { r.dialogs.answerYes = false; }, nullptr},
        {"tube number too large", [](OpsRig& r) { r.form.record.TubeNumber = "16777216"; },
         "Tube Number must be between 0 and 16777215"},
        {"no adsorbent selected", [](OpsRig& r) { r.form.record.Adsorbent = -1; },
         "No Adsorbent Packing is selected"},
        {"re-collected number too large (block 13)",
         [](OpsRig& r) { r.form.record.RecollNumber = "99999999"; },
         "Re-collected Tube Number must be between 0 and 16777215"},
        {"pressure ratio sign", [](OpsRig& r) { r.form.record.PressureRatio = "-.5  "; },
         "'-' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        c.setup(rig);
        if (c.error) {
            // Run reports an encoding error by throwing, with the text the user would see.
            try {
                rig.ops.Run(WriteOp::WriteTube);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            rig.ops.Run(WriteOp::WriteTube);
        }
        // The question comes before encoding, so it is journaled even when encoding then throws.
        EXPECT_EQ(rig.journal.entries, Entries{kOverwrite});
        EXPECT_TRUE(rig.port.Writes().empty());
        // After a throw, the operation is not left marked busy.
        EXPECT_FALSE(rig.ops.Busy());
    }
    // Sample values that would not fit their blocks do not matter here: the
    // sample blocks are only ever cleared by this operation.
    OpsRig rig;
    // An out-of-range flow rate and an unselected mode would fail encoding. The sample blocks are
    // only zeroed, so the write still succeeds.
    rig.form.clearSampleOnWrite = true;
    rig.form.record.EndFlowRate = "70000";
    rig.form.record.SampMode = -1;
    rig.ops.Run(WriteOp::WriteTube);
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : Tube Information written successfully"});
}

// Clear writes zero to blocks 3 to 6 and then 13, and never touches blocks 0 to 2 or the sample
// blocks. Its second pause is 100 ms rather than the 150 ms the write uses, and it writes no CSV
// row.
TEST(ClearTubeInfo, ZeroesTheTubeBlocksThenResetsTheSampleFields) {
    OpsRig rig;
    rig.ops.Run(WriteOp::ClearTube);

    const std::string t = "text Clearing Tube Information";
    // clang-format off
    EXPECT_EQ(rig.journal.entries,
              (Entries{kEraseTube,
                       "show",
                       t, "pump", "tx :wn0300000000\\n",
                       t, "pump", "tx :wn0400000000\\n",
                       t, "pump", "tx :wn0500000000\\n",
                       t, "pump", "tx :wn0600000000\\n",
                       "pump", "tx :wn1300000000\\n",
                       "hide",
                       "sleep 150", "tx :x\\n", "sleep 100",
                       "tx :r13\\n",
                       "event : Tube Information cleared successfully",
                       ReadBackShown(),
                       "tx :x\\n",
                       kSampleFieldsSet}));
    // clang-format on
    // The cleared tube as the tag reads back, then the sample fields reset.
    TagRecord expected = FormRecord();
    // The expected form is the starting form with the tube fields as a cleared tag decodes them.
    // The sample fields are reset to empty, zero and the wall clock's time.
    expected.TagId = "20070530-0042";
    expected.TubeLetter = "";
    expected.TubeNumber = "0";
    expected.TubeType = expected.Adsorbent = expected.TDMethod = expected.TubeStatus = 0;
    expected.PackingDate = DecodeTagDate(0);
    expected.ThermalCycles = "0";
    // A cleared pressure ratio decodes with trailing spaces, so the comparison includes them.
    expected.PressureRatio = "0.0  ";
    expected.RecollLetter = "";
    expected.RecollNumber = "0";
    expected.SampleRef = "";
    expected.PumpRef = "";
    expected.SampMode = 0;
    expected.SampStartDate = expected.SampStartTime = rig.wallClock.now;
    expected.SampEndDate = expected.SampEndTime = rig.wallClock.now;
    expected.StartFlowRate = "0";
    expected.EndFlowRate = "0";
    EXPECT_EQ(rig.form.record, expected);
    // Block 2 keeps the tag's id, because Clear sends no block 2 command.
    EXPECT_EQ(rig.unit.blocks[2], "0A92002A");
    // The sample block keeps its contents on the tag; only the form's sample fields are reset.
    EXPECT_EQ(rig.unit.blocks[7], "20202020");
}

// Only blocks 3 to 6 and 13 are sent and compared. The sample fields are reset whatever the
// verdict.
TEST(ClearTubeInfo, FailuresAreJudgedOnBlocks3To6And13AndTheFieldsResetAnyway) {
    const struct {
        const char* name;
        std::function<void(OpsRig&)> setup;
        std::vector<int> sent;
        bool verified;
    } cases[] = {
        {"block 13 never taken (compared)",
         [](OpsRig& r) { r.unit.unansweredWrites[13] = FakeTagUnit::kForever; },
         {3, 4, 5, 6, 13, 13, 13},
         false},
        {"block 13 stuck",
         [](OpsRig& r) { r.unit.stuckBlocks.insert(13); },
         {3, 4, 5, 6, 13},
         false},
        {"block 13 never taken but already clear on the tag",
         [](OpsRig& r) {
             // Block 13 is never acknowledged but is already clear, so the read-back passes.
             r.unit.unansweredWrites[13] = FakeTagUnit::kForever;
             r.unit.blocks[13] = kClearedBlock;
         },
         {3, 4, 5, 6, 13, 13, 13},
         true},
        {"block 4 never taken",
         [](OpsRig& r) { r.unit.unansweredWrites[4] = FakeTagUnit::kForever; },
         {3, 4, 4, 4},
         false},
        {"no tag", [](OpsRig& r) { r.unit.tagPresent = false; }, {3, 3, 3}, false},
        {"block 6 stuck", [](OpsRig& r) { r.unit.stuckBlocks.insert(6); }, {3, 4, 5, 6, 13}, false},
        {"tube already clear, block 5 never taken",
         [](OpsRig& r) {
             // The tube blocks are already clear, so stopping at block 5 (with 6 and 13 unsent)
             // still reads back as cleared.
             for (int b : {3, 4, 5, 6, 13})
                 r.unit.blocks[static_cast<std::size_t>(b)] = kClearedBlock;
             r.unit.unansweredWrites[5] = FakeTagUnit::kForever;
         },
         {3, 4, 5, 5, 5},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        c.setup(rig);
        rig.ops.Run(WriteOp::ClearTube);
        EXPECT_EQ(rig.BlocksSent(), c.sent);
        // Four entries, because the sample-field reset follows the verdict and its :x.
        const Entries tail(rig.journal.entries.end() - 4, rig.journal.entries.end());
        if (c.verified)
            EXPECT_EQ(tail, (Entries{"event : Tube Information cleared successfully",
                                     ReadBackShown(), "tx :x\\n", kSampleFieldsSet}));
        else
            EXPECT_EQ(tail, (Entries{"message TAG Write Failed", "event : TAG write failed",
                                     "tx :x\\n", kSampleFieldsSet}));
        // No CSV row is written, whether the clear succeeded or failed.
        EXPECT_TRUE(rig.journal.With("csv ").empty());
        // The flow rate is reset to "0" in every case, including failures.
        EXPECT_EQ(rig.form.record.StartFlowRate, "0");
    }
}

TEST(ClearTubeInfo, AnsweredNoChangesNothing) {
    OpsRig rig;
    rig.dialogs.answerYes = false;
    rig.ops.Run(WriteOp::ClearTube);
    EXPECT_EQ(rig.journal.entries, Entries{kEraseTube});
    // A No leaves the form exactly as FormRecord built it.
    EXPECT_EQ(rig.form.record, FormRecord());
}

} // namespace
} // namespace qx::test
