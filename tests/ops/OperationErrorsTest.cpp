// Serial-port errors in the middle of an operation, operations started while
// another one runs, the session's reports of a port that will not open and
// of a log row that could not be written, texts the code page cannot hold,
// and the one moment an operation reports at.
#include "quendrix/base/CodePage.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/EComPort.h"
#include "support/OpsRig.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;

struct Operation {
    const char* name;
    void (*run)(TagSession&);
};

const Operation kOperations[] = {
    {"ReadTagInfo", [](TagSession& s) { s.ReadTagInfo(); }},
    {"ReadTubeInfo", [](TagSession& s) { s.ReadTubeInfo(); }},
    {"WriteTubeInfo", [](TagSession& s) { s.Run(WriteOp::WriteTube); }},
    {"ClearTubeInfo", [](TagSession& s) { s.Run(WriteOp::ClearTube); }},
    {"StartSample", [](TagSession& s) { s.Run(WriteOp::StartSample); }},
    {"EndSample", [](TagSession& s) { s.Run(WriteOp::EndSample); }},
    {"ClearSampleInfo", [](TagSession& s) { s.Run(WriteOp::ClearSample); }},
};

bool Logged(const OpsRig& rig) {
    return !rig.journal.With("event ").empty() || !rig.journal.With("csv ").empty();
}

// The port vanishes while the unit is about to answer the n-th command: the
// error ends the operation where it stands, the progress window goes away,
// and nothing is logged or sent afterwards (not even the final reset).
TEST(OperationErrors, APortLostMidwayEndsTheOperationWithNothingLogged) {
    const struct {
        int op;            // index into kOperations
        int lostAtCommand; // the command whose reply never comes
        const char* lastSent;
        bool progressShown;
    } cases[] = {
        {0, 1, "tx :r13\\n", false},         {1, 1, "tx :r13\\n", false},
        {2, 4, "tx :wn0300002A01\\n", true}, {2, 9, "tx :x\\n", true}, // the reset after the writes
        {2, 10, "tx :r13\\n", true},                                   // the read-back
        {3, 2, "tx :wn0400000000\\n", true}, {4, 3, "tx :wn0901205037\\n", true},
        {5, 1, "tx :r13\\n", false}, // the first read: nothing written
        {5, 3, "tx :wn120064006E\\n", true}, {6, 6, "tx :wn1200000000\\n", true},
        {6, 8, "tx :r13\\n", true},
    };
    for (const auto& c : cases) {
        const Operation& op = kOperations[c.op];
        SCOPED_TRACE(std::string(op.name) + " lost at command " + std::to_string(c.lostAtCommand));
        OpsRig rig;
        rig.form.setStatusOnEnd = rig.form.setStatusOnClear = true;
        rig.unit.unplugAtCommand = c.lostAtCommand;
        try {
            op.run(rig.ops);
            ADD_FAILURE() << "no error";
        } catch (const EComPort& e) {
            EXPECT_STREQ(e.what(), "ReadFile function failed (win error code: 5)");
        }
        EXPECT_EQ(rig.port.Writes().size(), static_cast<std::size_t>(c.lostAtCommand));
        EXPECT_EQ(rig.journal.With("tx ").back(), c.lastSent);
        EXPECT_FALSE(rig.progress.visible);
        EXPECT_EQ(rig.journal.With("show").size(), c.progressShown ? 1u : 0u);
        EXPECT_FALSE(Logged(rig));
        EXPECT_TRUE(rig.journal.With("message ").empty());
        EXPECT_TRUE(rig.journal.With("set ").empty()) << "no field changed";
        EXPECT_FALSE(rig.ops.Busy()) << "the next operation may start";
    }
}

// With the port closed every operation fails at its first exchange, before
// anything is sent.
TEST(OperationErrors, AClosedPortFailsAtTheFirstExchange) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        OpsRig rig;
        rig.port.Close();
        try {
            op.run(rig.ops);
            ADD_FAILURE() << "no error";
        } catch (const EComPort& e) {
            EXPECT_STREQ(e.what(), "PurgeComm function failed (win error code: 9)");
        }
        EXPECT_TRUE(rig.port.Writes().empty());
        EXPECT_FALSE(rig.progress.visible);
        EXPECT_FALSE(Logged(rig));
        if (!rig.journal.With("show").empty()) {
            EXPECT_EQ(rig.journal.entries.back(), "hide");
        }
    }
}

