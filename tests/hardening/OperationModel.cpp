/*
 * Predicts what a tag operation does against a faulty unit by walking its steps through a model of
 * the serial line instead of running the link. ModelLine keeps the tag, the faults, the unread
 * input and the replies still on their way. Each Send records the command, puts earlier late
 * replies ahead of it, and has Execute answer by the simulator's fault rules, either into the
 * input or into the late list. ModelOperation drives reads, writes, verification and reset through
 * ModelLine and fills the Prediction. PredictOperation builds both, turns a PortGone into
 * PortError, and copies the line's record and accumulated time into the result.
 */
#include "OperationModel.h"

#include "quendrix/sim/UnitCommand.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace qx::test {

namespace {

using sim::CommandKind;
using sim::Fault;
using sim::FaultKind;

// The link's waits (milliseconds).
constexpr unsigned kReplyWait = 500;  // "ack" to a write or reset
constexpr unsigned kDataWait = 2000;  // the 104 characters after "ack"
constexpr unsigned kRetryPause = 200; // after an unacknowledged write attempt
constexpr unsigned kReadPass = 12;    // one read pass may outlast a budget
constexpr unsigned kAttempts = 3;

// The contents of a cleared block; Zeros fills every block with it, and the clear-sample blocks
// are meant to hold it after the write.
const std::string kZeros = "00000000";

// Thrown by CheckPort once the unplug has taken effect; PredictOperation catches it, so any port
// step after the unplug ends the whole operation with PortError.
struct PortGone {};

// Characters below 33 off both ends.
std::string Trimmed(const std::string& s) {
    // b moves past leading characters below 33 and e back past trailing ones; when every character
    // is below 33, b meets e and the result is empty.
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return s.substr(b, e - b);
}

// Two uppercase hex digits with a leading zero, e.g. kClearStatus 6 gives "06"; StatusBlock uses
// it as the block's last two characters.
std::string Hex2(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(value));
    return buf;
}

// E.g. block 5 with "ABCDEFGH" gives ":wn05ABCDEFGH\n"; Send reads the block back from the two
// characters after ":wn", so the block number must fit in two digits.
std::string WriteCommand(int block, const std::string& data) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", block);
    return std::string(":wn") + digits + data + "\n";
}

// The serial line, the link's exchanges over it, and the unit behind it.
class ModelLine {
public:
    // tag is taken by value and moved in, so PredictOperation's `before` stays untouched. Each
    // fault is kept as a FaultState in order; one whose event has nothing to wait for takes effect
    // here and is marked spent.
    ModelLine(sim::TagBlocks tag, const std::vector<Fault>& faults) : tag_(std::move(tag)) {
        for (const Fault& f : faults) {
            sim::FaultState s;
            s.fault = f;
            // An event with nothing to wait for happens when it is set.
            if (sim::IsEventFault(f.kind) && f.after == 0) {
                Happen(f.kind);
                s.spent = true;
            }
            faults_.push_back(s);
        }
        // The unplug of a fault set before the operation is complete at once.
        if (unplugPending_)
            unplugged_ = true;
    }

