// A batch of new tubes against the fake unit on virtual time: each tube is
// a read and then Write Tube Information exactly as a single write does it;
// tags placed twice, tags that hold a tube, numbers the logs show on another
// tag, failures mid-write, and polling hands free. Also the single write's
// question about a number another tag holds.
#include "quendrix/session/TubeBatch.h"

#include "support/BatchSupport.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;
using Outcome = BatchEntry::Outcome;

// A blank tag (tube and sample blocks cleared) with its own TAG ID: serial
// `serial` of 30 May 2007, "20070530-00NN".
std::array<std::string, kTagBlockCount> BlankTag(int serial) {
    std::array<std::string, kTagBlockCount> blocks;
    blocks.fill(kClearedBlock);
    blocks[0] = "0000019A";
    blocks[1] = "FEEFFE00";
    char id[9];
    std::snprintf(id, sizeof id, "0A92%04X", serial);
    blocks[2] = id;
    return blocks;
}

std::string TagIdText(int serial) {
    char text[16];
    std::snprintf(text, sizeof text, "20070530-%04d", serial);
    return text;
}

// The logs as a table: letter and number -> the tags that hold them.
class TableLookup final : public ITubeNumberLookup {
public:
    bool Read() override {
        ++reads;
        return readable;
    }
    std::vector<TubeHolder> Holders(const std::string& letter,
                                    const std::string& number) const override {
        const auto it = held.find(letter + " " + number);
        return it == held.end() ? std::vector<TubeHolder>{} : it->second;
    }

    bool readable = true;
    int reads = 0;
    std::map<std::string, std::vector<TubeHolder>> held;
};

struct BatchRig : OpsRig {
    explicit BatchRig(BatchSettings settings = BatchOf(100), bool withLookup = true)
        : batch(ops, dialogs, wallClock, clock, withLookup ? &lookup : nullptr,
                std::move(settings)) {
        unit.blocks = BlankTag(1);
        // A tag's identity cannot be written: its block 2 acknowledges a
        // write and keeps its text, as on the simulated unit.
        unit.stuckBlocks = {2};
    }

    void Place(int serial) {
        unit.blocks = BlankTag(serial);
        unit.tagPresent = true;
    }

    // The commands sent, as the journal has them.
    Entries Sent() const { return journal.With("tx "); }

    TableLookup lookup;
    TubeBatch batch;
};

TEST(TubeBatch, EachTubeIsAReadThenTheSingleWriteUnasked) {
    // The single write of B 100 to a blank tag whose TAG ID was read, as
    // the reference: confirmed, then written, verified and logged.
    OpsRig single;
    single.unit.blocks = BlankTag(1);
    single.unit.stuckBlocks.insert(2); // a tag keeps its TAG ID, as the batch's does
    single.form.record.TubeLetter = "B";
    single.form.record.TubeNumber = "100";
    single.form.record.TagId = TagIdText(1);
    single.ops.Run(WriteOp::WriteTube);
    ASSERT_EQ(single.journal.entries.front(), std::string("confirm ") + kOverwriteTagQuestion);
    const Entries singleWrite(single.journal.entries.begin() + 1, single.journal.entries.end());

    BatchRig rig;
    const BatchStep step = rig.batch.Next();
    ASSERT_EQ(step.kind, BatchStep::Kind::Tube);
    ASSERT_TRUE(step.entry);
    EXPECT_EQ(step.entry->outcome, Outcome::Written);
    EXPECT_EQ(step.entry->letter, "B");
    EXPECT_EQ(step.entry->number, "100");
    EXPECT_EQ(step.entry->tagId, TagIdText(1));
    // One read, the form set to the tube, then the single write's every step.
    const Entries& e = rig.journal.entries;
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0], "tx :r13\\n");
    EXPECT_EQ(e[1], "set TagId TubeLetter TubeNumber TubeType Adsorbent TDMethod TubeStatus "
                    "PackingDate ThermalCycles PressureRatio RecollLetter RecollNumber");
    EXPECT_EQ(Entries(e.begin() + 2, e.end()), singleWrite);
    // The same row: the tube, with the tag's own TAG ID.
    ASSERT_EQ(rig.view.rows.size(), 1u);
    ASSERT_EQ(single.view.rows.size(), 1u);
    EXPECT_EQ(rig.view.rows[0], single.view.rows[0]);
    EXPECT_EQ(rig.view.rows[0][CsvTagNumber], TagIdText(1));
    EXPECT_EQ(rig.view.rows[0][CsvTubeNumber], "100");
    EXPECT_EQ(rig.batch.NextNumber(), 101);
}

