// The operations over the real link, a pseudo-terminal and the simulated
// unit (replies at once, real pauses): what reaches the unit, what the tag
// holds afterwards, and the faults that matter.
#include "quendrix/link/EComPort.h"
#include "support/SimRig.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;
using sim::CommandKind;
using sim::Fault;

// The command lines the unit received since the transcript started.
Entries Received(SimRig& rig) {
    // WaitIdle lets the simulated unit take in every line already sent before they are collected;
    // if it does not settle, a failure is recorded and the lines received so far are still
    // returned.
    EXPECT_TRUE(rig.unit.WaitIdle());
    return rig.unit.ReceivedLines();
}

// Builds the expected write line for a block from its data text.
std::string Write(int block, const std::string& data) {
    return BuildWriteCommand(block, data);
}

// Each test gets a fresh SimRig, and SetUp starts the transcript so that Received returns only the
// lines the test's own operation sent.
class SimOperations : public ::testing::Test {
protected:
    SimRig rig;
    void SetUp() override { rig.unit.StartTranscript(); }
};

TEST_F(SimOperations, ReadTagInfoFillsTheFormFromTheTag) {
    rig.ops.ReadTagInfo();
    EXPECT_EQ(Received(rig), Entries{":r13\n"});
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : TAG Read OK"});
    EXPECT_EQ(rig.journal.With("csv "), Entries{"csv read Read TAG"});
    EXPECT_EQ(rig.form.record.TagId, "20070530-0042");
    EXPECT_EQ(rig.form.record.SampleRef, "S123");
    EXPECT_EQ(rig.form.record.EndFlowRate, "80");
}

TEST_F(SimOperations, ReadTubeInfoFillsTheTubeFieldsOnly) {
    rig.ops.ReadTubeInfo();
    EXPECT_EQ(Received(rig), Entries{":r13\n"});
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : TAG read ok"});
    EXPECT_EQ(rig.form.record.TubeNumber, "7");
    // The sample reference stays at the form's "AB12" rather than the tag's "S123" that
    // ReadTagInfo fills in, since only tube fields are read.
    EXPECT_EQ(rig.form.record.SampleRef, "AB12");
}

TEST_F(SimOperations, WriteTubeInfoPutsTheFormOnTheTag) {
    // With clearSampleOnWrite set, the tube write sends blocks 0 to 6 and 13 from the form, then
    // cleared text for blocks 7 to 12, then ":x", the read-back and a closing ":x".
    rig.form.clearSampleOnWrite = true;
    rig.ops.Run(WriteOp::WriteTube);

    const auto texts = FormTagBlocks();
    Entries expected;
    for (int b : {0, 1, 2, 3, 4, 5, 6, 13})
        expected.push_back(Write(b, texts[b]));
    for (int b = 7; b <= 12; ++b)
        expected.push_back(Write(b, kClearedBlock));
    for (const char* c : {":x\n", ":r13\n", ":x\n"})
        expected.push_back(c);
    EXPECT_EQ(Received(rig), expected);
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : Tube Information written successfully"});

    const auto tag = rig.Blocks();
    // Block 2 is sent from the form but keeps a different text on the tag.
    EXPECT_EQ(tag[2], "0A92002A") << "the unit keeps the TAG ID";
    for (int b : {0, 1, 3, 4, 5, 6, 13})
        EXPECT_EQ(tag[b], texts[b]) << b;
    for (int b = 7; b <= 12; ++b)
        EXPECT_EQ(tag[b], kClearedBlock) << b;
}

TEST_F(SimOperations, ClearTubeInfoZeroesTheTubeBlocks) {
    rig.ops.Run(WriteOp::ClearTube);
    const auto tag = rig.Blocks();
    for (int b : {3, 4, 5, 6, 13})
        EXPECT_EQ(tag[b], kClearedBlock) << b;
    // Block 12 is not a tube block and keeps its text.
    EXPECT_EQ(tag[12], "00640050");
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : Tube Information cleared successfully"});
    EXPECT_EQ(rig.form.record.StartFlowRate, "0");
}

TEST_F(SimOperations, StartSampleWritesTheSampleStart) {
    rig.ops.Run(WriteOp::StartSample);
    const auto tag = rig.Blocks();
    // Blocks 7 to 12 in order; block 11 keeps "266B2000" because Start Sample does not write it.
    const Entries expected{"20202020", "41423132", "01205037", "266B60BD", "266B2000", "0078006E"};
    EXPECT_EQ(Entries(tag.begin() + 7, tag.begin() + 13), expected);
    EXPECT_EQ(rig.journal.With("csv "), Entries{"csv write Write Sample Start"});
}

TEST_F(SimOperations, EndSampleWritesTheEndAndTheStatus) {
    rig.form.setStatusOnEnd = true;
    rig.form.endStatus = 3;
    rig.ops.Run(WriteOp::EndSample);
    // First read, blocks 11, 12 and 4, ":x", read-back, ":x".
    EXPECT_EQ(Received(rig), (Entries{":r13\n", ":wn11266C711B\n", ":wn120064006E\n",
                                      ":wn0442000103\n", ":x\n", ":r13\n", ":x\n"}));
    EXPECT_EQ(rig.Blocks()[4], "42000103");
    EXPECT_EQ(rig.form.record.TubeStatus, 3);
    EXPECT_EQ(rig.journal.With("csv "), Entries{"csv write Write Sample End"});
}