    // The input is cleared once, before the first attempt, so a late reply still on its way is not
    // discarded between attempts. E.g. attempt 1 delayed 700 ms past the 500 ms wait: its "ack"
    // goes to late_, the read comes back empty and costs 512 + 200 ms; attempt 2's Send puts that
    // late "ack" first, the read accepts it, and the attempt is marked may-be-cut and borrowing_
    // starts.
    bool WriteBlock(int block, const std::string& data) {
        Clear();
        const std::string command = WriteCommand(block, data);
        for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
            // Taken before Send, since Send empties late_ into the input; when true, the "ack"
            // read may belong to the attempt before.
            const bool lateReplyWaiting = !late_.empty();
            Send(command, kReplyWait);
            if (Trimmed(ReadChars(3, kReplyWait)) == "ack") {
                if (lateReplyWaiting) {
                    mayBeCut_.back() = true;
                    borrowing_ = true;
                }
                return true;
            }
            ms_ += kRetryPause;
        }
        return false;
    }

    // 104 characters are the 13 blocks of 8; returns "" when the "ack" is missing or wrong,
    // otherwise the data, which can be shorter when a fault cuts or trickles it.
    std::string ReadAllBlocks(unsigned ackWait) {
        Clear();
        Send(":r13\n", ackWait);
        if (Trimmed(ReadChars(3, ackWait)) != "ack")
            return "";
        return Trimmed(ReadChars(104, kDataWait));
    }

    // The reply is read only to take it out of the input; a missing one just costs the wait.
    void ResetUnit() {
        Clear();
        Send(":x\n", kReplyWait);
        ReadChars(3, kReplyWait);
    }

    // The pause lets every answer arrive: no more borrowed "ack"s after it.
    void Pause(int ms) {
        // Each pause adds to the time bound, and ends any chain of borrowed answers.
        ms_ += ms;
        borrowing_ = false;
    }

    // The next command sent may not reach the unit, or only in part.
    void NextMayBeCut() { nextMayBeCut_ = true; }

    const sim::TagBlocks& Tag() const { return tag_; }
    const std::vector<std::string>& Sent() const { return sent_; }
    const std::vector<bool>& MayBeCut() const { return mayBeCut_; }
    const std::map<int, std::string>& MayBeLost() const { return mayBeLost_; }
    // The sum of every wait and delay charged, reported as the run's worst-case duration.
    double Ms() const { return ms_; }

