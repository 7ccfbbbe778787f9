// A batch of new tubes against the simulated unit on a pseudo-terminal, its
// tags put in and taken out through the unit's control language: what
// reaches the unit for each tube, what the tags hold afterwards, and the
// faults that matter. The logs are a folder of daily files read through the
// register (RegisterTubeLookup).
#include "quendrix/records/RegisterTubeLookup.h"
#include "quendrix/session/TubeBatch.h"
#include "quendrix/sim/ControlChannel.h"
#include "support/BatchSimSupport.h"
#include "support/BatchSupport.h"
#include "support/SimRig.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;
using Outcome = BatchEntry::Outcome;
using sim::CommandKind;
using sim::Fault;

// Five tags' latest rows: B 1234 is on 20070530-0042 (last seen 2 November
// 2026) and on 20070530-0003; B 99 on 0001 and 0004.
RecordScanOptions DuplicateLogs() {
    // The scan reads the daily "Lab" files in the duplicates test folder, with a fixed now, so
    // that what counts as last seen does not depend on the clock.
    RecordScanOptions options;
    options.folder = std::string(QX_LOG_TEST_DATA) + "/duplicates";
    options.baseName = "Lab";
    options.now = {2026, 12, 1, 12, 0, 0};
    return options;
}

// SimRig plus a control interpreter over the simulated unit, a register lookup over DuplicateLogs
// and a TubeBatch; settings_ is declared before batch, so it is initialised first and batch
// receives it already filled.
struct BatchSimRig : SimRig {
    explicit BatchSimRig(BatchSettings settings = BatchOf(1)) : settings_(std::move(settings)) {
        unit.StartTranscript();
    }

    // A blank tag of serial `serial`, added through the control language.
    std::string AddBlankTag(int serial) { return test::AddBlankTag(control, serial); }
    // Runs one control-language line and returns its output; a failed line fails the test without
    // stopping it, printing the line and its error.
    std::string Control(const std::string& line) {
        const auto result = control.Execute(line);
        EXPECT_TRUE(result.ok) << line << ": " << result.error;
        return result.output;
    }
    Entries Received() {
        // WaitIdle comes first, so that lines still on their way to the unit are counted.
        EXPECT_TRUE(unit.WaitIdle());
        return unit.ReceivedLines();
    }

    sim::ControlInterpreter control{unit, CodePage(1252)};
    // The lookup is given the function DuplicateLogs itself, not one result of it.
    RegisterTubeLookup lookup{DuplicateLogs, CodePage(1252)};
    BatchSettings settings_;
    TubeBatch batch{ops, dialogs, wallClock, line.clock, &lookup, settings_};
};

TEST(BatchSim, TwentyTubesInOrderEachVerifiedAndLoggedAsASingleWrite) {
    // Twenty blank tags (serials 101 to 120) are written one after another: each is inserted, Next
    // writes one tube to it, and the tag is removed again.
    BatchSimRig rig(BatchOf(1, 20));
    std::vector<std::string> ids;
    for (int serial = 1; serial <= 20; ++serial)
        ids.push_back(rig.AddBlankTag(100 + serial));
    for (const std::string& id : ids) {
        rig.Control("insert " + id);
        const BatchStep step = rig.batch.Next();
        ASSERT_EQ(step.kind, BatchStep::Kind::Tube);
        ASSERT_EQ(step.entry->outcome, Outcome::Written) << step.entry->reason;
        rig.Control("remove");
    }
    EXPECT_TRUE(rig.batch.Complete());

    const Entries lines = rig.Received();
    std::size_t at = 0;
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        const std::string& id = ids[static_cast<std::size_t>(n - 1)];
        // What the tag holds: the template with its number.
        TagRecord tube = BatchOf(n).tube;
        tube.TubeNumber = std::to_string(n);
        const auto blocks = EncodeTagBlocks(tube, FormBlocks(kWriteTubePlan));
        EXPECT_EQ(rig.unit.GetBlocks(id)[3], blocks[3]);
        EXPECT_EQ(rig.unit.GetBlocks(id)[4], blocks[4]);
        EXPECT_EQ(rig.unit.GetBlocks(id)[2], id) << "the TAG ID is the tag's own";
        // One read, then the single write's commands: blocks 0 to 6 and 13,
        // reset, read back, reset.
        Entries expected{":r13\n"};
        // Twelve lines per tube: one read of block 13, eight writes, a reset, the read back and a
        // reset; for 20 tubes that is 240 lines in all, and the check after the loop leaves
        // nothing unaccounted for.
        for (int b : {0, 1, 2, 3, 4, 5, 6, 13})
            expected.push_back(BuildWriteCommand(b, blocks[static_cast<std::size_t>(b)]));
        for (const char* c : {":x\n", ":r13\n", ":x\n"})
            expected.push_back(c);
        // Checked before slicing, so a short transcript fails here instead of reading past its
        // end.
        ASSERT_LE(at + expected.size(), lines.size());
        EXPECT_EQ(Entries(lines.begin() + static_cast<std::ptrdiff_t>(at),
                          lines.begin() + static_cast<std::ptrdiff_t>(at + expected.size())),
                  expected);
        at += expected.size();
        // The row names the tag and the tube.
        const CsvFields& row = rig.view.rows.at(static_cast<std::size_t>(n - 1));
        EXPECT_EQ(row[CsvOperation], "Write Tube Info");
        EXPECT_EQ(row[CsvTubeNumber], std::to_string(n));
        EXPECT_EQ(row[CsvTagNumber], rig.batch.Entries()[static_cast<std::size_t>(n - 1)].tagId);
    }
    EXPECT_EQ(at, lines.size());
    EXPECT_EQ(rig.journal.With("event "),
              Entries(20, "event : Tube Information written successfully"));
    EXPECT_EQ(rig.journal.With("csv "), Entries(20, "csv write Write Tube Info"));
    // Blank tags are written without any confirmation being asked.
    EXPECT_TRUE(rig.journal.With("confirm ").empty()) << "blank tags are not asked about";
}