// Pending events are let through between block writes; a click that starts
// another operation then must not run it, now or later.
TEST(OperationErrors, AnOperationStartedWhileAnotherRunsDoesNothing) {
    OpsRig rig;
    int nested = 0;
    bool inPump = false;
    rig.onPump = [&] {
        if (inPump)
            return; // were the guard broken, recursion stops here
        inPump = true;
        ++nested;
        EXPECT_TRUE(rig.ops.Busy());
        for (const Operation& op : kOperations)
            op.run(rig.ops);
        rig.ops.SampStartNow();
        rig.ops.SampEndNow();
        inPump = false;
    };
    rig.ops.Run(WriteOp::StartSample);
    rig.onPump = nullptr;

    EXPECT_EQ(nested, 5);
    EXPECT_EQ(rig.journal.With("confirm ").size(), 1u);
    EXPECT_EQ(rig.journal.With("set "), Entries{ReadBackShown()}) << "only the read-back";
    EXPECT_EQ(rig.journal.With("tx :r13").size(), 1u) << "only the read-back";
    EXPECT_EQ(rig.journal.With("event "),
              Entries{"event : Sample start Information written successfully"});
    EXPECT_FALSE(rig.ops.Busy());

    rig.ops.SampEndNow();
    EXPECT_EQ(rig.journal.entries.back(), "set SampEndDate SampEndTime") << "free again";
}

