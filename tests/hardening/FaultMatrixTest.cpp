// Every tag operation against the simulated unit under every fault it can
// play, at every command of the operation where the fault changes something:
// the real operations, the real link and serial port, a pseudo-terminal, and
// the unit in fast mode; the pauses and time-outs are real.
//
// What each case must show is worked out by OperationModel from the fault
// and where it strikes. Each case then checks what may depend on timing:
//   - the messages, event lines and CSV rows, in order, and the outcome;
//   - the command lines sent, and the tag the model expects;
//   - an end within the model's worst case (plus a relative slack);
// and what holds however late a reply comes (the invariants):
//   - no crash, no unexpected error, nothing left busy or shown;
//   - the tag holds exactly what the unit acknowledged: replaying the writes
//     the unit answered (its transcript) over the old tag gives the tag;
//   - every write command is 14 characters and every command well formed;
//   - no CSV row for a failed operation, exactly one for a verified one;
//   - a verified write really is on the tag.
// A case whose fault puts a reply near one of the link's waits (a delay of
// 350 ms against the 500 ms wait for "ack" and the 200 ms one of the
// read-back, 600 ms against 500, characters 29 ms apart against the 2 s wait
// for the data) runs on virtual time instead (VirtualUnit.h): the same
// simulated unit and fault rules, the real link and operations, exact times.
// On the real clock such a case measures the machine: a loaded one turns a
// reply 150 ms inside a wait into one outside it. Every other case needs the
// real clock, the pseudo-terminal and the serial port to show what it shows.
// A starved machine can still make a reply late, so a real-time case whose
// only problems are of the first kind is run once more alone and fails only
// if it fails again (a case on virtual time has no such excuse); every such re-run is printed, and
// the matrix fails when more than kMaxRerunShare of its cases needed one. A broken invariant fails
// at once: running alone takes away exactly the pressure that shows a race. Cases run side by side
// in threads (each with its own unit and port), since they mostly wait. QUENDRIX_MATRIX_JOBS sets
// how many at once (default 32); QUENDRIX_MATRIX_FILTER runs only cases whose row or column holds
// the text. The table of outcomes, fault by operation, goes to standard output.
#include "OperationModel.h"
#include "VirtualUnit.h"
#include "quendrix/link/EComPort.h"
#include "support/SimRig.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace qx::test {
namespace {

using sim::CommandKind;
using sim::Fault;
using SteadyTime = std::chrono::steady_clock;

struct MatrixCase {
    std::string row; // the fault and where it strikes
    MatrixOp op;
    std::vector<Fault> faults;
};

// A delayed or trickled reply is timed against the link's waits: such a case
// runs on virtual time, where load cannot move a reply across a wait.
bool OnVirtualTime(const MatrixCase& c) {
    return std::any_of(c.faults.begin(), c.faults.end(), [](const Fault& f) {
        return f.kind == sim::FaultKind::Delay || f.kind == sim::FaultKind::Trickle;
    });
}

// Milliseconds on the rig's own clock.
double RigMs(const SimRig&) {
    return std::chrono::duration<double, std::milli>(SteadyTime::now().time_since_epoch()).count();
}
double RigMs(const VirtualSimRig& rig) {
    return static_cast<double>(rig.clock.NowMs());
}

struct CaseResult {
    bool finished = false;
    Outcome outcome = Outcome::Done;
    double ms = 0;
    double worstCaseMs = 0;
    bool lostInRace = false; // failed as the race after a late answer allows
    std::vector<std::string> problems;
    bool invariantBroken = false; // some problem is not a matter of timing
};

// A re-run alone is for a late reply now and then; more than this share of
// the cases needing one means the machine (or the code) is too slow for
// the matrix to mean anything. Measured: none to 4 of 580 on a quiet
// machine, in every build; 15 to 17 with two other builds running beside the
// sanitizer stages on 2 cores.
constexpr double kMaxRerunShare = 0.05;

// The model's worst case assumes replies on time; a loaded machine stretches
// each wait a little, so the slack grows with the run's length.
constexpr double kDurationFactor = 1.25;
constexpr double kDurationMarginMs = 500;

// ------------------------------------------------------------------ the cases

std::string Ordinal(std::size_t k) {
    return "write #" + std::to_string(k + 1);
}

std::vector<MatrixCase> AllCases() {
    std::vector<MatrixCase> cases;
    const auto& ops = AllMatrixOps();
    auto add = [&](std::string row, MatrixOp op, std::vector<Fault> faults) {
        cases.push_back({std::move(row), op, std::move(faults)});
    };

    for (MatrixOp op : ops)
        add("no fault", op, {});

    // On the write of each block, in the order the operation writes them.
    struct WriteFault {
        const char* name;
        Fault (*make)(int block);
    };
    const WriteFault writeFaults[] = {
        {"noanswer, every try", [](int b) { return Fault::NoAnswer().Block(b); }},
        {"noanswer, first try", [](int b) { return Fault::NoAnswer().Block(b).Nth(1); }},
        {"delay=600, first try", [](int b) { return Fault::Delay(600).Block(b).Nth(1); }},
        {"reply=ACK", [](int b) { return Fault::Reply("ACK").Block(b); }},
        {"reply=\\nack", [](int b) { return Fault::Reply("\nack").Block(b); }},
        {"stuck", [](int b) { return Fault::StuckBlock(b); }},
    };
    for (const WriteFault& wf : writeFaults) {
        for (std::size_t k = 0; k < 14; ++k) {
            for (MatrixOp op : ops) {
                const auto blocks = BlocksWritten(op);
                if (k < blocks.size())
                    add(std::string(wf.name) + ", " + Ordinal(k), op, {wf.make(blocks[k])});
            }
        }
    }

    // On a read: the read operations' read and End Sample's read before
    // writing ("read"), and the read-back after writing.
    struct ReadFault {
        const char* name;
        // The fault, given how many characters the operation needs whole;
        // nothing where it makes no sense.
        std::optional<Fault> (*make)(unsigned needed);
    };
    const ReadFault readFaults[] = {
        {"noanswer", [](unsigned) -> std::optional<Fault> { return Fault::NoAnswer(); }},
        {"delay=600", [](unsigned) -> std::optional<Fault> { return Fault::Delay(600); }},
        {"reply=ACK", [](unsigned) -> std::optional<Fault> { return Fault::Reply("ACK"); }},
        {"reply=\\nack", [](unsigned) -> std::optional<Fault> { return Fault::Reply("\nack"); }},
        {"reply=ack\\r\\n",
         [](unsigned) -> std::optional<Fault> { return Fault::Reply("ack\r\n"); }},
        {"short=0", [](unsigned) -> std::optional<Fault> { return Fault::ShortData(0); }},
        {"short=needed-1",
         [](unsigned n) -> std::optional<Fault> {
             if (n <= 1)
                 return std::nullopt;
             return Fault::ShortData(n - 1);
         }},
        {"short=needed",
         [](unsigned n) -> std::optional<Fault> {
             if (n >= 104)
                 return std::nullopt; // a full reply: nothing short about it
             return Fault::ShortData(n);
         }},
        {"trickle=29", [](unsigned) -> std::optional<Fault> { return Fault::Trickle(29); }},
    };
    for (const ReadFault& rf : readFaults) {
        for (const bool firstRead : {true, false}) {
            for (MatrixOp op : ops) {
                const unsigned nth = firstRead ? (HasFirstRead(op) ? 1 : 0) : ReadBackNumber(op);
                if (nth == 0)
                    continue;
                auto fault = rf.make(CharsNeeded(op, firstRead));
                if (!fault)
                    continue;
                fault->On(CommandKind::Read).Nth(nth);
                add(std::string(rf.name) + ", " + (firstRead ? "read" : "read-back"), op, {*fault});
            }
        }
    }

    // On every command of one kind.
    for (MatrixOp op : ops) {
        add("delay=350, every command", op, {Fault::Delay(350)});
        add("reply=ack\\r\\n, every command", op, {Fault::Reply("ack\r\n")});
        add("noanswer, every reset", op, {Fault::NoAnswer().On(CommandKind::Reset)});
    }

    // The tag leaves the field after k block writes (k = 0: before the
    // operation; k = all: before the read-back).
    for (std::size_t k = 0; k <= 14; ++k) {
        for (MatrixOp op : ops) {
            std::size_t writes = BlocksWritten(op).size();
            // A status written after the read-back: a tag gone before that
            // fails the read-back already ("all").
            if (op.ticked && op.plan->status == StatusWrite::AfterReadBack)
                --writes;
            if (k <= writes)
                add("remove after " + std::to_string(k) + " writes", op,
                    {Fault::RemoveTagAfter(static_cast<unsigned>(k))});
        }
    }

    // The cable comes out after k commands.
    for (unsigned k = 0; k < 17; ++k) {
        for (MatrixOp op : ops) {
            if (k < CommandCount(op))
                add("unplug after " + std::to_string(k) + " commands", op, {Fault::UnplugAfter(k)});
        }
    }
    return cases;
}

// --------------------------------------------------------------- the checks

// The command lines and the unit's note on each command it carried out (or
// lost), in the order it handled them.
std::vector<std::string> ExecutionNotes(const std::vector<sim::TranscriptEntry>& entries) {
    std::vector<std::string> notes;
    for (const auto& e : entries) {
        if (e.kind != sim::TranscriptEntry::Kind::Note)
            continue;
        const std::string& t = e.text;
        const bool isCommand = t.rfind("read:", 0) == 0 || t.rfind("read (", 0) == 0 ||
                               t.rfind("write block ", 0) == 0 || t == "reset" ||
                               t.rfind("reset (", 0) == 0 || t.rfind("config", 0) == 0;
        if (isCommand)
            notes.push_back(t);
    }
    return notes;
}

// The tag as the unit's answers say it must be: the old tag with every write
// the unit answered, block 2 (the TAG ID) and a stuck block excepted.
sim::TagBlocks ReplayAnsweredWrites(sim::TagBlocks tag, const std::vector<std::string>& lines,
                                    const std::vector<std::string>& notes, int stuckBlock,
                                    std::vector<std::string>& problems) {
    if (notes.size() > lines.size())
        problems.push_back("more commands handled than received");
    for (std::size_t i = 0; i < notes.size() && i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind(":w", 0) != 0 || line.size() != 14)
            continue;
        const bool answered =
            notes[i].size() < 9 || notes[i].compare(notes[i].size() - 9, 9, "no answer") != 0;
        const int block = std::stoi(line.substr(3, 2));
        if (answered && block != 2 && block != stuckBlock)
            tag[static_cast<std::size_t>(block)] = line.substr(5, 8);
    }
    return tag;
}