TEST(BatchSim, ATagPlacedTwiceAndATagThatHoldsATube) {
    BatchSimRig rig(BatchOf(1));
    const std::string first = rig.AddBlankTag(201);
    rig.Control("insert " + first);
    EXPECT_EQ(rig.batch.Next().entry->outcome, Outcome::Written);
    rig.Control("remove");
    // The same tag again is refused with the number it already got, and NextNumber stays at 2.
    rig.Control("insert " + first);
    const BatchStep again = rig.batch.Next();
    EXPECT_EQ(again.entry->outcome, Outcome::Refused);
    EXPECT_EQ(again.entry->reason, "Already written in this batch as B 1");
    EXPECT_EQ(rig.batch.NextNumber(), 2);

    // The rig's own tag holds tube B 7 (OldTagBlocks): asked by name.
    rig.Control("insert " + rig.tagId);
    rig.dialogs.answerYes = false;
    // Taken after the insert and before Next, so the comparison below counts only what Next sends.
    const std::size_t before = rig.Received().size();
    const BatchStep declined = rig.batch.Next();
    EXPECT_EQ(declined.entry->outcome, Outcome::Declined);
    EXPECT_EQ(rig.journal.With("confirm "),
              Entries{"confirm This TAG already holds tube B 7. Overwrite it with B 2?"});
    // Answered No: the only line sent is the read that found tube B 7, and the tag's blocks are
    // left as they were.
    EXPECT_EQ(rig.Received().size(), before + 1) << "only the read";
    EXPECT_EQ(rig.Blocks(), OldTagBlocks());
}

TEST(BatchSim, ANumberInTheLogsIsSkippedInTheBatchAndAskedInTheSingleWrite) {
    BatchSimRig rig(BatchOf(1234));
    rig.Control("insert " + rig.AddBlankTag(301));
    // B 1234 is in the logs, so the batch notes it, skips it and writes 1235.
    const BatchStep step = rig.batch.Next();
    EXPECT_EQ(step.notes,
              Entries{": B 1234 is already tag 20070530-0042, last seen 2026-11-02: skipped"});
    EXPECT_EQ(step.entry->number, "1235");
    EXPECT_EQ(step.entry->outcome, Outcome::Written);

    // The single write of B 99 over the same register: asked, answered No,
    // nothing sent.
    rig.ops.SetTubeNumberLookup(&rig.lookup);
    rig.form.record.TubeLetter = "B";
    rig.form.record.TubeNumber = "99";
    const std::size_t before = rig.Received().size();
    rig.dialogs.answerYes = false;
    // Emptied, so the check below sees only this run's questions.
    rig.journal.entries.clear();
    // The single write asks about a number found in the logs; answered No, it sends nothing at
    // all.
    rig.ops.Run(WriteOp::WriteTube);
    EXPECT_EQ(rig.journal.With("confirm "),
              Entries{"confirm B 99 is already tag 20070530-0001, last seen 2026-11-01. Write "
                      "anyway?"});
    EXPECT_EQ(rig.Received().size(), before) << "answered No: nothing sent";
    rig.journal.entries.clear();
    // The fake answers every question alike: Yes to both writes it.
    rig.dialogs.answerYes = true;
    rig.ops.Run(WriteOp::WriteTube);
    // Answered Yes, it goes on to the question about the tag already holding a tube, and then
    // writes.
    EXPECT_EQ(rig.journal.With("confirm "),
              (Entries{"confirm B 99 is already tag 20070530-0001, last seen 2026-11-01. Write "
                       "anyway?",
                       std::string("confirm ") + kOverwriteTagQuestion}));
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : Tube Information written successfully"});
}

