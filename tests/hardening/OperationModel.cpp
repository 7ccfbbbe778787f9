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
constexpr unsigned kReplyWait = 500;    // "ack" to a write or reset
constexpr unsigned kDataWait = 2000;    // the 104 characters after "ack"
constexpr unsigned kRetryPause = 200;   // after an unacknowledged write attempt
constexpr unsigned kReadPass = 12;      // one read pass may outlast a budget
constexpr unsigned kReadTagWait = 500;  // Read TAG Info's wait for "ack"
constexpr unsigned kReadBackWait = 200; // every other read's wait
constexpr unsigned kAttempts = 3;

const std::string kZeros = "00000000";

const std::vector<int> kTubeRun{0, 1, 2, 3, 4, 5, 6};
const std::vector<int> kSampleClearRun{7, 8, 9, 10, 11, 12};
const std::vector<int> kTubeClearRun{3, 4, 5, 6};
const std::vector<int> kSampleStartRun{7, 8, 9, 10};
const std::vector<int> kSampleEndRun{11, 12};

struct PortGone {};

// Characters below 33 off both ends.
std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return s.substr(b, e - b);
}

std::string Hex2(int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned>(value));
    return buf;
}

std::string WriteCommand(int block, const std::string& data) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", block);
    return std::string(":wn") + digits + data + "\n";
}