std::string Shown(const std::string& s) {
    return sim::Escape(s);
}

std::string ShownList(const std::vector<std::string>& v) {
    std::string out = "[";
    for (const auto& s : v)
        out += (out.size() > 1 ? ", " : "") + ("\"" + Shown(s) + "\"");
    return out + "]";
}

std::string ShownTag(const sim::TagBlocks& t) {
    std::string out;
    for (const auto& b : t)
        out += (out.empty() ? "" : " ") + b;
    return out;
}

// The lines the unit received are those predicted, but for retries that may
// have been cut off on their way out; after an unplug the next command may
// still reach the line unanswered.
bool SentAsPredicted(const std::vector<std::string>& lines, const Prediction& p) {
    std::size_t i = 0, j = 0;
    while (i < p.sent.size()) {
        if (j < lines.size() && lines[j] == p.sent[i]) {
            ++i;
            ++j;
        } else if (p.mayBeCut[i]) {
            ++i;
        } else {
            return false;
        }
    }
    const std::size_t extra = lines.size() - j;
    return extra == 0 || (extra == 1 && p.outcome == Outcome::PortError);
}

// The unit's note on a fragment of a retry that the link's clearing of the
// buffers cut off: `malformed command "<start of the retry>" (incomplete
// command discarded): no answer`.
bool IsCutRetry(const std::string& note, const Prediction& p) {
    const std::string head = "malformed command \"";
    const std::string tail = "\" (incomplete command discarded): no answer";
    if (note.rfind(head, 0) != 0 || note.size() < head.size() + tail.size() ||
        note.compare(note.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string fragment = note.substr(head.size(), note.size() - head.size() - tail.size());
    for (std::size_t i = 0; i < p.sent.size(); ++i)
        for (std::size_t n = 1; p.mayBeCut[i] && n < p.sent[i].size(); ++n)
            if (sim::Escape(p.sent[i].substr(0, n)) == fragment)
                return true;
    return false;
}

// The statuses chosen, and an operation's own check box ticked where the
// case says so.
void SetUpForm(FormState& form, MatrixOp op) {
    form.endStatus = kEndStatus;
    form.clearStatus = kClearStatus;
    if (!op.ticked)
        return;
    if (op.plan->sampleClearOption)
        form.*op.plan->sampleClearOption = true;
    if (op.plan->statusOption)
        form.*op.plan->statusOption = true;
}

void RunOperation(TagSession& ops, MatrixOp op) {
    switch (op.read) {
    case ReadOp::ReadTag:
        return ops.ReadTagInfo();
    case ReadOp::ReadTube:
        return ops.ReadTubeInfo();
    case ReadOp::None:
        return ops.Run(op.plan->op);
    }
}

template <class Rig> CaseResult RunCaseOn(const MatrixCase& c) {
    CaseResult r;
    // What a late reply can explain, and what nothing can.
    auto timing = [&](const std::string& what) { r.problems.push_back(what); };
    auto problem = [&](const std::string& what) {
        r.problems.push_back(what);
        r.invariantBroken = true;
    };

    Rig rig;
    SetUpForm(rig.form, c.op);
    rig.unit.StartTranscript();
    int stuckBlock = -1;
    for (const Fault& f : c.faults) {
        rig.unit.AddFault(f);
        if (f.kind == sim::FaultKind::StuckBlock)
            stuckBlock = f.block;
    }
    if (!rig.unit.WaitIdle())
        timing("the unit did not settle after the faults were set");
    const sim::TagBlocks before = rig.Blocks();
    const Prediction p = PredictOperation(c.op, rig.form.record, before, c.faults);

    const double start = RigMs(rig);
    bool portError = false;
    try {
        RunOperation(rig.ops, c.op);
    } catch (const EComPort& e) {
        portError = true;
        const std::string what = e.what();
        if (what.find(" (win error code: ") == std::string::npos)
            problem("port error without its error number: " + what);
    } catch (const std::exception& e) {
        problem(std::string("unexpected error: ") + e.what());
    }
    r.ms = RigMs(rig) - start;
    if (!rig.unit.WaitIdle(std::chrono::seconds(5)))
        timing("the unit was still busy 5 s after the operation");

    // What the user and the logs saw.
    std::vector<std::string> report;
    for (const auto& e : rig.journal.entries)
        if (e.rfind("message ", 0) == 0 || e.rfind("event ", 0) == 0 || e.rfind("csv ", 0) == 0)
            report.push_back(e);
    const bool success =
        std::any_of(report.begin(), report.end(),
                    [](const std::string& e) {
                        return e.rfind("event ", 0) == 0 && e.find("succes") != std::string::npos;
                    }) ||
        std::find(report.begin(), report.end(), "event : TAG Read OK") != report.end() ||
        std::find(report.begin(), report.end(), "event : TAG read ok") != report.end();
    if (portError)
        r.outcome = Outcome::PortError;
    else if (std::find(report.begin(), report.end(),
                       "message Unable to detect TAG, please check and try again") != report.end())
        r.outcome = Outcome::NoTag;
    else
        r.outcome = success ? Outcome::Done : Outcome::Failed;

    // A write lost in the race after a late answer (see OperationModel.h)
    // may turn success into failure, but only if a compared block shows it.
    const bool failedInstead =
        p.mayFailInstead && r.outcome == Outcome::Failed && report == p.failReport;
    r.lostInRace = failedInstead;
    if (failedInstead) {
        const sim::TagBlocks now = rig.Blocks();
        const bool explained = std::any_of(p.compared.begin(), p.compared.end(), [&](int b) {
            const auto it = p.mayBeLost.find(b);
            return it != p.mayBeLost.end() && now[static_cast<std::size_t>(b)] == it->second &&
                   it->second != p.intended[static_cast<std::size_t>(b)];
        });
        // A failure that no compared block explains is a false alarm, not a
        // write reported as done: a starved unit that lost the read-back
        // command gives exactly this, so it earns a re-run like any late reply.
        if (!explained)
            timing("failed, but every compared block holds what was written");
    } else {
        if (r.outcome != p.outcome)
            timing(std::string("outcome ") + OutcomeText(r.outcome) + ", expected " +
                   OutcomeText(p.outcome));
        if (report != p.report)
            timing("reported " + ShownList(report) + ", expected " + ShownList(p.report));
    }

    const auto csvRows = std::count_if(
        report.begin(), report.end(), [](const std::string& e) { return e.rfind("csv ", 0) == 0; });
    const long expectedRows = success && WritesCsv(c.op) ? 1 : 0;
    if (csvRows != expectedRows)
        problem(std::to_string(csvRows) + " CSV rows for " + (success ? "a verified" : "a failed") +
                " operation");

    r.worstCaseMs = p.worstCaseMs;
    if (r.ms > p.worstCaseMs * kDurationFactor + kDurationMarginMs)
        timing("took " + std::to_string(static_cast<int>(r.ms)) + " ms, worst case " +
               std::to_string(static_cast<int>(p.worstCaseMs)) + " ms");
    if (rig.progress.visible)
        problem("the progress window is still shown");
    if (rig.ops.Busy())
        problem("the operations are still busy");

    // What crossed the line.
    const auto lines = rig.unit.ReceivedLines();
    for (const auto& line : lines) {
        const bool write = line.rfind(":w", 0) == 0;
        if ((write && line.size() != 14) || (!write && line != ":r13\n" && line != ":x\n"))
            problem("sent \"" + Shown(line) + "\"");
    }
    if (!SentAsPredicted(lines, p))
        timing("sent " + ShownList(lines) + ", expected " + ShownList(p.sent));
    const auto entries = rig.unit.TranscriptEntries();
    std::uint64_t cutShort = 0;
    for (const auto& e : entries) {
        if (e.kind != sim::TranscriptEntry::Kind::Note || e.text.rfind("malformed", 0) != 0)
            continue;
        if (IsCutRetry(e.text, p))
            ++cutShort;
        else
            problem("the unit saw: " + e.text);
    }
    if (rig.unit.Stats().malformed != cutShort)
        problem("the unit counted " + std::to_string(rig.unit.Stats().malformed) +
                " malformed commands");

    // What the tag holds.
    const sim::TagBlocks after = rig.Blocks();
    std::vector<std::string> replayProblems;
    const sim::TagBlocks answered =
        ReplayAnsweredWrites(before, lines, ExecutionNotes(entries), stuckBlock, replayProblems);
    for (const auto& what : replayProblems)
        problem(what);
    if (after != answered)
        problem("tag " + ShownTag(after) + ", but the answered writes give " + ShownTag(answered));
    for (std::size_t b = 0; b < after.size(); ++b) {
        const auto lost = p.mayBeLost.find(static_cast<int>(b));
        const bool expected =
            after[b] == p.tag[b] || (lost != p.mayBeLost.end() && after[b] == lost->second);
        if (!expected) {
            timing("tag " + ShownTag(after) + ", expected " + ShownTag(p.tag));
            break;
        }
    }
    if (success)
        for (int b : p.compared)
            if (after[static_cast<std::size_t>(b)] != p.intended[static_cast<std::size_t>(b)])
                problem("verified, but block " + std::to_string(b) + " holds " +
                        after[static_cast<std::size_t>(b)]);
    if (!r.problems.empty()) {
        r.problems.push_back("what crossed the line:\n" + rig.unit.TranscriptText());
        // On virtual time nothing is late by chance: no re-run.
        if (std::is_same_v<Rig, VirtualSimRig>)
            r.invariantBroken = true;
    }
    r.finished = true;
    return r;
}

CaseResult RunCase(const MatrixCase& c) {
    return OnVirtualTime(c) ? RunCaseOn<VirtualSimRig>(c) : RunCaseOn<SimRig>(c);
}

// ---------------------------------------------------------------- the table

void PrintTable(std::ostream& out, const std::vector<MatrixCase>& cases,
                const std::vector<CaseResult>& results) {
    std::vector<std::string> rows;
    std::map<std::string, std::map<MatrixOp, std::string>> cells;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        if (!cells.count(c.row))
            rows.push_back(c.row);
        std::string cell = results[i].finished ? OutcomeText(results[i].outcome) : "HANG";
        if (results[i].lostInRace)
            cell += "*";
        if (!results[i].problems.empty())
            cell += "!";
        cells[c.row][c.op] = cell;
    }
    const auto& ops = AllMatrixOps();
    std::size_t rowWidth = 5;
    for (const auto& r : rows)
        rowWidth = std::max(rowWidth, r.size());
    auto pad = [](std::string s, std::size_t w) {
        s.resize(std::max(w, s.size()), ' ');
        return s;
    };
    out << "\nFault matrix: outcome of each operation under each fault\n"
        << "(ok = read or written and verified, FAIL = \"TAG ... Failed\", notag = \"Unable to "
           "detect TAG\", port = serial-port error, - = does not apply, ! = a check failed,\n"
           " * = a write lost to the race after a retry answered late, caught by the "
           "read-back)\n\n";
    out << pad("fault", rowWidth);
    for (MatrixOp op : ops)
        out << " | " << pad(MatrixOpTitle(op), 13);
    out << "\n" << std::string(rowWidth + ops.size() * 16, '-') << "\n";
    for (const auto& r : rows) {
        out << pad(r, rowWidth);
        for (MatrixOp op : ops) {
            const auto it = cells[r].find(op);
            out << " | " << pad(it == cells[r].end() ? "-" : it->second, 13);
        }
        out << "\n";
    }
    out << "\nWrites in order (write #1, #2, ...) and characters a read needs whole:\n";
    for (MatrixOp op : ops) {
        out << "  " << pad(MatrixOpTitle(op), 13) << " blocks";
        for (int b : BlocksWritten(op))
            out << " " << b;
        if (BlocksWritten(op).empty())
            out << " none";
        if (HasFirstRead(op))
            out << "; read needs " << CharsNeeded(op, true);
        if (ReadBackNumber(op))
            out << "; read-back needs " << CharsNeeded(op, false);
        out << "\n";
    }
}

unsigned JobCount() {
    if (const char* env = std::getenv("QUENDRIX_MATRIX_JOBS")) {
        const int n = std::atoi(env);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    return 32;
}

// Runs the cases at `indices`, `jobs` at a time, into `results`. False when
// some case was still running after `giveUp`: its thread is then left behind
// (it holds the shared state alive), and the caller must not return normally.
bool RunCases(const std::vector<MatrixCase>& cases, const std::vector<std::size_t>& indices,
              unsigned jobs, std::chrono::minutes giveUp, std::vector<CaseResult>& results) {
    struct Shared {
        std::mutex m;
        std::condition_variable done;
        std::vector<CaseResult> results;
        std::size_t finished = 0;
        std::atomic<std::size_t> next{0};
    };
    auto shared = std::make_shared<Shared>();
    shared->results.resize(indices.size());
    auto work =
        std::make_shared<const std::pair<std::vector<MatrixCase>, std::vector<std::size_t>>>(
            cases, indices);

    std::vector<std::thread> workers;
    jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(indices.size())));
    for (unsigned j = 0; j < jobs; ++j) {
        workers.emplace_back([shared, work] {
            for (;;) {
                const std::size_t k = shared->next++;
                if (k >= work->second.size())
                    return;
                CaseResult r;
                try {
                    r = RunCase(work->first[work->second[k]]);
                } catch (const std::exception& e) {
                    r.finished = true;
                    r.problems.push_back(std::string("the case itself failed: ") + e.what());
                    r.invariantBroken = true;
                }
                std::lock_guard lk(shared->m);
                shared->results[k] = std::move(r);
                ++shared->finished;
                shared->done.notify_all();
            }
        });
    }
    bool allDone = false;
    {
        std::unique_lock lk(shared->m);
        allDone =
            shared->done.wait_for(lk, giveUp, [&] { return shared->finished == indices.size(); });
        for (std::size_t k = 0; k < indices.size(); ++k)
            results[indices[k]] = shared->results[k];
    }
    for (auto& w : workers) {
        if (allDone)
            w.join();
        else
            w.detach();
    }
    return allDone;
}