private:
    // The unplug takes effect once the program has read the reply before it:
    // the next thing the link does on the port fails.
    void CheckPort() {
        if (unplugPending_)
            unplugged_ = true;
        if (unplugged_)
            throw PortGone{};
    }

    // Throws first when the port is gone. Only received input is dropped; late_ is kept, so those
    // replies land after the clearing, at the next Send.
    void Clear() {
        CheckPort();
        input_.clear();
    }

    // Consumes nextMayBeCut_, so a NextMayBeCut mark applies to exactly the next command sent.
    void Send(const std::string& command, unsigned wait) {
        CheckPort();
        sent_.push_back(command);
        mayBeCut_.push_back(nextMayBeCut_);
        nextMayBeCut_ = false;
        // While borrowing, the block's current tag contents are recorded before Execute changes
        // them, as what it holds if this write never arrives; emplace keeps the first entry when a
        // block is written twice.
        if (borrowing_ && command.rfind(":w", 0) == 0) {
            const int block = std::stoi(command.substr(3, 2));
            mayBeLost_.emplace(block, tag_[static_cast<std::size_t>(block)]);
            mayBeCut_.back() = true;
        }
        // A late reply to an earlier command comes before this one's.
        for (const std::string& r : late_)
            input_ += r;
        late_.clear();
        // Executed after the late replies are appended, so this command's own reply comes after
        // them.
        Execute(command, wait);
    }

    // A short read stands for a read that waited out its time-out: it costs the whole budget plus
    // one read pass. E.g. 3 wanted with "ac" waiting returns "ac" and adds 500 + 12 ms for
    // kReplyWait.
    std::string ReadChars(std::size_t count, unsigned budget) {
        const std::size_t n = std::min(count, input_.size());
        std::string out = input_.substr(0, n);
        input_.erase(0, n);
        if (n < count)
            ms_ += budget + kReadPass;
        return out;
    }

    // Without the tag in the field, reads and writes go unanswered. An unplug only becomes pending
    // here; CheckPort completes it at the next port action.
    void Happen(FaultKind kind) {
        if (kind == FaultKind::RemoveTag)
            inField_ = false;
        else if (kind == FaultKind::Unplug)
            unplugPending_ = true;
    }

    // The unit carries the command out under the faults in force, by the
    // simulator's own fault rules.
    void Execute(const std::string& line, unsigned wait) {
        const sim::ParsedCommand parsed = sim::ParseUnitCommand(line);
        const sim::UnitCommand& c = *parsed.command;

        // The effect of every fault in force on this command: loss, delay, character spacing, a
        // replaced acknowledgement, cut data, a stuck write and the events it triggers.
        const sim::FaultEffect effect = sim::ApplyFaults(faults_, c);
        const auto delay = static_cast<unsigned>(effect.delay.count());
        const auto spacing = static_cast<unsigned>(effect.spacing.count());

        std::optional<std::string> reply;
        // A fault's own text replaces "ack", and the link's Trimmed comparison with "ack" then
        // fails.
        const std::string ack = effect.ackText.value_or("ack");
        const bool tagCommand = c.kind == CommandKind::Read || c.kind == CommandKind::Write;
        // Only reads and writes need the tag, so a reset is still answered after the tag is
        // removed.
        if (effect.lost || (tagCommand && !inField_)) {
            // no answer
        } else if (c.kind == CommandKind::Read) {
            std::string data;
            // Blocks from 1 up, skipping block 0; ReplyBlock counts the reply from block 1 to
            // match.
            for (int b = 1; b < kTagBlockCount; ++b)
                data += tag_[static_cast<std::size_t>(b)];
            if (effect.dataChars)
                data.resize(std::min<std::size_t>(data.size(), *effect.dataChars));
            // Trickled characters: those that arrive within the reader's wait
            // for the data (the "ack" itself comes well within its wait).
            if (spacing > 0)
                data.resize(std::min<std::size_t>(data.size(), kDataWait / spacing));
            reply = ack + data;
        } else if (c.kind == CommandKind::Write) {
            // Block 2 and stuck writes leave the tag unchanged, yet the write is still
            // acknowledged.
            if (c.block != 2 && !effect.stuck)
                tag_[static_cast<std::size_t>(c.block)] = c.data;
            reply = ack;
        } else {
            reply = ack;
        }

        if (reply) {
            // Trickling costs the spacing for each character sent.
            ms_ += spacing * reply->size();
            // E.g. delay 700 ms against a 500 ms wait: the reply goes late and only 200 ms is
            // charged here, because the reader's short read charges its own 500 + 12 ms. A shorter
            // delay is charged in full and the reply is readable at once.
            if (delay >= wait) {
                late_.push_back(*reply);
                ms_ += delay - wait;
            } else {
                input_ += *reply;
                ms_ += delay;
            }
        }
        // Events follow the reply, so an unplug triggered by this command fails only the port
        // action after it.
        for (const auto& [kind, id] : effect.events)
            Happen(kind);
    }

    sim::TagBlocks tag_;
    bool inField_ = true;
    bool unplugPending_ = false;
    bool unplugged_ = false;
    std::vector<sim::FaultState> faults_;
    std::string input_;             // received, not yet read
    std::vector<std::string> late_; // replies still on their way
    std::vector<std::string> sent_;
    std::vector<bool> mayBeCut_;
    bool nextMayBeCut_ = false;
    bool borrowing_ = false;               // the race after a retry answered late
    std::map<int, std::string> mayBeLost_; // block -> what it holds if the write is lost
    double ms_ = 0;
};

// The operations, step by step, as the user and the logs must see them.
class ModelOperation {
public:
    // The form is encoded once into texts_. The intended and final tag blocks are cleared so only
    // what this run sets shows.
    ModelOperation(MatrixOp op, const TagRecord& form, ModelLine& line, Prediction& p)
        : op_(op), line_(line), p_(p), texts_(EncodeTagBlocks(form)) {
        p_.intended = p_.tag = {};
    }

    void Run() {
        switch (op_.read) {
        case ReadOp::ReadTag:
            return ReadTag();
        case ReadOp::ReadTube:
            return ReadTube();
        case ReadOp::None:
            return Write(*op_.plan);
        }
    }

private:
    void Report(std::string entry) { p_.report.push_back(std::move(entry)); }

    // Stops at the first block whose write gets no "ack" after every attempt; later blocks are
    // never sent.
    bool Run(const std::vector<int>& blocks, const sim::TagBlocks& texts) {
        for (int b : blocks)
            if (!line_.WriteBlock(b, texts[static_cast<std::size_t>(b)]))
                return false;
        return true;
    }