// The serial line, the link's exchanges over it, and the unit behind it.
class ModelLine {
public:
    ModelLine(sim::TagBlocks tag, const std::vector<Fault>& faults) : tag_(std::move(tag)) {
        for (const Fault& f : faults) {
            State s{f};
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

    bool WriteBlock(int block, const std::string& data) {
        Clear();
        const std::string command = WriteCommand(block, data);
        for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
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

    std::string ReadAllBlocks(unsigned ackWait) {
        Clear();
        Send(":r13\n", ackWait);
        if (Trimmed(ReadChars(3, ackWait)) != "ack")
            return "";
        return Trimmed(ReadChars(104, kDataWait));
    }

    void ResetUnit() {
        Clear();
        Send(":x\n", kReplyWait);
        ReadChars(3, kReplyWait);
    }

    // The pause lets every answer arrive: no more borrowed "ack"s after it.
    void Pause(int ms) {
        ms_ += ms;
        borrowing_ = false;
    }

    // The next command sent may not reach the unit, or only in part.
    void NextMayBeCut() { nextMayBeCut_ = true; }

    const sim::TagBlocks& Tag() const { return tag_; }
    const std::vector<std::string>& Sent() const { return sent_; }
    const std::vector<bool>& MayBeCut() const { return mayBeCut_; }
    const std::map<int, std::string>& MayBeLost() const { return mayBeLost_; }
    double Ms() const { return ms_; }

private:
    struct State {
        Fault fault;
        unsigned seen = 0;
        unsigned applied = 0;
        bool spent = false;
    };

    // The unplug takes effect once the program has read the reply before it:
    // the next thing the link does on the port fails.
    void CheckPort() {
        if (unplugPending_)
            unplugged_ = true;
        if (unplugged_)
            throw PortGone{};
    }

    void Clear() {
        CheckPort();
        input_.clear();
    }

    void Send(const std::string& command, unsigned wait) {
        CheckPort();
        sent_.push_back(command);
        mayBeCut_.push_back(nextMayBeCut_);
        nextMayBeCut_ = false;
        if (borrowing_ && command.rfind(":w", 0) == 0) {
            const int block = std::stoi(command.substr(3, 2));
            mayBeLost_.emplace(block, tag_[static_cast<std::size_t>(block)]);
            mayBeCut_.back() = true;
        }
        // A late reply to an earlier command comes before this one's.
        for (const std::string& r : late_)
            input_ += r;
        late_.clear();
        Execute(command, wait);
    }

    std::string ReadChars(std::size_t count, unsigned budget) {
        const std::size_t n = std::min(count, input_.size());
        std::string out = input_.substr(0, n);
        input_.erase(0, n);
        if (n < count)
            ms_ += budget + kReadPass;
        return out;
    }

    void Happen(FaultKind kind) {
        if (kind == FaultKind::RemoveTag)
            inField_ = false;
        else if (kind == FaultKind::Unplug)
            unplugPending_ = true;
    }

    // The unit carries the command out under the faults in force, exactly as
    // the fault rules say: each fault counts the commands it watches, lets
    // `after` of them pass and then changes `times` of them (0: all).
    void Execute(const std::string& line, unsigned wait) {
        const sim::ParsedCommand parsed = sim::ParseUnitCommand(line);
        const sim::UnitCommand& c = *parsed.command;

        bool lost = false;
        bool stuck = false;
        std::optional<std::string> ackText;
        std::optional<unsigned> dataChars;
        unsigned delay = 0;
        unsigned spacing = 0;
        std::vector<FaultKind> events;
        for (State& f : faults_) {
            if (f.spent || !f.fault.Watches(c))
                continue;
            ++f.seen;
            if (sim::IsEventFault(f.fault.kind)) {
                if (f.seen >= f.fault.after) {
                    events.push_back(f.fault.kind);
                    f.spent = true;
                }
                continue;
            }
            if (f.seen <= f.fault.after)
                continue;
            switch (f.fault.kind) {
            case FaultKind::NoAnswer:
                lost = true;
                break;
            case FaultKind::Delay:
                delay += f.fault.ms;
                break;
            case FaultKind::Reply:
                ackText = f.fault.text;
                break;
            case FaultKind::ShortData:
                dataChars = std::min(dataChars.value_or(f.fault.count), f.fault.count);
                break;
            case FaultKind::Trickle:
                spacing = std::max(spacing, f.fault.ms);
                break;
            case FaultKind::StuckBlock:
                stuck = true;
                break;
            default:
                break;
            }
            ++f.applied;
            if (f.fault.times != 0 && f.applied >= f.fault.times)
                f.spent = true;
        }

        std::optional<std::string> reply;
        const std::string ack = ackText.value_or("ack");
        const bool tagCommand = c.kind == CommandKind::Read || c.kind == CommandKind::Write;
        if (lost || (tagCommand && !inField_)) {
            // no answer
        } else if (c.kind == CommandKind::Read) {
            std::string data;
            for (int b = 1; b < kTagBlockCount; ++b)
                data += tag_[static_cast<std::size_t>(b)];
            if (dataChars)
                data.resize(std::min<std::size_t>(data.size(), *dataChars));
            // Trickled characters: those that arrive within the reader's wait
            // for the data (the "ack" itself comes well within its wait).
            if (spacing > 0)
                data.resize(std::min<std::size_t>(data.size(), kDataWait / spacing));
            reply = ack + data;
        } else if (c.kind == CommandKind::Write) {
            if (c.block != 2 && !stuck)
                tag_[static_cast<std::size_t>(c.block)] = c.data;
            reply = ack;
        } else {
            reply = ack;
        }

        if (reply) {
            ms_ += spacing * reply->size();
            if (delay >= wait) {
                late_.push_back(*reply);
                ms_ += delay - wait;
            } else {
                input_ += *reply;
                ms_ += delay;
            }
        }
        for (FaultKind k : events)
            Happen(k);
    }

    sim::TagBlocks tag_;
    bool inField_ = true;
    bool unplugPending_ = false;
    bool unplugged_ = false;
    std::vector<State> faults_;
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
    ModelOperation(MatrixOp op, const TagRecord& form, ModelLine& line, Prediction& p)
        : op_(op), line_(line), p_(p), texts_(EncodeTagBlocks(form)) {
        p_.intended = p_.tag = {};
    }

    void Run() {
        switch (op_) {
        case MatrixOp::ReadTag:
            return ReadTag();
        case MatrixOp::ReadTube:
            return ReadTube();
        case MatrixOp::WriteTube:
        case MatrixOp::WriteTubeClearSample:
            return WriteTube(op_ == MatrixOp::WriteTubeClearSample);
        case MatrixOp::ClearTube:
            return ClearTube();
        case MatrixOp::StartSample:
            return StartSample();
        case MatrixOp::EndSample:
        case MatrixOp::EndSampleStatus:
            return EndSample(op_ == MatrixOp::EndSampleStatus);
        case MatrixOp::ClearSample:
        case MatrixOp::ClearSampleStatus:
            return ClearSample(op_ == MatrixOp::ClearSampleStatus);
        }
    }

private:
    void Report(std::string entry) { p_.report.push_back(std::move(entry)); }

    bool Run(const std::vector<int>& blocks, const sim::TagBlocks& texts) {
        for (int b : blocks)
            if (!line_.WriteBlock(b, texts[static_cast<std::size_t>(b)]))
                return false;
        return true;
    }

    // Pause, reset, pause, read back, compare.
    bool Verify(int secondPause, const std::vector<int>& compared, const sim::TagBlocks& texts,
                std::string* reply = nullptr) {
        p_.compared = compared;
        for (int b : compared)
            p_.intended[static_cast<std::size_t>(b)] = texts[static_cast<std::size_t>(b)];
        line_.Pause(150);
        line_.ResetUnit();
        line_.Pause(secondPause);
        const std::string r = line_.ReadAllBlocks(kReadBackWait);
        if (reply)
            *reply = r;
        if (r.empty())
            return false;
        for (int b : compared)
            if (ReplyBlock(r, b) != texts[static_cast<std::size_t>(b)])
                return false;
        for (const auto& [block, ifLost] : line_.MayBeLost()) {
            const bool isCompared =
                std::find(compared.begin(), compared.end(), block) != compared.end();
            if (isCompared && ifLost != texts[static_cast<std::size_t>(block)]) {
                p_.mayFailInstead = true;
                p_.failReport = {"message TAG Write Failed", "event : TAG write failed"};
            }
        }
        return true;
    }

    void WriteFailed() {
        p_.outcome = Outcome::Failed;
        Report("message TAG Write Failed");
        Report("event : TAG write failed");
    }

    void ReadTag() {
        const std::string r = line_.ReadAllBlocks(kReadTagWait);
        if (r.empty()) {
            p_.outcome = Outcome::Failed;
            Report("event : TAG Read Failed");
            line_.ResetUnit();
            Report("message TAG Read Failed");
            return;
        }
        Report("event : TAG Read OK");
        Report("csv read Read TAG");
    }

    void ReadTube() {
        const std::string r = line_.ReadAllBlocks(kReadBackWait);
        if (r.empty()) {
            p_.outcome = Outcome::Failed;
            Report("message TAG Read Failed");
            Report("event : TAG read failed");
            return;
        }
        Report("event : TAG read ok");
        Report("csv read Read Tube Info");
    }

    void WriteTube(bool clearSample) {
        if (Run(kTubeRun, texts_))
            line_.WriteBlock(13, texts_[13]);
        if (clearSample)
            Run(kSampleClearRun, Zeros());
        // Every block written that the read-back holds, but the TAG ID.
        std::vector<int> compared{1, 3, 4, 5, 6, 13};
        sim::TagBlocks meant = texts_;
        if (clearSample) {
            for (int b : kSampleClearRun)
                meant[static_cast<std::size_t>(b)] = kZeros;
            compared.insert(compared.end(), kSampleClearRun.begin(), kSampleClearRun.end());
        }
        if (Verify(150, compared, meant)) {
            Report("event : Tube Information written successfully");
            Report("csv write Write Tube Info");
        } else {
            WriteFailed();
        }
        line_.ResetUnit();
    }

    void ClearTube() {
        if (Run(kTubeClearRun, Zeros()))
            line_.WriteBlock(13, kZeros);
        if (Verify(100, {3, 4, 5, 6, 13}, Zeros()))
            Report("event : Tube Information cleared successfully");
        else
            WriteFailed();
        line_.ResetUnit();
    }

    void StartSample() {
        if (Run(kSampleStartRun, texts_))
            line_.WriteBlock(12, texts_[12]);
        if (Verify(200, {7, 8, 9, 10, 12}, texts_)) {
            Report("event : Sample start Information written successfully");
            Report("csv write Write Sample Start");
        } else {
            WriteFailed();
        }
        line_.ResetUnit();
    }

    void EndSample(bool setStatus) {
        const std::string first = line_.ReadAllBlocks(kReadBackWait);
        // The start flow rate and the tube block are taken from the tag, so
        // a read cut short before the end of block 12 is as good as none.
        if (ReplyBlock(first, 12).size() != 8) {
            p_.outcome = Outcome::NoTag;
            Report("message Unable to detect TAG, please check and try again");
            return;
        }
        sim::TagBlocks texts = texts_;
        texts[12] = ReplyBlock(first, 12).substr(0, 4) + texts_[12].substr(4);
        const std::string status = ReplyBlock(first, 4).substr(0, 6) + Hex2(kEndStatus);
        if (Run(kSampleEndRun, texts) && setStatus)
            line_.WriteBlock(4, status);
        std::string reply;
        if (Verify(200, {11, 12}, texts, &reply)) {
            Report("event : Sample end Information written successfully");
            Report("csv write Write Sample End");
            // The status counts as set when the read-back shows it.
            if (setStatus && ReplyBlock(reply, 4) != status)
                Report("event : Tube status not written to TAG");
        } else {
            WriteFailed();
        }
        line_.ResetUnit();
    }

    void ClearSample(bool setStatus) {
        Run(kSampleClearRun, Zeros());
        std::string reply;
        if (Verify(100, kSampleClearRun, Zeros(), &reply)) {
            Report("event : Sample Information cleared successfully");
            if (setStatus) {
                // Not written when the clear fails instead.
                if (p_.mayFailInstead)
                    line_.NextMayBeCut();
                // Written after the read-back: the unit's "ack" is all there is.
                if (!line_.WriteBlock(4, ReplyBlock(reply, 4).substr(0, 6) + Hex2(kClearStatus)))
                    Report("event : Tube status not written to TAG");
            }
        } else {
            WriteFailed();
        }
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

} // namespace

const std::vector<MatrixOp>& AllMatrixOps() {
    static const std::vector<MatrixOp> ops{MatrixOp::ReadTag,     MatrixOp::ReadTube,
                                           MatrixOp::WriteTube,   MatrixOp::WriteTubeClearSample,
                                           MatrixOp::ClearTube,   MatrixOp::StartSample,
                                           MatrixOp::EndSample,   MatrixOp::EndSampleStatus,
                                           MatrixOp::ClearSample, MatrixOp::ClearSampleStatus};
    return ops;
}

const char* MatrixOpTitle(MatrixOp op) {
    switch (op) {
    case MatrixOp::ReadTag:
        return "ReadTag";
    case MatrixOp::ReadTube:
        return "ReadTube";
    case MatrixOp::WriteTube:
        return "WriteTube";
    case MatrixOp::WriteTubeClearSample:
        return "WriteTube+clr";
    case MatrixOp::ClearTube:
        return "ClearTube";
    case MatrixOp::StartSample:
        return "Start";
    case MatrixOp::EndSample:
        return "End";
    case MatrixOp::EndSampleStatus:
        return "End+status";
    case MatrixOp::ClearSample:
        return "ClearSample";
    case MatrixOp::ClearSampleStatus:
        return "ClearSmp+st";
    }
    return "?";
}

std::vector<int> BlocksWritten(MatrixOp op) {
    switch (op) {
    case MatrixOp::ReadTag:
    case MatrixOp::ReadTube:
        return {};
    case MatrixOp::WriteTube:
        return {0, 1, 2, 3, 4, 5, 6, 13};
    case MatrixOp::WriteTubeClearSample:
        return {0, 1, 2, 3, 4, 5, 6, 13, 7, 8, 9, 10, 11, 12};
    case MatrixOp::ClearTube:
        return {3, 4, 5, 6, 13};
    case MatrixOp::StartSample:
        return {7, 8, 9, 10, 12};
    case MatrixOp::EndSample:
        return {11, 12};
    case MatrixOp::EndSampleStatus:
        return {11, 12, 4};
    case MatrixOp::ClearSample:
        return {7, 8, 9, 10, 11, 12};
    case MatrixOp::ClearSampleStatus:
        return {7, 8, 9, 10, 11, 12, 4};
    }
    return {};
}

bool HasFirstRead(MatrixOp op) {
    return op == MatrixOp::ReadTag || op == MatrixOp::ReadTube || op == MatrixOp::EndSample ||
           op == MatrixOp::EndSampleStatus;
}

unsigned ReadBackNumber(MatrixOp op) {
    switch (op) {
    case MatrixOp::ReadTag:
    case MatrixOp::ReadTube:
        return 0;
    case MatrixOp::EndSample:
    case MatrixOp::EndSampleStatus:
        return 2;
    default:
        return 1;
    }
}

unsigned CharsNeeded(MatrixOp op, bool firstRead) {
    if (firstRead)
        return HasFirstRead(op) && ReadBackNumber(op) != 0 ? 12 * 8 : 1;
    switch (op) {
    case MatrixOp::WriteTube:
    case MatrixOp::WriteTubeClearSample:
        return 13 * 8;
    case MatrixOp::ClearTube:
        return 13 * 8;
    case MatrixOp::StartSample:
    case MatrixOp::EndSample:
    case MatrixOp::EndSampleStatus:
    case MatrixOp::ClearSample:
    case MatrixOp::ClearSampleStatus:
        return 12 * 8;
    default:
        return 1;
    }
}

unsigned CommandCount(MatrixOp op) {
    const auto writes = static_cast<unsigned>(BlocksWritten(op).size());
    switch (op) {
    case MatrixOp::ReadTag:
    case MatrixOp::ReadTube:
        return 1;
    case MatrixOp::EndSample:
    case MatrixOp::EndSampleStatus:
        return 1 + writes + 3;
    default:
        return writes + 3; // reset, read-back, reset
    }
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
