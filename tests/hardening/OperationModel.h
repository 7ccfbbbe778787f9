// What a tag operation must do against a faulty unit, worked out from the
// rules of the link and the operations rather than by running them: a small
// model of the serial line (what the link reads, what stays in the input
// buffer for the next attempt), of the simulated unit's faults, and of each
// operation's steps. The fault matrix compares the real run with it.
//
// The line model assumes the unit in fast mode: a reply is in the input
// buffer as soon as the command is sent, unless a delay holds it past the
// reader's wait, in which case it arrives before the next command's reply
// (the unit answers in order) and after any clearing of the buffers.
//
// One race it cannot decide: when a retry is answered by the late "ack" of
// the attempt before, the retry's own "ack" is still to come, and whichever
// block is written next may take it for its own. Its command, not yet read
// by the unit, can then be discarded with the output by the clearing of the
// buffers that starts the exchange after it; the chain of borrowed answers
// goes on until one command is lost that way or the operation pauses. So
// every block written after such a retry, up to the pause, may or may not
// reach the tag, and the read-back then decides.
#pragma once

#include "quendrix/ops/OperationPlan.h"
#include "quendrix/sim/Fault.h"
#include "quendrix/sim/TagStore.h"
#include "quendrix/tag/TagCodec.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace qx::test {

// The operations, with the check boxes that change their course: the two
// reads, and every write operation's plan, once as it is and once more with
// its check box ticked where it has one ("Clear Sample Info on Write?",
// "Set tube status to:").
enum class ReadOp { None, ReadTag, ReadTube };
struct MatrixOp {
    ReadOp read = ReadOp::None;
    const OperationPlan* plan = nullptr; // a write operation
    bool ticked = false;                 // its check box

    friend bool operator==(const MatrixOp&, const MatrixOp&) = default;
    friend bool operator<(const MatrixOp& a, const MatrixOp& b) { return a.Key() < b.Key(); }

private:
    std::tuple<int, int, bool> Key() const {
        return {static_cast<int>(read), plan ? static_cast<int>(plan->op) : -1, ticked};
    }
};
const std::vector<MatrixOp>& AllMatrixOps();
// A short column title, e.g. "WriteTube+clr".
const char* MatrixOpTitle(MatrixOp op);
// A row in the CSV log when it succeeds.
bool WritesCsv(MatrixOp op);

// The tube status the status boxes choose.
constexpr int kEndStatus = 3;
constexpr int kClearStatus = 6;

// The blocks the operation writes when nothing goes wrong, in order.
std::vector<int> BlocksWritten(MatrixOp op);
// The read that comes first, if the operation reads before writing (the two
// reads, End Sample): 1-based among the operation's reads.
bool HasFirstRead(MatrixOp op);
// The read-back after writing: 1-based among the operation's reads; 0 for
// the read operations, which have none.
unsigned ReadBackNumber(MatrixOp op);
// Characters of a read-back reply (or of End Sample's first read) that the
// operation needs whole: up to the end of the last block it compares.
unsigned CharsNeeded(MatrixOp op, bool firstRead);
// Commands sent when nothing goes wrong.
unsigned CommandCount(MatrixOp op);

enum class Outcome {
    Done,      // read, or written and verified
    Failed,    // "TAG Read Failed" / "TAG Write Failed"
    NoTag,     // End Sample could not read the tag first
    PortError, // an EComPort error ended it
};
const char* OutcomeText(Outcome outcome);

struct Prediction {
    Outcome outcome = Outcome::Done;
    // What the user and the logs see, in order: "message <text>",
    // "event <outcome text>", "csv read|write <operation name>".
    std::vector<std::string> report;
    sim::TagBlocks tag;            // the tag afterwards
    std::vector<std::string> sent; // the command lines the unit receives
    // Per line of `sent`: it may not reach the unit, or only in part. A retry
    // that reads a late "ack" of the attempt before returns at once, and the
    // next exchange's clearing of the buffers can discard the retry while
    // it is still on its way out.
    std::vector<bool> mayBeCut;
    // Blocks whose write may be lost in the race above, with what the block
    // holds if it is; when one of them is compared, the operation may fail
    // instead, with `failReport`.
    std::map<int, std::string> mayBeLost;
    bool mayFailInstead = false;
    std::vector<std::string> failReport;
    std::vector<int> compared; // blocks the verification compares
    sim::TagBlocks intended;   // what the operation means them to hold
    double worstCaseMs = 0;    // an upper bound on the run's duration
};

// The run of `op` for the form `form`, on a unit whose tag in the field holds
// `before`, with `faults` set just before the operation starts.
Prediction PredictOperation(MatrixOp op, const TagRecord& form, const sim::TagBlocks& before,
                            const std::vector<sim::Fault>& faults);

// Part of a reply: blocks 1 to 13 of the read-all reply, 8 characters each;
// shorter or empty where the reply stops early.
std::string ReplyBlock(const std::string& reply, int block);

} // namespace qx::test