    // Pause, reset, pause, read back, compare.
    bool Verify(const OperationPlan& plan, const std::vector<int>& compared,
                const sim::TagBlocks& texts, std::string& reply) {
        // compared and intended are recorded before any step, so they are set even when
        // verification fails.
        p_.compared = compared;
        for (int b : compared)
            p_.intended[static_cast<std::size_t>(b)] = texts[static_cast<std::size_t>(b)];
        line_.Pause(plan.settleAfterWriteMs);
        line_.ResetUnit();
        line_.Pause(plan.settleAfterResetMs);
        reply = line_.ReadAllBlocks(kReadBackAckWaitMs);
        // An unanswered read-back fails. A short one fails at the first compared block it does not
        // cover, since ReplyBlock then returns fewer than 8 characters.
        if (reply.empty())
            return false;
        for (int b : compared)
            if (ReplyBlock(reply, b) != texts[static_cast<std::size_t>(b)])
                return false;
        // A compared block that may have lost its write, and would then differ from what was
        // meant, means the real run may fail here instead; the prediction keeps success and adds
        // the failure report as the alternative.
        for (const auto& [block, ifLost] : line_.MayBeLost()) {
            const bool isCompared =
                std::find(compared.begin(), compared.end(), block) != compared.end();
            if (isCompared && ifLost != texts[static_cast<std::size_t>(block)]) {
                p_.mayFailInstead = true;
                p_.failReport = {std::string("message ") + plan.failureMessage,
                                 std::string("event ") + plan.failureEvent};
            }
        }
        return true;
    }

    // On failure the failed event is reported before the reset and the message after it.
    void ReadTag() {
        const std::string r = line_.ReadAllBlocks(kReadTagAckWaitMs);
        if (r.empty()) {
            p_.outcome = Outcome::Failed;
            Report(std::string("event ") + kReadTagFailedEvent);
            line_.ResetUnit();
            Report(std::string("message ") + kReadFailedMessage);
            return;
        }
        Report(std::string("event ") + kReadTagOkEvent);
        Report(std::string("csv read ") + kCsvReadTag);
    }

    // Unlike ReadTag, a failed tube read reports the message before the event and sends no reset.
    void ReadTube() {
        const std::string r = line_.ReadAllBlocks(kReadBackAckWaitMs);
        if (r.empty()) {
            p_.outcome = Outcome::Failed;
            Report(std::string("message ") + kReadFailedMessage);
            Report(std::string("event ") + kReadTubeFailedEvent);
            return;
        }
        Report(std::string("event ") + kReadTubeOkEvent);
        Report(std::string("csv read ") + kCsvReadTube);
    }

    // The status block: the block as the tag holds it with the status the
    // operation's box chooses in its last two characters.
    static std::string StatusBlock(const std::string& asRead, const OperationPlan& plan) {
        // E.g. "12345601" read for End Sample becomes "12345603"; an earlier status in the last
        // two characters is replaced.
        const int status = plan.op == WriteOp::EndSample ? kEndStatus : kClearStatus;
        return asRead.substr(0, 6) + Hex2(status);
    }

