/*
 * A scripted serial port for tests that runs on a VirtualClock instead of real time. A test
 * schedules what arrives from the other end: characters at set times, replies tied to the nth
 * write, a responder called on each write, or an endless repeating pattern. It can also make an
 * operation fail with an errno or the line unplug at a given time. Reads take what is due by the
 * clock's current time and, when nothing is, move the clock to the next arrival, the unplug time
 * or the read timeout, so no test sleeps. Successful opens, closes, clears, writes and reads are
 * recorded in events_ with their times.
 */
#include "quendrix/testing/FakeComPort.h"

#include "quendrix/link/EComPort.h"

#include <algorithm>
#include <cerrno>

namespace qx {

FakeComPort::FakeComPort(VirtualClock& clock) : clock_(clock) {}

// An errno of 0 removes the failure set for op, so later calls of that kind succeed again.
void FakeComPort::FailWith(Op op, int errnoValue) {
    if (errnoValue == 0) {
        failures_.erase(op);
    } else {
        failures_[op] = errnoValue;
    }
}

void FakeComPort::UnplugAt(std::int64_t atMs) {
    unplugAtMs_ = atMs;
}

// Characters are scheduled spacingMs apart: "ab" at 100 with spacing 5 arrives as 'a' at 100 and
// 'b' at 105.
void FakeComPort::ArriveAt(std::int64_t atMs, const std::string& text, std::int64_t spacingMs) {
    std::int64_t t = atMs;
    for (char c : text) {
        arrivals_.emplace(t, c);
        t += spacingMs;
    }
}

void FakeComPort::ReplyToWrite(int writeNumber, std::int64_t delayMs, const std::string& text,
                               std::int64_t spacingMs) {
    // Keyed by write number, counted from 1; the text is only scheduled when that write happens,
    // and then relative to the write's time.
    replies_.emplace(writeNumber, ReplyScript{delayMs, text, spacingMs});
}

void FakeComPort::SetResponder(Responder responder) {
    responder_ = std::move(responder);
}

void FakeComPort::StreamFrom(std::int64_t startMs, const std::string& pattern,
                             std::int64_t intervalMs) {
    streamPattern_ = pattern;
    streamNextMs_ = startMs;
    // The interval is kept at 1 ms or more, which keeps the division in Waiting defined.
    streamIntervalMs_ = std::max<std::int64_t>(intervalMs, 1);
    streamIndex_ = 0;
}

void FakeComPort::ThrowIfFailing(Op op) {
    // Indexed by the Op value, so the table relies on Op listing Open, Clear, Write and Read in
    // that order.
    static constexpr ComStep kSteps[] = {ComStep::Open, ComStep::Purge, ComStep::Write,
                                         ComStep::Read};
    const ComStep step = kSteps[static_cast<int>(op)];
    // A closed port fails each operation but Open with EBADF before any configured failure is
    // looked at; an unplugged line fails Open with ENOENT and the others with EIO.
    if (op != Op::Open && !open_)
        throw EComPort(step, EBADF);
    if (auto it = failures_.find(op); it != failures_.end())
        throw EComPort(step, it->second);
    if (Unplugged())
        throw EComPort(step, op == Op::Open ? ENOENT : EIO);
}

std::optional<std::int64_t> FakeComPort::NextArrival() const {
    std::optional<std::int64_t> next;
    if (!arrivals_.empty())
        next = arrivals_.begin()->first;
    // The earlier of the next scheduled character and the next stream character.
    if (!streamPattern_.empty() && (!next || streamNextMs_ < *next))
        next = streamNextMs_;
    return next;
}

std::optional<char> FakeComPort::TakeArrived() {
    const std::int64_t now = clock_.NowMs();
    const bool scheduled = !arrivals_.empty() && arrivals_.begin()->first <= now;
    const bool streamed = !streamPattern_.empty() && streamNextMs_ <= now;
    // When both are due, the one with the earlier time goes first, and on a tie the scheduled
    // character wins.
    if (scheduled && (!streamed || arrivals_.begin()->first <= streamNextMs_)) {
        const char c = arrivals_.begin()->second;
        arrivals_.erase(arrivals_.begin());
        return c;
    }
    if (streamed) {
        const char c = streamPattern_[streamIndex_];
        // The pattern wraps round, and each stream character comes one interval after the last.
        streamIndex_ = (streamIndex_ + 1) % streamPattern_.size();
        streamNextMs_ += streamIntervalMs_;
        return c;
    }
    return std::nullopt;
}

// Takes every character due by now, keeping it in discarded_.
void FakeComPort::DiscardArrived() {
    while (auto c = TakeArrived())
        discarded_ += *c;
}

std::size_t FakeComPort::Waiting() const {
    const std::int64_t now = clock_.NowMs();
    std::size_t count = 0;
    for (auto it = arrivals_.begin(); it != arrivals_.end() && it->first <= now; ++it)
        ++count;
    if (!streamPattern_.empty() && streamNextMs_ <= now)
        count += static_cast<std::size_t>((now - streamNextMs_) / streamIntervalMs_ + 1);
    return count;
}

void FakeComPort::Open() {
    if (open_)
        return;
    ThrowIfFailing(Op::Open);
    // Whatever the unit sent while the port was closed is lost.
    DiscardArrived();
    open_ = true;
    events_.push_back({Event::Kind::Open, clock_.NowMs(), Port()});
}

void FakeComPort::Close() {
    if (!open_)
        return;
    // Characters due while the port is open but unread are dropped on close, as on open.
    DiscardArrived();
    open_ = false;
    events_.push_back({Event::Kind::Close, clock_.NowMs(), {}});
}

void FakeComPort::ClearBuffers(bool input, bool output) {
    ThrowIfFailing(Op::Clear);
    // Only input is really cleared; the output flag is just recorded.
    if (input)
        DiscardArrived();
    events_.push_back({Event::Kind::Clear, clock_.NowMs(), {}, input, output});
}

void FakeComPort::WriteText(const std::string& text) {
    ThrowIfFailing(Op::Write);
    const std::int64_t now = clock_.NowMs();
    writes_.push_back({now, text});
    events_.push_back({Event::Kind::Write, now, text});
    // Writes are numbered from 1 in the order made, matching ReplyToWrite; scripted replies are
    // scheduled before the responder runs.
    const int number = static_cast<int>(writes_.size());
    auto [first, last] = replies_.equal_range(number);
    for (auto it = first; it != last; ++it)
        ArriveAt(now + it->second.delayMs, it->second.text, it->second.spacingMs);
    if (responder_)
        responder_(*this, text, number);
}

std::string FakeComPort::ReadText(int count) {
    ThrowIfFailing(Op::Read);
    std::string result;
    auto takeUpTo = [&] {
        while (static_cast<int>(result.size()) < count) {
            auto c = TakeArrived();
            if (!c)
                break;
            result += *c;
        }
    };
    takeUpTo();
    // Nothing due: wait on the virtual clock for the next arrival or the read timeout, then take
    // once more, so a read can return fewer than count characters, or none.
    if (result.empty() && count > 0) {
        const std::int64_t deadline = clock_.NowMs() + ReadTimeoutMs(count);
        const auto next = NextArrival();
        // An unplug at or before the deadline, and not after the next character, ends the wait at
        // the unplug time with EIO.
        if (unplugAtMs_ && *unplugAtMs_ <= deadline && (!next || *unplugAtMs_ <= *next)) {
            clock_.AdvanceTo(*unplugAtMs_);
            throw EComPort(ComStep::Read, EIO);
        }
        clock_.AdvanceTo(next && *next <= deadline ? *next : deadline);
        takeUpTo();
    }
    // Recorded with the clock time after any wait; the text is empty on a timeout.
    events_.push_back({Event::Kind::Read, clock_.NowMs(), result});
    return result;
}

} // namespace qx
