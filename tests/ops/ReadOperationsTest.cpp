// Read TAG Info and Read Tube Information against the fake unit.
#include "support/OpsRig.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;

// Sets the low Count bits, one per TagField: with three fields, (1 << 3) - 1 gives 0b111, so the
// mask names every field once.
TagFieldMask AllFields() {
    return (TagFieldMask{1} << static_cast<int>(TagField::Count)) - 1;
}

// The journal must match exactly: one read command, the event line before any field is set, all
// fields set in one entry, then the read row; no reset command follows.
TEST(ReadTagInfo, LogsBeforeFillingEveryFieldThenWritesTheReadRow) {
    OpsRig rig;
    rig.ops.ReadTagInfo();

    EXPECT_EQ(rig.journal.entries,
              (Entries{"tx :r13\\n", "event : TAG Read OK", "set " + FieldNames(AllFields()),
                       "csv read Read TAG"}));
    const TagRecord& f = rig.form.record;
    EXPECT_EQ(f.TagId, "20070530-0042");
    EXPECT_EQ(f.TubeLetter, "B");
    EXPECT_EQ(f.TubeNumber, "7");
    EXPECT_EQ(f.TubeType, 1);
    EXPECT_EQ(f.TDMethod, 1);
    EXPECT_EQ(f.TubeStatus, 5);
    EXPECT_EQ(f.PressureRatio, "0.0  ");
    EXPECT_EQ(f.RecollLetter, "B");
    EXPECT_EQ(f.RecollNumber, "9");
    EXPECT_EQ(f.SampleRef, "S123");
    EXPECT_EQ(f.PumpRef, "Q");
    EXPECT_EQ(f.SampMode, 0);
    EXPECT_EQ(f.SampStartDate.Date(), (CivilDateTime{2026, 12, 4}));
    EXPECT_EQ(f.SampStartTime.TimeText(), "02:16:32");
    EXPECT_EQ(f.SampEndTime.TimeText(), "04:33:04");
    EXPECT_EQ(f.StartFlowRate, "100");
    EXPECT_EQ(f.EndFlowRate, "80");
    // The row is a snapshot of the fields as just filled, new TAG ID included.
    ASSERT_EQ(rig.view.rowSnapshots.size(), 1u);
    EXPECT_EQ(rig.view.rowSnapshots[0], f);
    EXPECT_EQ(rig.port.Writes().size(), 1u) << "no reset after a good read";
}

// Blocks 7 to 12 are overwritten with kClearedBlock, so only the sample part of the tag reads as
// cleared.
TEST(ReadTagInfo, ClearedSampleBlocksEmptyTheTextsButKeepTheDatesShown) {
    OpsRig rig;
    for (int b = 7; b <= 12; ++b)
        rig.unit.blocks[static_cast<std::size_t>(b)] = kClearedBlock;
    const TagRecord before = rig.form.record;
    rig.ops.ReadTagInfo();

    const TagRecord& f = rig.form.record;
    EXPECT_EQ(f.SampleRef, "");
    EXPECT_EQ(f.PumpRef, "");
    EXPECT_EQ(f.SampMode, 0);
    EXPECT_EQ(f.StartFlowRate, "0");
    EXPECT_EQ(f.EndFlowRate, "0");
    // The date and time fields compare equal to the record from before the read, and the set entry
    // below must not name SampStartDate.
    EXPECT_EQ(f.SampStartDate, before.SampStartDate);
    EXPECT_EQ(f.SampStartTime, before.SampStartTime);
    EXPECT_EQ(f.SampEndDate, before.SampEndDate);
    EXPECT_EQ(f.SampEndTime, before.SampEndTime);
    EXPECT_EQ(rig.journal.With("set ").at(0).find("SampStartDate"), std::string::npos);
}

// With no tag the journal shows the event first, then a reset command, then the box; the record
// compares equal to its state before the read.
TEST(ReadTagInfo, NoTagLogsThenResetsThenShowsTheBox) {
    OpsRig rig;
    rig.unit.tagPresent = false;
    const TagRecord before = rig.form.record;
    rig.ops.ReadTagInfo();

    EXPECT_EQ(rig.journal.entries, (Entries{"tx :r13\\n", "event : TAG Read Failed", "tx :x\\n",
                                            "message TAG Read Failed"}));
    EXPECT_EQ(rig.form.record, before);
}