    void Write(const OperationPlan& plan) {
        // The check box changes nothing when the plan has no status write or no clear-sample
        // option.
        const bool setStatus = op_.ticked && plan.status != StatusWrite::None;
        const bool clearSample = op_.ticked && plan.sampleClearOption;
        sim::TagBlocks texts = plan.source == BlockSource::Cleared ? Zeros() : texts_;
        if (plan.readsFirst) {
            const std::string first = line_.ReadAllBlocks(kReadBackAckWaitMs);
            // The start flow rate and the tube block are taken from the tag,
            // so a read cut short before the end of the flow-rate block is
            // as good as none.
            const std::string flowRates = ReplyBlock(first, kFlowRateBlock);
            // Anything but 8 characters means the first read was unanswered or stopped before the
            // end of the flow-rate block.
            if (flowRates.size() != 8) {
                p_.outcome = Outcome::NoTag;
                Report(std::string("message ") + kNoTagMessage);
                return;
            }
            auto& ours = texts[static_cast<std::size_t>(kFlowRateBlock)];
            // The first four characters come from the tag and the rest from the form, e.g. tag
            // "1234ABCD" and form "0000WXYZ" give "1234WXYZ".
            ours = flowRates.substr(0, 4) + ours.substr(4);
            if (setStatus)
                texts[static_cast<std::size_t>(kTubeStatusBlock)] =
                    StatusBlock(ReplyBlock(first, kTubeStatusBlock), plan);
        }
        // A trailing block is written only when the plan has one (not negative), and a trailing
        // status write only when the box is ticked.
        const bool trailing =
            plan.trailing >= 0 && (plan.status != StatusWrite::Trailing || setStatus);
        // The trailing block follows only a complete run; its own result is left for the read-back
        // to decide.
        if (Run(plan.run, texts) && trailing)
            line_.WriteBlock(plan.trailing, texts[static_cast<std::size_t>(plan.trailing)]);
        // The clear runs whether or not the writes before it succeeded, and its result is not
        // checked here; the read-back decides.
        if (clearSample)
            Run(kClearSamplePlan.run, Zeros());
        std::vector<int> compared = plan.compared;
        sim::TagBlocks meant = texts;
        if (clearSample) {
            for (int b : kClearSamplePlan.run)
                meant[static_cast<std::size_t>(b)] = kZeros;
            compared.insert(compared.end(), kClearSamplePlan.run.begin(),
                            kClearSamplePlan.run.end());
        }
        std::string reply;
        // The comparison uses the blocks as meant after the clear, so a clear-sample block must
        // read back as zeros.
        if (Verify(plan, compared, meant, reply)) {
            Report(std::string("event ") + plan.successEvent);
            if (plan.csvOperation)
                Report(std::string("csv write ") + plan.csvOperation);
            const std::string notWritten = std::string("event ") + kStatusNotWrittenEvent;
            // A trailing status is judged by the read-back alone, even though the write itself was
            // acknowledged.
            if (setStatus && plan.status == StatusWrite::Trailing) {
                // The status counts as set when the read-back shows it.
                if (ReplyBlock(reply, kTubeStatusBlock) !=
                    texts[static_cast<std::size_t>(kTubeStatusBlock)])
                    Report(notWritten);
            } else if (setStatus && plan.status == StatusWrite::AfterReadBack) {
                // Not written when the clear fails instead.
                if (p_.mayFailInstead)
                    line_.NextMayBeCut();
                // Written after the read-back: the unit's "ack" is all there is.
                if (!line_.WriteBlock(kTubeStatusBlock,
                                      StatusBlock(ReplyBlock(reply, kTubeStatusBlock), plan)))
                    Report(notWritten);
            }
        } else {
            // Verification failed or no read-back came: the failure message, then the failure
            // event.
            p_.outcome = Outcome::Failed;
            Report(std::string("message ") + plan.failureMessage);
            Report(std::string("event ") + plan.failureEvent);
        }
        // Reset runs at the end on success and on failure alike.
        line_.ResetUnit();
    }

    static sim::TagBlocks Zeros() {
        sim::TagBlocks z;
        z.fill(kZeros);
        return z;
    }

    MatrixOp op_;
    ModelLine& line_;
    Prediction& p_;
    sim::TagBlocks texts_;
};

// The flow-rate block must come whole from End Sample's first read; the
// read-back, up to the last block compared.
unsigned LastComparedChars(MatrixOp op) {
    // E.g. compared blocks {3, 5} give 40 characters, the end of block 5 when blocks are counted
    // from 1; ticked clear-sample blocks count too.
    int last = 0;
    for (int b : op.plan->compared)
        last = std::max(last, b);
    if (op.ticked && op.plan->sampleClearOption)
        for (int b : kClearSamplePlan.run)
            last = std::max(last, b);
    return static_cast<unsigned>(last) * 8;
}

} // namespace

