/*
 * Models the unit on a clock it is given and does no input or output of its own. Receive splits
 * incoming bytes into lines and queues each parsed command with the time its last character
 * arrived. Step, called at the current time, sends due reply characters, fires due fault events,
 * and runs the next command only when nothing else is pending; NextDue tells the caller when Step
 * next has work. Execute applies the faults, changes the tag store and gives each reply character
 * its own deadline, keeping busyUntil_ at the last one so the following command cannot start
 * earlier. DropLine throws queued work away when the line goes.
 */
#include "quendrix/sim/UnitEngine.h"

#include <algorithm>

namespace qx::sim {

namespace {

// Longer than any command; what runs past it is counted, not kept.
constexpr std::size_t kMaxLine = 64;

} // namespace

std::chrono::nanoseconds WireTiming::CharTime() const {
    if (!enabled || baud == 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

std::chrono::nanoseconds WireTiming::ProcessingTime() const {
    return enabled ? std::chrono::nanoseconds(processing) : std::chrono::nanoseconds(0);
}

UnitEngine::UnitEngine(TagStore store, WireTiming timing, LogFn log)
    : store_(std::move(store)), timing_(timing), log_(std::move(log)) {}

void UnitEngine::Log(const std::string& text) {
    if (log_)
        log_(text);
}

void UnitEngine::Note(Time now, const std::string& text) {
    transcript_.Note(now, text);
}

// rxDone_ tracks when the last character has fully arrived. Each character adds one character time
// after the later of rxDone_ and now. Three characters read at once therefore finish 1.56 ms after
// now at 19200 baud, and input after an idle gap restarts from now.
void UnitEngine::Receive(std::string_view bytes, Time now) {
    stats_.bytesReceived += bytes.size();
    transcript_.Received(now, bytes);
    const auto charTime = timing_.CharTime();
    for (char c : bytes) {
        rxDone_ = std::max(rxDone_, now) + charTime;
        // A colon always starts a command: a fragment left by a sender that
        // died mid-command must not swallow the next good command.
        if (c == ':' && !partial_.empty()) {
            Malformed(partial_, "incomplete command discarded", now);
            partial_.clear();
            overflow_ = false;
        }
        // Characters past kMaxLine are dropped but flagged, and the line still ends at its line
        // feed.
        if (partial_.size() < kMaxLine) {
            partial_ += c;
        } else {
            overflow_ = true;
        }
        if (c == '\n')
            CompleteLine(now);
    }
}

// The queued command carries rxDone_, the moment its line feed finished arriving, so it cannot
// start before it was fully received. Every completed line is counted, good or not.
void UnitEngine::CompleteLine(Time now) {
    ++stats_.lines;
    transcript_.CommandLine(partial_);
    if (overflow_) {
        Malformed(partial_, "line longer than " + std::to_string(kMaxLine) + " characters", now);
    } else {
        ParsedCommand parsed = ParseUnitCommand(partial_);
        if (parsed.command) {
            commands_.push_back({std::move(*parsed.command), rxDone_});
        } else {
            Malformed(partial_, parsed.error, now);
        }
    }
    partial_.clear();
    overflow_ = false;
}

// A malformed line is counted and reported but queues nothing, so the unit stays silent.
void UnitEngine::Malformed(std::string_view text, const std::string& why, Time now) {
    ++stats_.malformed;
    const std::string msg = "malformed command \"" + Escape(text) + "\" (" + why + "): no answer";
    Note(now, msg);
    Log(msg);
}

// A command starts once it is fully received and once the previous reply's last character is due.
UnitEngine::Time UnitEngine::StartOf(const PendingCommand& pc) const {
    return std::max(pc.complete, busyUntil_);
}

// out_ holds deadlines in rising order, because a command runs only when out_ is empty and pushes
// its own deadlines in order; the front is therefore the earliest. A command counts only when
// nothing else is pending, as in Step. nullopt means the owner may wait for input alone.
std::optional<UnitEngine::Time> UnitEngine::NextDue() const {
    std::optional<Time> due;
    auto consider = [&](Time t) {
        if (!due || t < *due)
            due = t;
    };
    if (!out_.empty())
        consider(out_.front().deadline);
    for (const auto& e : events_)
        consider(e.at);
    if (out_.empty() && events_.empty() && !commands_.empty())
        consider(StartOf(commands_.front()));
    return due;
}

bool UnitEngine::Idle() const {
    return commands_.empty() && out_.empty() && events_.empty();
}

// The loop repeats until nothing is due at now. It sends due characters first, then fires the
// single earliest due event, then runs a command, restarting after each event or command. One late
// call therefore catches up on everything that fell due.
UnitEngine::Output UnitEngine::Step(Time now) {
    Output out;
    for (;;) {
        while (!out_.empty() && out_.front().deadline <= now) {
            const PendingChar pc = out_.front();
            out_.pop_front();
            out.send += pc.c;
            ++stats_.bytesSent;
            transcript_.Sent(now, std::string_view(&pc.c, 1), pc.reply);
            if (pc.last)
                transcript_.EndReply();
        }
        // Events fire in time order; one reply's characters all precede its events.
        auto due = std::min_element(
            events_.begin(), events_.end(),
            [](const PendingEvent& a, const PendingEvent& b) { return a.at < b.at; });
        if (due != events_.end() && due->at <= now) {
            const PendingEvent e = *due;
            events_.erase(due);
            // A store error is logged rather than thrown, so the remaining events and commands
            // still run.
            if (e.kind == FaultKind::RemoveTag) {
                const auto id = store_.InField();
                Note(now, "fault #" + std::to_string(e.faultId) + ": tag " +
                              (id ? *id : std::string("(none)")) + " taken out of the field");
                try {
                    store_.TakeOut();
                } catch (const ETagStore& err) {
                    Log(err.what());
                }
            } else {
                Note(now, "fault #" + std::to_string(e.faultId) + ": port closed (unplugged)");
                out.unplug = true;
                // Returning at once leaves later events and commands for a call made after the
                // owner has unplugged.
                return out;
            }
            continue;
        }
        if (out_.empty() && events_.empty() && !commands_.empty()) {
            const Time start = StartOf(commands_.front());
            if (start <= now) {
                const PendingCommand pc = std::move(commands_.front());
                commands_.pop_front();
                Execute(pc, start, now);
                continue;
            }
        }
        return out;
    }
}

// at is the start time the schedule allows and may lie before now when Step runs late. Reply times
// count from at, while notes carry now.
void UnitEngine::Execute(const PendingCommand& pc, Time at, Time now) {
    ++stats_.commands;
    const UnitCommand& c = pc.command;

    // What the faults do to this command.
    const FaultEffect effect = ApplyFaults(faults_, c);
    const std::chrono::nanoseconds delay = effect.delay;
    const std::chrono::nanoseconds spacing = effect.spacing;
    std::string applied;
    for (int id : effect.applied)
        applied += " #" + std::to_string(id);

    std::string what = CommandKindName(c.kind);
    if (c.kind == CommandKind::Write) {
        what += " block " + std::to_string(c.block) + " " + c.data;
    }
    if (!applied.empty())
        what += " (fault" + applied + ")";

    std::optional<std::string> reply;
    const std::string ack = effect.ackText.value_or("ack");
    // Checks run in order: a lost command gets nothing, a read or write needs a tag in the field,
    // and reset and the two config commands only get the acknowledgement.
    if (effect.lost) {
        Note(now, what + ": lost, no answer");
    } else if ((c.kind == CommandKind::Read || c.kind == CommandKind::Write) && !store_.InField()) {
        Note(now, what + ": no tag in the field, no answer");
    } else if (c.kind == CommandKind::Read) {
        std::string data = *store_.FieldReadAll();
        // Only the data is cut, not the acknowledgement: a limit of 5 sends the ack and then the
        // data's first 5 characters.
        if (effect.dataChars)
            data.resize(std::min<std::size_t>(data.size(), *effect.dataChars));
        reply = ack + data;
        Note(now, what + ": tag " + *store_.InField());
    } else if (c.kind == CommandKind::Write) {
        const std::string& id = *store_.InField();
        // Block 2 and a stuck block are still acknowledged, so the sender cannot tell that the
        // write had no effect.
        if (c.block == 2) {
            Note(now, what + ": block 2 holds the TAG ID and does not change");
        } else if (effect.stuck) {
            Note(now, what + ": block stuck, not changed");
        } else {
            try {
                store_.SetBlock(id, c.block, c.data);
            } catch (const ETagStore& err) {
                // The tag took the write; only the store file failed.
                Log(err.what());
            }
            Note(now, what + ": stored on tag " + id);
        }
        reply = ack;
    } else {
        Note(now, what);
        reply = ack;
    }

    // Carried out at once (the store file is saved within the processing
    // time); the reply follows the processing time.
    const Time answerAt = at + timing_.ProcessingTime();
    busyUntil_ = answerAt;
    if (reply) {
        ++stats_.answered;
        const auto charTime = timing_.CharTime();
        const auto step = std::max(charTime, spacing);
        const Time first = answerAt + delay + charTime;
        const std::uint64_t id = ++replies_;
        for (std::size_t k = 0; k < reply->size(); ++k) {
            const Time deadline = first + step * static_cast<std::int64_t>(k);
            out_.push_back({deadline, (*reply)[k], id, k + 1 == reply->size()});
            busyUntil_ = deadline;
        }
        // An empty reply keeps the unit busy until the delay has passed; an unanswered command
        // frees it at answerAt.
        if (reply->empty())
            busyUntil_ = answerAt + delay;
    } else {
        ++stats_.unanswered;
    }
    // Events fire no earlier than the reply's last character, which Step also sends before any
    // event.
    for (const auto& [kind, faultId] : effect.events)
        events_.push_back({busyUntil_, kind, faultId});
}

// Events are moved to now so they fire on the next Step instead of waiting behind output that is
// gone. busyUntil_ is clamped so the next command is not held back. Only commands count as
// dropped; unsent characters are noted but not counted.
void UnitEngine::DropLine(Time now, std::string_view why) {
    if (!partial_.empty() || !commands_.empty() || !out_.empty()) {
        Note(now, std::string(why) + ": " + std::to_string(commands_.size()) +
                      " queued command(s) and " + std::to_string(out_.size()) +
                      " unsent character(s) dropped");
    }
    stats_.dropped += commands_.size();
    partial_.clear();
    overflow_ = false;
    commands_.clear();
    out_.clear();
    transcript_.EndReply();
    for (auto& e : events_)
        e.at = std::min(e.at, now);
    busyUntil_ = std::min(busyUntil_, now);
}

// Ids rise from nextFaultId_ and are not reused here. An event fault with after zero is queued to
// fire on the next Step and is marked spent. Every stored fault is passed to ApplyFaults for each
// later command.
int UnitEngine::AddFault(const Fault& fault, Time now) {
    fault.Validate();
    FaultState s;
    s.id = nextFaultId_++;
    s.fault = fault;
    if (IsEventFault(fault.kind) && fault.after == 0) {
        s.applied = 1;
        s.spent = true;
        events_.push_back({now, fault.kind, s.id});
    }
    Note(now, "fault #" + std::to_string(s.id) + " set: " + FaultText(fault));
    faults_.push_back(std::move(s));
    return faults_.back().id;
}

// Removing a fault also cancels its pending events. An unknown id returns false and changes
// nothing.
bool UnitEngine::ClearFault(int id) {
    const auto it = std::find_if(faults_.begin(), faults_.end(),
                                 [id](const FaultState& s) { return s.id == id; });
    if (it == faults_.end())
        return false;
    faults_.erase(it);
    std::erase_if(events_, [id](const PendingEvent& e) { return e.faultId == id; });
    return true;
}

void UnitEngine::ClearFaults() {
    faults_.clear();
    events_.clear();
}

} // namespace qx::sim