TEST(TubeBatch, NumbersGoInOrderAndTheCountEndsTheBatch) {
    BatchRig rig(BatchOf(7, 3));
    for (int serial = 1; serial <= 3; ++serial) {
        rig.Place(serial);
        ASSERT_EQ(rig.batch.Next().kind, BatchStep::Kind::Tube);
    }
    Entries numbers;
    for (const BatchEntry& entry : rig.batch.Entries()) {
        EXPECT_EQ(entry.outcome, Outcome::Written);
        numbers.push_back(entry.letter + entry.number + " " + entry.tagId);
    }
    EXPECT_EQ(numbers, (Entries{"B7 " + TagIdText(1), "B8 " + TagIdText(2), "B9 " + TagIdText(3)}));
    EXPECT_EQ(rig.view.rows.size(), 3u);
    EXPECT_TRUE(rig.batch.Complete());
    rig.Place(4);
    const std::size_t sent = rig.Sent().size();
    EXPECT_EQ(rig.batch.Next().kind, BatchStep::Kind::Complete);
    EXPECT_EQ(rig.Sent().size(), sent) << "a complete batch sends nothing";
}

TEST(TubeBatch, ATagPlacedTwiceIsRefusedAndTheNumberIsNotUsedUp) {
    BatchRig rig;
    ASSERT_EQ(rig.batch.Next().entry->outcome, Outcome::Written);
    const std::size_t writes = rig.BlocksSent().size();
    const BatchStep again = rig.batch.Next();
    ASSERT_TRUE(again.entry);
    EXPECT_EQ(again.entry->outcome, Outcome::Refused);
    EXPECT_EQ(again.entry->reason, "Already written in this batch as B 100");
    EXPECT_EQ(rig.BlocksSent().size(), writes) << "nothing written";
    EXPECT_EQ(rig.batch.NextNumber(), 101);
    rig.Place(2);
    EXPECT_EQ(rig.batch.Next().entry->number, "101");
}

TEST(TubeBatch, ATagThatHoldsATubeIsAskedAboutByName) {
    BatchRig rig;
    rig.unit.blocks = OldTagBlocks(); // tube B 42 ... as block 3 and 4 say
    rig.unit.blocks[4] = "43000105";  // letter C
    rig.dialogs.answerYes = false;
    const BatchStep declined = rig.batch.Next();
    EXPECT_EQ(rig.journal.With("confirm "),
              Entries{"confirm This TAG already holds tube C 7. Overwrite it with B 100?"});
    ASSERT_TRUE(declined.entry);
    EXPECT_EQ(declined.entry->outcome, Outcome::Declined);
    EXPECT_EQ(declined.entry->reason, "Holds C 7");
    EXPECT_TRUE(rig.BlocksSent().empty());
    EXPECT_EQ(rig.batch.NextNumber(), 100);

    rig.dialogs.answerYes = true;
    const BatchStep written = rig.batch.Next();
    EXPECT_EQ(written.entry->outcome, Outcome::Written);
    EXPECT_EQ(written.entry->number, "100");
    EXPECT_EQ(rig.unit.blocks[3].substr(0, 6), "000064");
}

