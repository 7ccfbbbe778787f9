// The simulated unit's behaviour and timing, without any I/O or thread: the
// caller hands it the bytes read from the line with the time they were read,
// asks when it next has something to do, and calls Step at (or after) that
// time to get the bytes to send. All times are explicit, so the timing model
// can be checked exactly on a virtual clock; UnitSimulator drives it from a
// real pseudo-terminal and the monotonic clock.
//
// Timing model (when enabled): the line runs at `baud` with 10 bits per
// character. A received character is complete one character time after it
// was read, or after the previous one completed, whichever is later, so a
// command written in one go is complete after its whole wire time. The unit
// handles one command at a time: it starts when the command is complete and
// the previous reply has been sent, carries it out at once (saving the tag
// store within the processing time), and sends character k of the reply at
// start + processing + (k + 1) character times. Faults add delays or spread
// the characters out.
#pragma once

#include "quendrix/sim/Fault.h"
#include "quendrix/sim/TagStore.h"
#include "quendrix/sim/Transcript.h"
#include "quendrix/sim/UnitCommand.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::sim {

struct WireTiming {
    bool enabled = true; // false: no timing at all, replies go out at once
    std::chrono::microseconds processing{2000};
    unsigned baud = 19200;

    // 10 bits per character: 520.833 us at 19200 baud; 0 when disabled.
    std::chrono::nanoseconds CharTime() const;
    std::chrono::nanoseconds ProcessingTime() const;
    friend bool operator==(const WireTiming&, const WireTiming&) = default;
};

struct UnitStats {
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesDropped = 0; // the far end's input was full
    std::uint64_t lines = 0;        // complete lines received, well-formed or not
    std::uint64_t malformed = 0;    // malformed lines and discarded fragments
    std::uint64_t commands = 0;     // well-formed commands processed
    std::uint64_t dropped = 0;      // well-formed commands lost when the line went away
    std::uint64_t answered = 0;
    std::uint64_t unanswered = 0;
};

class UnitEngine {
public:
    using Time = SimClock::time_point;
    using LogFn = std::function<void(const std::string&)>;

    struct Output {
        std::string send;    // bytes to write to the line now
        bool unplug = false; // an unplug fault fired: close the line
    };

    UnitEngine(TagStore store, WireTiming timing, LogFn log = {});

    // Bytes read from the line at `now`.
    void Receive(std::string_view bytes, Time now);
    // Does everything due at or before `now`.
    Output Step(Time now);
    // When Step next has something to do; nothing when idle.
    std::optional<Time> NextDue() const;
    // No command waiting, no reply character or event pending. A partly
    // received command does not count: the unit waits for the rest.
    bool Idle() const;
    // The line went away: forget the partial command, queued commands and
    // unsent reply characters.
    void DropLine(Time now, std::string_view why);
    // Notes a byte count that the line would not take.
    void Dropped(std::size_t bytes) { stats_.bytesDropped += bytes; }

    TagStore& Store() { return store_; }
    const TagStore& Store() const { return store_; }

    const WireTiming& Timing() const { return timing_; }
    void SetTiming(const WireTiming& timing) { timing_ = timing; }

    // Validates and adds a fault; returns its id (1, 2, ...). An event fault
    // with after=0 happens at the next Step.
    int AddFault(const Fault& fault, Time now);
    bool ClearFault(int id);
    void ClearFaults();
    const std::vector<FaultState>& Faults() const { return faults_; }

    Transcript& GetTranscript() { return transcript_; }
    const Transcript& GetTranscript() const { return transcript_; }
    const UnitStats& Stats() const { return stats_; }

private:
    struct PendingCommand {
        UnitCommand command;
        Time complete;
    };
    struct PendingChar {
        Time deadline;
        char c;
        std::uint64_t reply;
        bool last;
    };
    struct PendingEvent {
        Time at;
        FaultKind kind;
        int faultId;
    };

    void CompleteLine(Time now);
    void Malformed(std::string_view text, const std::string& why, Time now);
    Time StartOf(const PendingCommand& pc) const;
    void Execute(const PendingCommand& pc, Time at, Time now);
    void Note(Time now, const std::string& text);
    void Log(const std::string& text);

    TagStore store_;
    WireTiming timing_;
    LogFn log_;
    Transcript transcript_;
    UnitStats stats_;

    std::string partial_;   // the command being received
    bool overflow_ = false; // it ran past any sane length
    Time rxDone_{};         // when the last received character is complete on the wire
    std::deque<PendingCommand> commands_;
    std::deque<PendingChar> out_;
    std::vector<PendingEvent> events_;
    Time busyUntil_{};
    std::uint64_t replies_ = 0;
    std::vector<FaultState> faults_;
    int nextFaultId_ = 1;
};

} // namespace qx::sim