TEST_F(SimOperations, ClearSampleInfoZeroesTheSampleAndSetsTheStatus) {
    rig.form.setStatusOnClear = true;
    rig.form.clearStatus = 6;
    rig.ops.Run(WriteOp::ClearSample);
    const auto tag = rig.Blocks();
    for (int b = 7; b <= 12; ++b)
        EXPECT_EQ(tag[b], kClearedBlock) << b;
    EXPECT_EQ(tag[4], "42000106");
    EXPECT_EQ(rig.form.record.TubeStatus, 6);
    EXPECT_EQ(rig.journal.With("event "),
              Entries{"event : Sample Information cleared successfully"});
}

// ---------------------------------------------------------------------- faults

TEST_F(SimOperations, TagRemovedAfterThreeBlocksFailsTheTubeWrite) {
    rig.unit.AddFault(Fault::RemoveTagAfter(3));
    rig.ops.Run(WriteOp::WriteTube);

    const auto lines = Received(rig);
    const auto texts = FormTagBlocks();
    // Block 3 goes out three times unanswered; nothing after it is written.
    EXPECT_EQ(Entries(lines.begin(), lines.begin() + 6),
              (Entries{Write(0, texts[0]), Write(1, texts[1]), Write(2, texts[2]),
                       Write(3, texts[3]), Write(3, texts[3]), Write(3, texts[3])}));
    // After the failed block 3, the run still sends ":x", a read-back and a closing ":x".
    EXPECT_EQ(Entries(lines.begin() + 6, lines.end()), (Entries{":x\n", ":r13\n", ":x\n"}));
    EXPECT_EQ(rig.journal.With("message "), Entries{"message TAG Write Failed"});
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : TAG write failed"});
    EXPECT_TRUE(rig.journal.With("csv ").empty());
    EXPECT_EQ(rig.Blocks()[3], "00000701") << "blocks from the failure on keep their text";
}

TEST_F(SimOperations, ALostCommandIsRetriedAndTheWriteSucceeds) {
    // The second block write is lost on the line: no answer, not carried out.
    rig.unit.AddFault(Fault::NoAnswer().On(CommandKind::Write).Nth(2));
    rig.ops.Run(WriteOp::StartSample);
    const auto lines = Received(rig);
    // The lost block 8 write is sent a second time and then taken.
    EXPECT_EQ(Entries(lines.begin(), lines.begin() + 3),
              (Entries{":wn0720202020\n", ":wn0841423132\n", ":wn0841423132\n"}));
    EXPECT_EQ(rig.journal.With("event "),
              Entries{"event : Sample start Information written successfully"});
    EXPECT_EQ(rig.Blocks()[8], "41423132");
}

TEST_F(SimOperations, AStuckBlock1MakesEveryTubeWriteFail) {
    auto blocks = OldTagBlocks();
    // Block 1 starts with a known text and is stuck, so the write fails at the read-back while the
    // other blocks are still written.
    blocks[1] = "FEEFFE01";
    rig.unit.SetBlocks(rig.tagId, blocks);
    rig.unit.AddFault(Fault::StuckBlock(1));
    rig.ops.Run(WriteOp::WriteTube);
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : TAG write failed"});
    EXPECT_EQ(rig.Blocks()[1], "FEEFFE01");
    EXPECT_EQ(rig.Blocks()[3], "00002A01") << "the other blocks were written";
}

TEST_F(SimOperations, AShortFirstReadStopsEndSampleBeforeAnyWrite) {
    // Only the first read is cut to 60 characters, so End Sample stops before any write and the
    // tag stays as OldTagBlocks.
    rig.unit.AddFault(Fault::ShortData(60).Nth(1));
    rig.ops.Run(WriteOp::EndSample);
    EXPECT_EQ(Received(rig), Entries{":r13\n"});
    EXPECT_EQ(rig.journal.With("message "),
              Entries{"message Unable to detect TAG, please check and try again"});
    EXPECT_TRUE(rig.journal.With("event ").empty());
    EXPECT_EQ(rig.Blocks(), OldTagBlocks());
}

TEST_F(SimOperations, AShortReadBackFailsTheVerification) {
    // The read-back holds blocks 1 to 12 only: block 13 is compared, so the
    // tube write cannot be confirmed.
    rig.unit.AddFault(Fault::ShortData(96).On(CommandKind::Read));
    // Unlike Start Sample, the tube write compares block 13, so a read-back cut at 96 characters
    // fails it.
    rig.ops.Run(WriteOp::WriteTube);
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : TAG write failed"});
}

TEST_F(SimOperations, APortClosedDuringTheWritesEndsTheOperationQuietly) {
    // The cable comes out after the third block write was acknowledged.
    rig.unit.AddFault(Fault::UnplugAfter(3).On(CommandKind::Write));
    // The port error escapes Run as an EComPort rather than ending in a failure message.
    try {
        rig.ops.Run(WriteOp::StartSample);
        ADD_FAILURE() << "no error";
    } catch (const EComPort& e) {
        // The hang-up shows at the next read: the unit's side is gone (EIO).
        EXPECT_EQ(e.ErrorCode(), 5) << e.what();
    }
    // After the hang-up the progress window is hidden, "hide" is the last entry, no event, csv row
    // or message box is logged, and the operations are no longer busy.
    EXPECT_FALSE(rig.progress.visible);
    EXPECT_EQ(rig.journal.entries.back(), "hide");
    EXPECT_TRUE(rig.journal.With("event ").empty());
    EXPECT_TRUE(rig.journal.With("csv ").empty());
    EXPECT_TRUE(rig.journal.With("message ").empty());
    EXPECT_FALSE(rig.ops.Busy());
    const auto lines = rig.unit.ReceivedLines();
    // Only the three acknowledged writes reached the unit.
    EXPECT_EQ(lines, (Entries{":wn0720202020\n", ":wn0841423132\n", ":wn0901205037\n"}));
}

} // namespace
} // namespace qx::test