// The port is opened and reopened through the session, which reports a
// failure in a message and in an event line in the system's words; the
// window only asks.
TEST(SessionPort, APortThatWillNotOpenIsReportedAndLeftClosed) {
    // A program folder and a machine that do not exist: no device has a number.
    const auto nowhere = std::filesystem::temp_directory_path() / "quendrix-no-such-machine";
    const ComPortMap noDevices(nowhere.string(),
                               {(nowhere / "sys").string(), (nowhere / "dev").string()});
    OpsRig rig;
    EXPECT_TRUE(rig.ops.OpenPort(1, noDevices, true)) << "reopened";
    EXPECT_TRUE(rig.port.IsOpen());
    EXPECT_TRUE(rig.journal.With("message ").empty());

    rig.port.FailWith(FakeComPort::Op::Open, EACCES);
    EXPECT_FALSE(rig.ops.OpenPort(77, noDevices, true));
    EXPECT_FALSE(rig.port.IsOpen()) << "the old port was closed first";
    EXPECT_EQ(
        rig.journal.With("message "),
        Entries{"message Unable to open Comms Port. Please check port settings and try again"});
    const Entries lines = rig.journal.With("system event ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("system event : COM77 could not be opened: ", 0), 0u) << lines[0];
    EXPECT_TRUE(rig.journal.With("event ").empty()) << "no line in the code page's words";
}

// Every logged row is shown to the view (a read names the tube just read)
// and handed to the CSV log; one the log could not write is reported as the
// log words it, and the operation's own outcome stands.
TEST(SessionCsvLog, ARowThatCouldNotBeWrittenIsReportedAfterTheOutcome) {
    OpsRig rig;
    rig.view.csvFailure = ": CSV log not written: /logs/Tag_Read_20261206.csv: Disk full";
    rig.ops.ReadTagInfo();
    rig.view.csvFailure.clear();
    rig.ops.Run(WriteOp::StartSample);

    EXPECT_EQ(rig.view.rowsShown, (std::vector<CsvLogKind>{CsvLogKind::Read, CsvLogKind::Write}));
    EXPECT_EQ(rig.view.rows.size(), 2u);
    const Entries logged = rig.journal.With("system event ");
    EXPECT_EQ(
        logged,
        Entries{"system event : CSV log not written: /logs/Tag_Read_20261206.csv: Disk full"});
    const Entries all = rig.journal.entries;
    const auto csv = std::find(all.begin(), all.end(), std::string("csv read ") + kCsvReadTag);
    ASSERT_NE(csv, all.end());
    EXPECT_EQ(*(csv + 1), logged[0]) << "reported at once, after the row was offered";
    EXPECT_EQ(rig.journal.With("event ").size(), 2u) << "both outcomes still logged";
}

// What an operation did with a form that holds a text marked unstorable:
// "refused: <its message>", "row not written: <the event line>", "logged"
// (its row went to the CSV log) or "done" (it logs no row).
std::string Outcome(const Operation& op, const std::function<void(FormState&)>& mark) {
    OpsRig rig;
    mark(rig.form);
    try {
        op.run(rig.ops);
    } catch (const EUnstorableText& e) {
        EXPECT_TRUE(rig.port.Writes().empty()) << op.name << ": refused after sending";
        EXPECT_TRUE(rig.journal.entries.empty()) << op.name << ": refused after starting";
        return std::string("refused: ") + e.what();
    }
    EXPECT_TRUE(rig.journal.With("message ").empty()) << op.name;
    EXPECT_FALSE(rig.journal.With("event ").empty()) << op.name << ": no outcome";
    const Entries notWritten = rig.journal.With("system event ");
    if (!notWritten.empty())
        return "row not written: " + notWritten[0].substr(std::string("system event ").size());
    return rig.journal.With("csv ").empty() ? "done" : "logged";
}

// A text the code page cannot hold stops only an operation that would store
// it: on the tag (the fields of the blocks it makes from the form), or in its
// CSV row (every column's text and the comment). A write is refused before
// anything is asked or sent, naming the label, the character and where it
// cannot go; a read has stored nothing else, so it stands and says in the
// event log that its row was not written, and why. A field the operation
// sets itself is no longer marked.
TEST(UnstorableText, RefusesOnlyWhatTheOperationWouldStoreAndSaysWhereItCannotGo) {
    const auto field = [](TagField f, const char* character) {
        return [f, character](FormState& form) {
            form.unstorable[static_cast<std::size_t>(f)] = character;
        };
    };
    const auto comment = [](FormState& form) { form.unstorableComment = "\u044F"; };
    const std::string refRow = "row not written: : CSV log not written: Sample Ref holds "
                               "\"\u1EA5\", which the CSV log cannot store";
    const std::string refLog =
        "refused: Sample Ref holds \"\u1EA5\", which the CSV log cannot store";
    const std::string commentRow = "row not written: : CSV log not written: Sample Comments holds "
                                   "\"\u044F\", which the CSV log cannot store";
    const std::string commentLog =
        "refused: Sample Comments holds \"\u044F\", which the CSV log cannot store";
    const std::string letterLog =
        "refused: Tube Letter holds \"\u0416\", which the CSV log cannot store";
    const std::string statusLog =
        "refused: Tube Status holds \"\u0416\", which the CSV log cannot store";
    const struct {
        const char* marked;
        std::function<void(FormState&)> mark;
        // By kOperations: ReadTagInfo, ReadTubeInfo, WriteTubeInfo, ClearTubeInfo,
        // StartSample, EndSample, ClearSampleInfo.
        std::array<std::string, std::size(kOperations)> outcomes;
    } cases[] = {
        {"Sample Comments",
         comment,
         {commentRow, commentRow, commentLog, "done", commentLog, commentLog, "done"}},
        {"Sample Ref",
         field(TagField::SampleRef, "\u1EA5"),
         {"logged", refRow, refLog, "done",
          "refused: Sample Ref holds \"\u1EA5\", which a tag cannot store", refLog, "done"}},
        {"Pump Reference",
         field(TagField::PumpRef, "\u0416"),
         {"logged",
          "row not written: : CSV log not written: Pump Reference holds \"\u0416\", "
          "which the CSV log cannot store",
          "refused: Pump Reference holds \"\u0416\", which the CSV log cannot store", "done",
          "refused: Pump Reference holds \"\u0416\", which a tag cannot store",
          "refused: Pump Reference holds \"\u0416\", which the CSV log cannot store", "done"}},
        {"Tube Letter",
         field(TagField::TubeLetter, "\u0416"),
         {"logged", "logged", "refused: Tube Letter holds \"\u0416\", which a tag cannot store",
          "done", letterLog, letterLog, "done"}},
        // A list field's position goes to the tag, its text only to the log.
        {"Tube Status",
         field(TagField::TubeStatus, "\u0416"),
         {"logged", "logged", statusLog, "done", statusLog, statusLog, "done"}},
    };
    for (const auto& c : cases)
        for (std::size_t i = 0; i < std::size(kOperations); ++i)
            EXPECT_EQ(Outcome(kOperations[i], c.mark), c.outcomes[i])
                << c.marked << ", " << kOperations[i].name;
}

// Read Tube Information with a sample reference the code page cannot hold:
// the read stands (fields, event line), the row is dropped and the event log
// says so at once, and no box claims that the read failed.
TEST(UnstorableText, AReadWhoseRowCannotBeWrittenSaysSoAndStands) {
    OpsRig rig;
    rig.unit.blocks = OldTagBlocks();
    rig.form.unstorable[static_cast<std::size_t>(TagField::SampleRef)] = "\u1EA5";
    rig.ops.ReadTubeInfo();
    EXPECT_EQ(rig.journal.WithoutTx(),
              (Entries{"set TagId TubeLetter TubeNumber TubeType Adsorbent TDMethod TubeStatus "
                       "PackingDate ThermalCycles PressureRatio RecollLetter RecollNumber",
                       "event : TAG read ok",
                       "system event : CSV log not written: Sample Ref holds \"\u1EA5\", which "
                       "the CSV log cannot store"}));
    EXPECT_EQ(rig.form.record.TubeNumber, "7");
    EXPECT_EQ(rig.view.rowsShown, std::vector<CsvLogKind>{CsvLogKind::Read})
        << "the tube just read is still named";
    EXPECT_TRUE(rig.view.rows.empty());
    // Read TAG Info replaces the reference with the tag's: the row goes.
    rig.ops.ReadTagInfo();
    EXPECT_EQ(rig.journal.With("csv "), Entries{std::string("csv read ") + kCsvReadTag});
    EXPECT_TRUE(rig.form.unstorable[static_cast<std::size_t>(TagField::SampleRef)].empty());
}

// An operation reads the clock once, when its outcome is known: its event
// lines, its CSV row and a report of the row not written all carry that one
// moment, even on a clock that moves a second between two readings.
TEST(OperationMoment, EveryLineAndTheRowOfAnOperationShareOneReadingOfTheClock) {
    const struct {
        const char* name;
        std::function<void(OpsRig&)> setUp;
        std::function<void(TagSession&)> run;
    } cases[] = {
        {"ReadTagInfo", [](OpsRig&) {}, [](TagSession& s) { s.ReadTagInfo(); }},
        {"ReadTubeInfo", [](OpsRig&) {}, [](TagSession& s) { s.ReadTubeInfo(); }},
        {"ReadTubeInfo, row not storable", [](OpsRig& r) { r.form.unstorableComment = "\u044F"; },
         [](TagSession& s) { s.ReadTubeInfo(); }},
        {"WriteTubeInfo", [](OpsRig&) {}, [](TagSession& s) { s.Run(WriteOp::WriteTube); }},
        {"StartSample", [](OpsRig&) {}, [](TagSession& s) { s.Run(WriteOp::StartSample); }},
        {"EndSample, the status not taken",
         [](OpsRig& r) {
             r.form.setStatusOnEnd = true;
             r.form.endStatus = 2;
             r.unit.stuckBlocks.insert(4);
         },
         [](TagSession& s) { s.Run(WriteOp::EndSample); }},
        {"ClearSampleInfo, the status not acknowledged",
         [](OpsRig& r) {
             r.form.setStatusOnClear = true;
             r.form.clearStatus = 2;
             r.unit.unansweredWrites[4] = FakeTagUnit::kForever;
         },
         [](TagSession& s) { s.Run(WriteOp::ClearSample); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpsRig rig;
        rig.wallClock.tickSeconds = 1;
        rig.view.csvFailure = ": CSV log not written: /logs/Tag_20261206.csv: Disk full";
        c.setUp(rig);
        c.run(rig.ops);
        ASSERT_FALSE(rig.view.eventTimes.empty());
        const CivilDateTime at = rig.view.eventTimes.front();
        for (const CivilDateTime& t : rig.view.eventTimes)
            EXPECT_EQ(t.IsoText(), at.IsoText());
        for (const CivilDateTime& t : rig.view.rowTimes)
            EXPECT_EQ(t.IsoText(), at.IsoText());
        for (const CsvFields& row : rig.view.rows)
            EXPECT_EQ(row[CsvTime], rig.wallClock.DateTimeText(at));
        EXPECT_GE(rig.view.eventTimes.size() + rig.view.rowTimes.size(), 2u)
            << "lines and rows enough to differ";
    }
}

} // namespace
} // namespace qx::test