TEST(TubeBatch, ANumberAnotherTagHoldsInTheLogsIsSkippedAndSaid) {
    BatchRig rig;
    rig.lookup.held["B 100"] = {{"20070530-0042", "2026-11-02"}};
    rig.lookup.held["B 101"] = {{"20070530-0043", "2026-10-01"}};
    // The tag about to be written holds B 102 itself: no other tag does.
    rig.lookup.held["B 102"] = {{TagIdText(1), "2026-09-01"}};
    const BatchStep step = rig.batch.Next();
    EXPECT_EQ(step.notes,
              (Entries{": B 100 is already tag 20070530-0042, last seen 2026-11-02: skipped",
                       ": B 101 is already tag 20070530-0043, last seen 2026-10-01: skipped"}));
    EXPECT_EQ(
        rig.journal.With("event : B"),
        (Entries{"event : B 100 is already tag 20070530-0042, last seen 2026-11-02: skipped",
                 "event : B 101 is already tag 20070530-0043, last seen 2026-10-01: skipped"}));
    EXPECT_EQ(step.entry->number, "102");
    EXPECT_EQ(step.entry->outcome, Outcome::Written);
    EXPECT_TRUE(rig.journal.With("confirm ").empty()) << "the batch skips, it does not ask";

    // A tag the batch wrote holds what the batch wrote, whatever the logs
    // read at its start said of it.
    rig.lookup.held["B 103"] = {{TagIdText(1), "2026-11-02"}};
    rig.Place(2);
    EXPECT_EQ(rig.batch.Next().entry->number, "103");
    EXPECT_EQ(rig.lookup.reads, 1) << "the logs are read once per batch";
}

TEST(TubeBatch, LogsThatCannotBeReadAreSaidOnceAndNeverStopTheBatch) {
    BatchRig rig;
    rig.lookup.readable = false;
    const BatchStep first = rig.batch.Next();
    EXPECT_EQ(first.notes, Entries{kTubeNumberNotCheckedEvent});
    EXPECT_EQ(first.entry->outcome, Outcome::Written);
    rig.Place(2);
    EXPECT_TRUE(rig.batch.Next().notes.empty());
    EXPECT_EQ(rig.journal.With("event : The logs").size(), 1u);
}

TEST(TubeBatch, FailuresMarkTheTubeAndKeepItsNumber) {
    struct Case {
        const char* name;
        std::function<void(BatchRig&)> fault;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"tag taken away after three blocks", [](BatchRig& r) { r.unit.removeAfterWrites = 3; },
         "No TAG when reading back: taken away?"},
        {"a block that does not take", [](BatchRig& r) { r.unit.stuckBlocks.insert(5); },
         "The TAG does not hold what was written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BatchRig rig;
        c.fault(rig);
        const BatchStep step = rig.batch.Next();
        ASSERT_TRUE(step.entry);
        EXPECT_EQ(step.entry->outcome, Outcome::Failed);
        EXPECT_EQ(step.entry->reason, c.reason);
        EXPECT_EQ(step.entry->number, "100");
        EXPECT_EQ(rig.journal.With("message "), Entries{"message TAG Write Failed"});
        EXPECT_TRUE(rig.view.rows.empty()) << "a failed tube logs no row";
        EXPECT_EQ(rig.batch.NextNumber(), 100);
        // The next tag gets the number the failed one did not.
        rig.unit.removeAfterWrites = -1;
        rig.unit.stuckBlocks = {2};
        rig.Place(2);
        EXPECT_EQ(rig.batch.Next().entry->number, "100");
    }
}

TEST(TubeBatch, AnUnpluggedUnitMarksTheTubeAndEndsPolling) {
    BatchRig rig;
    rig.unit.unplugAtCommand = 4; // the read, two blocks, then the port is gone
    const BatchStep step = rig.batch.Next();
    EXPECT_EQ(step.kind, BatchStep::Kind::UnitFailed);
    ASSERT_TRUE(step.entry);
    EXPECT_EQ(step.entry->outcome, Outcome::Failed);
    EXPECT_NE(step.entry->reason.find("win error code"), std::string::npos) << step.entry->reason;
    EXPECT_EQ(rig.batch.NextNumber(), 100);
    EXPECT_TRUE(rig.view.rows.empty());
    EXPECT_FALSE(rig.progress.visible) << "the progress window is not left standing";
    EXPECT_FALSE(rig.ops.Busy());
}

