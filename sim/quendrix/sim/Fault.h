// Faults on demand. Every fault has the same trigger: the commands it watches
// (`on`, optionally only writes to one `block`), how many of them pass
// untouched first (`after`), and how many it then affects (`times`, 0 for
// all). Counting starts when the fault is set and covers well-formed commands
// only, in the order the unit processes them, so a fault plan replays
// identically every run.
//
// Reply faults change how one command is answered; event faults (RemoveTag,
// Unplug) happen once, right after the reply to the `after`-th watched
// command has been sent (at once when `after` is 0).
#pragma once

#include "quendrix/sim/UnitCommand.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::sim {

enum class FaultKind : std::uint8_t {
    NoAnswer,   // the command is lost: not carried out, not answered
    Delay,      // the reply starts `ms` milliseconds late
    Reply,      // `text` goes out instead of "ack" (read data still follows)
    ShortData,  // a read reply carries only `count` of its 104 data characters
    Trickle,    // reply characters go out `ms` milliseconds apart
    StuckBlock, // writes to `block` are acknowledged and change nothing
    RemoveTag,  // the tag leaves the field (default: counts block writes)
    Unplug,     // the port closes, as when the unit's cable is pulled
};
constexpr int kFaultKindCount = 8;
inline constexpr std::array<FaultKind, kFaultKindCount> kAllFaultKinds{
    FaultKind::NoAnswer, FaultKind::Delay,      FaultKind::Reply,     FaultKind::ShortData,
    FaultKind::Trickle,  FaultKind::StuckBlock, FaultKind::RemoveTag, FaultKind::Unplug};

// "noanswer", "delay", "reply", "short", "trickle", "stuck", "remove", "unplug".
const char* FaultKindName(FaultKind kind);
bool IsEventFault(FaultKind kind);
// The commands a kind watches when `on` is left 0: read for ShortData, write
// for StuckBlock and RemoveTag, every command otherwise.
CommandMask DefaultCommands(FaultKind kind);

constexpr unsigned kMaxFaultMs = 3'600'000; // delay and trickle: one hour
constexpr std::size_t kMaxReplyText = 256;

class EFaultSpec : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    CommandMask on = 0; // 0: DefaultCommands(kind)
    int block = -1;     // >= 0: only write commands to this block count
    unsigned after = 0; // watched commands that pass before it takes effect
    unsigned times = 0; // watched commands it affects then; 0 = every one
    unsigned ms = 0;    // Delay, Trickle
    unsigned count = 0; // ShortData
    std::string text;   // Reply

    static Fault NoAnswer() { return Fault{}; }
    static Fault Delay(unsigned ms) { return Make(FaultKind::Delay).Ms(ms); }
    static Fault Reply(std::string text) {
        Fault f = Make(FaultKind::Reply);
        f.text = std::move(text);
        return f;
    }
    static Fault ShortData(unsigned count) {
        Fault f = Make(FaultKind::ShortData);
        f.count = count;
        return f;
    }
    static Fault Trickle(unsigned ms) { return Make(FaultKind::Trickle).Ms(ms); }
    static Fault StuckBlock(int block) { return Make(FaultKind::StuckBlock).Block(block); }
    static Fault RemoveTagAfter(unsigned commands) {
        return Make(FaultKind::RemoveTag).After(commands);
    }
    static Fault UnplugAfter(unsigned commands) { return Make(FaultKind::Unplug).After(commands); }
    static Fault Make(FaultKind kind) {
        Fault f;
        f.kind = kind;
        return f;
    }

    Fault& On(CommandMask mask) {
        on = mask;
        return *this;
    }
    Fault& On(CommandKind k) {
        on = KindBit(k);
        return *this;
    }
    Fault& Block(int b) {
        block = b;
        return *this;
    }
    Fault& After(unsigned n) {
        after = n;
        return *this;
    }
    Fault& Times(unsigned n) {
        times = n;
        return *this;
    }
    Fault& Ms(unsigned n) {
        ms = n;
        return *this;
    }
    // Only the n-th watched command (1 = the next one).
    Fault& Nth(unsigned n) {
        after = n == 0 ? 0 : n - 1;
        times = 1;
        return *this;
    }

    CommandMask Watched() const { return on != 0 ? on : DefaultCommands(kind); }
    bool Watches(const UnitCommand& command) const;
    // Throws EFaultSpec when the parameters make no sense together.
    void Validate() const;

    friend bool operator==(const Fault&, const Fault&) = default;
};

// A fault as set on the unit, with its count of the commands it watched.
struct FaultState {
    int id = 0;
    Fault fault;
    unsigned seen = 0;    // watched commands so far
    unsigned applied = 0; // commands it changed (events: 1 once it happened)
    bool spent = false;   // will not act again
};

// What the faults in force do to one command.
struct FaultEffect {
    bool lost = false;  // NoAnswer: not carried out, not answered
    bool stuck = false; // StuckBlock: the write changes nothing
    std::optional<std::string> ackText;
    std::optional<unsigned> dataChars;
    std::chrono::milliseconds delay{0};   // the delays add up
    std::chrono::milliseconds spacing{0}; // the widest trickle wins
    // Event faults that happen right after this command's reply.
    std::vector<std::pair<FaultKind, int>> events; // kind, fault id
    std::vector<int> applied;                      // ids of the faults that changed it
};

// Counts `command` against every fault in force that watches it, in the
// order they were set, and says what they do to it; marks the faults seen,
// applied and spent as the trigger rules above say.
FaultEffect ApplyFaults(std::vector<FaultState>& faults, const UnitCommand& command);

// The text form, shared by the command line and the control channel:
//   KIND[=VALUE] [on=KINDS] [block=N] [after=K] [times=N] [nth=N]
// e.g. "noanswer nth=3", "delay=600 on=write times=1", "reply=ack\r\n",
// "short=50", "stuck block=5", "remove after=3", "unplug after=10".
// Reply text takes C escapes (\r \n \t \\ \" \xHH) and may be double-quoted.
Fault ParseFault(std::string_view text); // throws EFaultSpec
std::string FaultText(const Fault& fault);

// Splits a line into words at blanks; a double-quoted stretch keeps its
// blanks and loses its quotes. Backslash escapes are left for Unescape.
std::vector<std::string> SplitWords(std::string_view line);
// Resolves \r \n \t \0 \\ \" \s (blank) and \xHH; throws EFaultSpec on a bad one.
std::string Unescape(std::string_view text);
// Printable ASCII as is (backslash and double quote escaped); \n \r \t; else \xHH.
std::string Escape(std::string_view bytes);

} // namespace qx::sim