TEST(FaultMatrix, EveryOperationUnderEveryFault) {
    std::vector<MatrixCase> cases = AllCases();
    if (const char* filter = std::getenv("QUENDRIX_MATRIX_FILTER")) {
        std::erase_if(cases, [&](const MatrixCase& c) {
            return c.row.find(filter) == std::string::npos &&
                   std::string(MatrixOpTitle(c.op)).find(filter) == std::string::npos;
        });
    }
    ASSERT_FALSE(cases.empty());

    // Far beyond the slowest case: a case still running then has hung.
    constexpr auto kGiveUp = std::chrono::minutes(10);
    const auto start = SteadyTime::now();
    std::vector<CaseResult> results(cases.size());
    std::vector<std::size_t> all(cases.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    const unsigned jobs = JobCount();
    bool allDone = RunCases(cases, all, jobs, kGiveUp, results);

    // The pauses and time-outs are real, so a machine starved for half a
    // second can make the unit's answer late. A case whose only problems are
    // such consequences runs once more on its own; it fails only if it fails
    // again. A case that broke an invariant is not given a second chance.
    std::vector<std::size_t> again;
    for (std::size_t i = 0; allDone && i < cases.size(); ++i)
        if (!results[i].problems.empty() && !results[i].invariantBroken)
            again.push_back(i);
    std::vector<CaseResult> firstTry = results;
    if (!again.empty())
        allDone = RunCases(cases, again, 1, kGiveUp, results);
    const double wallS = std::chrono::duration<double>(SteadyTime::now() - start).count();

    double caseS = 0;
    double slowest = 0; // the largest share of its worst case a case took
    for (const auto& r : firstTry) {
        caseS += r.ms / 1000;
        if (r.worstCaseMs > 0)
            slowest = std::max(slowest, r.ms / r.worstCaseMs);
    }
    PrintTable(std::cout, cases, results);
    const auto virtualCases = std::count_if(cases.begin(), cases.end(), OnVirtualTime);
    std::printf("\n%zu cases (%zu of them on virtual time), %u at a time: %.1f s of operations "
                "in %.1f s; the slowest took %.2f of its worst case\n",
                cases.size(), static_cast<std::size_t>(virtualCases), jobs, caseS, wallS, slowest);
    const std::size_t allowed = std::max<std::size_t>(
        1, static_cast<std::size_t>(kMaxRerunShare * static_cast<double>(cases.size())));
    // scripts/test.sh shows this line after ctest, passed or not.
    std::printf("Fault matrix re-runs: %zu of %zu cases run again alone (at most %zu allowed)\n",
                again.size(), cases.size(), allowed);
    for (std::size_t i : again) {
        std::printf("Fault matrix re-run (%s the second time): %s / %s; the first time:\n",
                    results[i].problems.empty() ? "passed" : "FAILED", cases[i].row.c_str(),
                    MatrixOpTitle(cases[i].op));
        for (const auto& p : firstTry[i].problems)
            std::printf("  %s\n", p.c_str());
    }
    std::fflush(stdout);
    RecordProperty("reruns", static_cast<int>(again.size()));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = cases[i].row + " / " + MatrixOpTitle(cases[i].op);
        if (!results[i].finished) {
            ADD_FAILURE() << name << ": still running after " << kGiveUp.count() << " minutes";
            continue;
        }
        for (const auto& p : results[i].problems)
            ADD_FAILURE() << name
                          << (results[i].invariantBroken ? " (no re-run: an invariant)" : "")
                          << ": " << p;
    }
    EXPECT_LE(again.size(), allowed) << "cases that needed a re-run alone, of " << cases.size();
    if (!allDone) {
        // Threads stuck in a case cannot be joined; leave at once.
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

} // namespace
} // namespace qx::test