TEST(TubeBatch, PollingReadsAtMostEvery700MsAndTagsEachNewTagOnce) {
    BatchRig rig;
    rig.unit.tagPresent = false;
    // The window's timer may fire more often than the batch reads.
    const auto pollFor = [&rig](std::int64_t ms) {
        const std::int64_t end = rig.clock.NowMs() + ms;
        while (rig.clock.NowMs() < end) {
            rig.batch.Poll();
            rig.clock.Advance(50);
        }
    };
    pollFor(7000);
    const Entries idle = rig.Sent();
    EXPECT_GE(idle.size(), 9u);
    EXPECT_LE(idle.size(), 11u) << "one read per 700 ms of 7 s";
    EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), [](const std::string& e) {
        return e == "tx :r13\\n";
    })) << "nothing but reads while no tag is there";

    rig.Place(1);
    pollFor(3000);
    rig.Place(2);
    pollFor(3000);
    rig.unit.tagPresent = false;
    pollFor(1500);
    rig.Place(1); // placed again after being taken away: refused, not written
    pollFor(3000);

    Entries list;
    for (const BatchEntry& entry : rig.batch.Entries())
        list.push_back(std::string(OutcomeText(entry.outcome)) + " " + entry.tagId + " " +
                       entry.number);
    EXPECT_EQ(list, (Entries{"Written " + TagIdText(1) + " 100", "Written " + TagIdText(2) + " 101",
                             "Refused " + TagIdText(1) + " 100"}));
    EXPECT_EQ(rig.view.rows.size(), 2u);
}

TEST(TubeBatch, PollingLeavesAFailedTagAloneUntilItIsPlacedAgain) {
    BatchRig rig;
    rig.unit.stuckBlocks.insert(5);
    for (int i = 0; i < 20; ++i) {
        rig.batch.Poll();
        rig.clock.Advance(700);
    }
    EXPECT_EQ(rig.batch.Entries().size(), 1u) << "one try, not one per poll";
    EXPECT_EQ(rig.journal.With("message ").size(), 1u);
}

// The single Write Tube Information asks about a number another tag holds.
struct SingleWriteRig : OpsRig {
    SingleWriteRig() {
        form.record.TubeLetter = "B";
        form.record.TubeNumber = "1234";
        form.record.TagId = TagIdText(1);
        ops.SetTubeNumberLookup(&lookup);
    }
    TableLookup lookup;
};

TEST(WriteTubeInfo, AsksBeforeWritingANumberAnotherTagHolds) {
    SingleWriteRig rig;
    rig.lookup.held["B 1234"] = {{"20070530-0042", "2026-11-02"}};
    rig.dialogs.answerYes = true;
    rig.ops.Run(WriteOp::WriteTube);
    EXPECT_EQ(rig.journal.With("confirm "),
              (Entries{"confirm B 1234 is already tag 20070530-0042, last seen 2026-11-02. "
                       "Write anyway?",
                       std::string("confirm ") + kOverwriteTagQuestion}));
    EXPECT_EQ(rig.journal.With("event "), Entries{"event : Tube Information written successfully"});
}

TEST(WriteTubeInfo, ANoToTheHeldNumberSendsNothing) {
    SingleWriteRig rig;
    rig.lookup.held["B 1234"] = {{"20070530-0042", "2026-11-02"}};
    rig.dialogs.answerYes = false;
    rig.ops.Run(WriteOp::WriteTube);
    EXPECT_EQ(rig.journal.With("confirm "),
              Entries{"confirm B 1234 is already tag 20070530-0042, last seen 2026-11-02. "
                      "Write anyway?"});
    EXPECT_TRUE(rig.journal.With("tx ").empty());
    EXPECT_TRUE(rig.journal.With("event ").empty());
}

TEST(WriteTubeInfo, TheTagItselfOrNoHolderIsNoQuestionAndUnreadableLogsAreSaid) {
    struct Case {
        const char* name;
        std::vector<TubeHolder> holders;
        bool readable;
        Entries extraEvents;
    };
    const std::vector<Case> cases = {
        {"nobody", {}, true, {}},
        {"the tag last read itself", {{TagIdText(1), "2026-11-02"}}, true, {}},
        {"logs unreadable",
         {{"20070530-0042", "2026-11-02"}},
         false,
         {std::string("event ") + kTubeNumberNotCheckedEvent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleWriteRig rig;
        rig.lookup.held["B 1234"] = c.holders;
        rig.lookup.readable = c.readable;
        rig.ops.Run(WriteOp::WriteTube);
        EXPECT_EQ(rig.journal.With("confirm ").size(), 1u) << "only the overwrite question";
        Entries events = c.extraEvents;
        events.push_back("event : Tube Information written successfully");
        EXPECT_EQ(rig.journal.With("event "), events);
    }
}

} // namespace
} // namespace qx::test