// Unlike Read TAG Info, only the twelve tube fields are set, and they are set before the event
// line is logged.
TEST(ReadTubeInfo, FillsTheTubeFieldsOnlyThenLogs) {
    OpsRig rig;
    rig.ops.ReadTubeInfo();

    TagFieldMask tube = 0;
    for (TagField f : {TagField::TagId, TagField::TubeLetter, TagField::TubeNumber,
                       TagField::TubeType, TagField::Adsorbent, TagField::TDMethod,
                       TagField::TubeStatus, TagField::PackingDate, TagField::ThermalCycles,
                       TagField::PressureRatio, TagField::RecollLetter, TagField::RecollNumber})
        tube |= FieldBit(f);
    EXPECT_EQ(rig.journal.entries, (Entries{"tx :r13\\n", "set " + FieldNames(tube),
                                            "event : TAG read ok", "csv read Read Tube Info"}));
    // The tube part of OldTagBlocks, read by hand; the sample part as it was.
    TagRecord expected = FormRecord();
    expected.TagId = "20070530-0042";
    expected.TubeNumber = "7"; // block 3 "00000701"
    expected.TubeType = 1;
    expected.TubeLetter = "B"; // block 4 "42000105"
    expected.Adsorbent = 0;
    expected.TDMethod = 1;
    expected.TubeStatus = 5;
    expected.PackingDate = CivilDateTime{2007, 1, 4, 0, 0, 1}; // block 5: day 0x0A00
    expected.ThermalCycles = "3";                              // block 6 "00030000"
    expected.PressureRatio = "0.0  ";
    expected.RecollLetter = "B"; // block 13 "42000009"
    expected.RecollNumber = "9";
    EXPECT_EQ(rig.form.record, expected);
    EXPECT_EQ(rig.form.record.SampleRef, "AB12") << "sample fields keep what they showed";
    EXPECT_EQ(rig.form.record.TagId, "20070530-0042");
}

// Here the box comes before the event line, and the journal holds no reset command after the
// failed read.
TEST(ReadTubeInfo, NoTagShowsTheBoxBeforeLoggingAndDoesNotReset) {
    OpsRig rig;
    rig.unit.tagPresent = false;
    rig.ops.ReadTubeInfo();
    EXPECT_EQ(rig.journal.entries,
              (Entries{"tx :r13\\n", "message TAG Read Failed", "event : TAG read failed"}));
}

// Read TAG Info waits 500 ms for the unit's "ack", Read Tube Information 200 ms.
TEST(ReadOperations, WaitForTheAckAsLongAsEachAllows) {
    // The delays straddle both limits: 199 and 201 fall on either side of the 200 ms tube wait,
    // 480 and 520 on either side of the 500 ms tag wait.
    const struct {
        std::int64_t ackAfterMs;
        bool tagReadOk, tubeReadOk;
    } cases[] = {{150, true, true},
                 {199, true, true},
                 {201, true, false},
                 {480, true, false},
                 {520, false, false}};
    // Each delay runs on two fresh rigs, so one read's journal and form never affect the other's
    // result.
    for (const auto& c : cases) {
        OpsRig tag;
        tag.unit.replyDelayMs = c.ackAfterMs;
        tag.ops.ReadTagInfo();
        EXPECT_EQ(tag.journal.With("event ").at(0),
                  c.tagReadOk ? "event : TAG Read OK" : "event : TAG Read Failed")
            << c.ackAfterMs;

        OpsRig tube;
        tube.unit.replyDelayMs = c.ackAfterMs;
        tube.ops.ReadTubeInfo();
        EXPECT_EQ(tube.journal.With("event ").at(0),
                  c.tubeReadOk ? "event : TAG read ok" : "event : TAG read failed")
            << c.ackAfterMs;
    }
}

// Any non-empty reply is a read: a short one is decoded as far as it goes.
TEST(ReadTagInfo, ShortReplyStillCountsAsARead) {
    OpsRig rig;
    // At eight characters per block, a reply cut to 40 holds exactly five blocks.
    rig.unit.readLength[1] = 40; // blocks 1 to 5
    rig.ops.ReadTagInfo();
    EXPECT_EQ(rig.journal.With("csv "), Entries{"csv read Read TAG"});
    // The tube number, from block 3, is still decoded from the blocks the short reply holds.
    EXPECT_EQ(rig.form.record.TubeNumber, "7");
    EXPECT_EQ(rig.form.record.ThermalCycles, "0") << "block 6 absent reads as 0";
    EXPECT_EQ(rig.form.record.SampleRef, "") << "absent blocks 7 and 8 give no characters";
}

} // namespace
} // namespace qx::test
