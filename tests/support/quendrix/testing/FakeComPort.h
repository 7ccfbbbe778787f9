// A scripted stand-in for the serial port and the unit behind it, running on
// a VirtualClock shared with the link (and with whatever else pauses on it).
//
// The unit's side is a script of characters that arrive at virtual times:
// fixed times (ArriveAt), times relative to the n-th write (ReplyToWrite), a
// responder that reacts to each write as it happens (SetResponder), or an
// endless stream (StreamFrom). Writes take no virtual time.
//
// ReadText(count) returns at once with characters that have arrived and are
// unread; otherwise it moves the clock to the next arrival if that comes
// within the read time-out (ReadTotalConstant + ReadTotalMultiplier * count),
// else by the whole time-out, and returns what came.
//
// Every call is recorded with its virtual time (Events), writes separately
// too (Writes). A test can make any step fail with an errno (FailWith), or
// the device vanish at a virtual time (UnplugAt: from then on every
// operation fails with EIO at once, a waiting read included).
#pragma once

#include "quendrix/link/ComPort.h"
#include "quendrix/testing/VirtualClock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class FakeComPort final : public TComPort {
public:
    enum class Op { Open, Clear, Write, Read };

    struct Event {
        enum class Kind { Open, Close, Clear, Write, Read };
        Kind kind;
        std::int64_t atMs;
        std::string text;    // Write: the text; Read: what was returned
        bool input = false;  // Clear only
        bool output = false; // Clear only
    };
    struct Write {
        std::int64_t atMs;
        std::string text;
    };

    // Called after each write with the write's text and its number (from 1);
    // it may schedule replies with ArriveAt(clock.NowMs() + delay, ...).
    using Responder =
        std::function<void(FakeComPort&, const std::string& written, int writeNumber)>;

    explicit FakeComPort(VirtualClock& clock);

    // Open() fails with this errno when set; ClearBuffers, WriteText and
    // ReadText likewise. 0 removes the failure.
    void FailWith(Op op, int errnoValue);
    // From virtual time atMs on, the device is gone: Open fails with ENOENT,
    // everything else with EIO, and a read waiting across atMs fails then.
    void UnplugAt(std::int64_t atMs);

    // Characters of text arrive at atMs, atMs + spacingMs, ... Scripts may be
    // given in any order; equal times keep the order given.
    void ArriveAt(std::int64_t atMs, const std::string& text, std::int64_t spacingMs = 0);
    // When write number writeNumber (from 1) happens at time t, text arrives
    // from t + delayMs on, spacingMs apart.
    void ReplyToWrite(int writeNumber, std::int64_t delayMs, const std::string& text,
                      std::int64_t spacingMs = 0);
    void SetResponder(Responder responder);
    // A unit that never stops talking: the characters of pattern, repeated
    // without end, one every intervalMs (at least 1) from startMs on.
    void StreamFrom(std::int64_t startMs, const std::string& pattern, std::int64_t intervalMs);

    void Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    void ClearBuffers(bool input, bool output) override;
    void WriteText(const std::string& text) override;
    std::string ReadText(int count) override;

    VirtualClock& GetClock() { return clock_; }
    const std::vector<Write>& Writes() const { return writes_; }
    const std::vector<Event>& Events() const { return events_; }
    // Characters that have arrived and are not yet read or cleared.
    std::size_t Waiting() const;
    // Everything that has arrived so far and was not read, then cleared or
    // lost by closing: what a clear threw away, for checking leftovers.
    const std::string& Discarded() const { return discarded_; }

private:
    void ThrowIfFailing(Op op);
    bool Unplugged() const { return unplugAtMs_ && clock_.NowMs() >= *unplugAtMs_; }
    // The time of the next character after everything already arrived, if any.
    std::optional<std::int64_t> NextArrival() const;
    // Takes the earliest character (scheduled or streamed) that has arrived by now.
    std::optional<char> TakeArrived();
    void DiscardArrived();

    VirtualClock& clock_;
    bool open_ = false;
    std::map<Op, int> failures_;
    std::optional<std::int64_t> unplugAtMs_;
    std::multimap<std::int64_t, char> arrivals_;
    struct ReplyScript {
        std::int64_t delayMs;
        std::string text;
        std::int64_t spacingMs;
    };
    std::multimap<int, ReplyScript> replies_;
    Responder responder_;
    std::string streamPattern_;
    std::int64_t streamNextMs_ = 0;
    std::int64_t streamIntervalMs_ = 1;
    std::size_t streamIndex_ = 0;
    std::vector<Write> writes_;
    std::vector<Event> events_;
    std::string discarded_;
};

} // namespace qx