const std::vector<MatrixOp>& AllMatrixOps() {
    // Built once: the two reads first, then each write plan unticked, followed by its ticked form
    // when it has a check box.
    static const std::vector<MatrixOp> ops = [] {
        std::vector<MatrixOp> all{{ReadOp::ReadTag}, {ReadOp::ReadTube}};
        for (const OperationPlan* plan : kWritePlans) {
            all.push_back({ReadOp::None, plan, false});
            if (plan->sampleClearOption || plan->status != StatusWrite::None)
                all.push_back({ReadOp::None, plan, true});
        }
        return all;
    }();
    return ops;
}

const char* MatrixOpTitle(MatrixOp op) {
    switch (op.read) {
    case ReadOp::ReadTag:
        return "ReadTag";
    case ReadOp::ReadTube:
        return "ReadTube";
    case ReadOp::None:
        break;
    }
    switch (op.plan->op) {
    case WriteOp::WriteTube:
        return op.ticked ? "WriteTube+clr" : "WriteTube";
    case WriteOp::ClearTube:
        return "ClearTube";
    case WriteOp::StartSample:
        return "Start";
    case WriteOp::EndSample:
        return op.ticked ? "End+status" : "End";
    case WriteOp::ClearSample:
        return op.ticked ? "ClearSmp+st" : "ClearSample";
    }
    return "?";
}

bool WritesCsv(MatrixOp op) {
    // Reads always log a CSV row; a write only when its plan names a CSV operation.
    return op.plan == nullptr || op.plan->csvOperation != nullptr;
}

std::vector<int> BlocksWritten(MatrixOp op) {
    if (op.plan == nullptr)
        return {};
    // The ticked flag stands for both boxes, since a plan's one check box is either the
    // clear-sample or the status option.
    return BlocksWritten(*op.plan, op.ticked, op.ticked);
}

bool HasFirstRead(MatrixOp op) {
    return op.plan == nullptr || op.plan->readsFirst;
}

unsigned ReadBackNumber(MatrixOp op) {
    if (op.plan == nullptr)
        return 0;
    // Operations that read first have the read-back as their second read.
    return op.plan->readsFirst ? 2 : 1;
}

unsigned CharsNeeded(MatrixOp op, bool firstRead) {
    if (op.plan == nullptr)
        return 1;
    if (firstRead)
        return op.plan->readsFirst ? static_cast<unsigned>(kFlowRateBlock) * 8 : 1;
    return LastComparedChars(op);
}

unsigned CommandCount(MatrixOp op) {
    if (op.plan == nullptr)
        return 1;
    // Read operations send the single read command.
    return CommandsSent(*op.plan, op.ticked, op.ticked);
}

const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return "ok";
    case Outcome::Failed:
        return "FAIL";
    case Outcome::NoTag:
        return "notag";
    case Outcome::PortError:
        return "port";
    }
    return "?";
}

std::string ReplyBlock(const std::string& reply, int block) {
    // E.g. block 2 starts at character 8; on a 12-character reply it yields the 4 characters that
    // arrived. Block 0, or a start past the end, gives "".
    const std::size_t from = static_cast<std::size_t>(block - 1) * 8;
    if (block < 1 || from >= reply.size())
        return "";
    return reply.substr(from, 8);
}

Prediction PredictOperation(MatrixOp op, const TagRecord& form, const sim::TagBlocks& before,
                            const std::vector<Fault>& faults) {
    Prediction p;
    ModelLine line(before, faults);
    ModelOperation operation(op, form, line, p);
    // On PortGone the report keeps what was said before the port went, and the line's record is
    // still copied below.
    try {
        operation.Run();
    } catch (const PortGone&) {
        p.outcome = Outcome::PortError;
    }
    p.tag = line.Tag();
    p.sent = line.Sent();
    p.mayBeCut = line.MayBeCut();
    p.mayBeLost = line.MayBeLost();
    p.worstCaseMs = line.Ms();
    return p;
}

} // namespace qx::test