TEST(BatchSim, ATagRemovedMidWriteAndAnUnpluggedUnitMarkTheTubeAndKeepTheNumber) {
    BatchSimRig rig(BatchOf(1));
    rig.Control("insert " + rig.AddBlankTag(401));
    // The fault takes the tag away during the write, so the read back finds no tag; the tube fails
    // and its number stays free (NextNumber is still 1).
    rig.unit.AddFault(Fault::RemoveTagAfter(3));
    const BatchStep removed = rig.batch.Next();
    EXPECT_EQ(removed.entry->outcome, Outcome::Failed);
    EXPECT_EQ(removed.entry->reason, "No TAG when reading back: taken away?");
    EXPECT_EQ(rig.journal.With("message "), Entries{"message TAG Write Failed"});
    EXPECT_EQ(rig.batch.NextNumber(), 1);
    rig.unit.ClearFaults();

    rig.Control("insert " + rig.AddBlankTag(402));
    // Unplugging during a write ends the step as UnitFailed with the system error in the reason,
    // keeps the number, adds no row and hides the progress box.
    rig.unit.AddFault(Fault::UnplugAfter(3).On(CommandKind::Write));
    const BatchStep unplugged = rig.batch.Next();
    EXPECT_EQ(unplugged.kind, BatchStep::Kind::UnitFailed);
    EXPECT_EQ(unplugged.entry->outcome, Outcome::Failed);
    EXPECT_NE(unplugged.entry->reason.find("win error code: 5"), std::string::npos)
        << unplugged.entry->reason;
    EXPECT_EQ(rig.batch.NextNumber(), 1);
    EXPECT_TRUE(rig.view.rows.empty());
    EXPECT_FALSE(rig.progress.visible);
}

TEST(BatchSim, PollingWritesEachNewTagOnceAndNothingButReadsMeanwhile) {
    BatchSimRig rig(BatchOf(1));
    rig.Control("remove");
    // Calls Poll every 50 ms until the span is over.
    const auto pollFor = [&rig](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            rig.batch.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    pollFor(std::chrono::milliseconds(2100));
    Entries idle = rig.Received();
    // 2100 ms with at most one read every 700 ms gives 2100 / 700 = 3 reads, plus one at the
    // start, hence 3 to 4, all of them reads of block 13.
    EXPECT_GE(idle.size(), 3u);
    EXPECT_LE(idle.size(), 4u) << "a read at most every 700 ms";
    EXPECT_EQ(idle, Entries(idle.size(), ":r13\n"));

    const std::string a = rig.AddBlankTag(501);
    const std::string b = rig.AddBlankTag(502);
    rig.Control("insert " + a);
    pollFor(std::chrono::milliseconds(2500));
    // The second tag goes in right after the first one's polling, and must be seen as new and
    // written in turn.
    rig.Control("insert " + b); // the next tube straight after, no gap
    pollFor(std::chrono::milliseconds(2500));
    Entries written;
    for (const BatchEntry& entry : rig.batch.Entries())
        written.push_back(std::string(OutcomeText(entry.outcome)) + " " + entry.number);
    EXPECT_EQ(written, (Entries{"Written 1", "Written 2"}));
    // Block 3 starts with the tube number zero-padded to six digits.
    EXPECT_EQ(rig.unit.GetBlocks(a)[3].substr(0, 6), "000001");
    EXPECT_EQ(rig.unit.GetBlocks(b)[3].substr(0, 6), "000002");

    // Polling stopped (the box cleared): nothing on the line for 2 s.
    const std::size_t stopped = rig.Received().size();
    // No Poll is called during these two seconds, and the count of received lines must not grow.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(rig.Received().size(), stopped);
}

} // namespace
} // namespace qx::test
