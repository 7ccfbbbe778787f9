/*
 * Puts the simulator's UnitEngine behind the link's port interface on a virtual clock. Before
 * every port action Pump steps the engine to the clock's now and buffers what it has sent; writes
 * reach the engine at the current virtual time, and a read with nothing buffered advances the
 * clock to the engine's next due time or to the time-out. VirtualUnit owns the engine in fast
 * timing with one tag in the field and passes on its faults, transcript, stats and blocks.
 */
#include "VirtualUnit.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace qx::test {

EnginePort::EnginePort(VirtualClock& clock, sim::UnitEngine& engine)
    : clock_(clock), engine_(engine), origin_(sim::SimClock::now()) {}

// Virtual milliseconds are offsets from the engine time taken when the port was made.
sim::UnitEngine::Time EnginePort::At(std::int64_t ms) const {
    return origin_ + std::chrono::milliseconds(ms);
}

// An unplug stops all further stepping; the engine's line is dropped once, at the virtual time it
// happens.
void EnginePort::Pump() {
    if (unplugged_)
        return;
    const sim::UnitEngine::Output out = engine_.Step(Now());
    input_ += out.send;
    if (out.unplug) {
        unplugged_ = true;
        engine_.DropLine(Now(), "unplugging");
    }
}

// A closed port is reported before an unplugged one.
void EnginePort::CheckUsable(ComStep step) const {
    if (!open_)
        throw EComPort(step, EBADF);
    if (unplugged_)
        throw EComPort(step, EIO);
}

// unplugged_ survives Close, so an unplugged port can never be opened again.
void EnginePort::Open() {
    if (unplugged_)
        throw EComPort(ComStep::Open, ENOENT);
    open_ = true;
}

void EnginePort::Close() {
    open_ = false;
    input_.clear();
}

void EnginePort::ClearBuffers(bool input, bool /*output: written bytes reach the unit at once*/) {
    Pump();
    CheckUsable(ComStep::Purge);
    if (input)
        input_.clear();
}

void EnginePort::WriteText(const std::string& text) {
    Pump();
    CheckUsable(ComStep::Write);
    // Pumped again so a reply the engine sends at once is in the buffer before the next read.
    engine_.Receive(text, Now());
    Pump();
}

std::string EnginePort::ReadText(int count) {
    Pump();
    CheckUsable(ComStep::Read);
    // The loop jumps from one engine due time, rounded up to whole ms, to the next until input
    // arrives; a due time past the deadline moves the clock to the deadline and pumps once more,
    // like a port read that times out.
    if (input_.empty() && count > 0) {
        const std::int64_t deadline = clock_.NowMs() + ReadTimeoutMs(count);
        while (input_.empty() && !unplugged_) {
            const auto next = engine_.NextDue();
            const std::int64_t nextMs =
                next ? static_cast<std::int64_t>(
                           std::chrono::ceil<std::chrono::milliseconds>(*next - origin_).count())
                     : deadline + 1;
            if (nextMs > deadline) {
                clock_.AdvanceTo(deadline);
                Pump();
                break;
            }
            // Time always moves on, so a wait cannot spin in place.
            clock_.AdvanceTo(std::max(nextMs, clock_.NowMs() + 1));
            Pump();
        }
        // Checked again because the engine may have unplugged during the wait.
        CheckUsable(ComStep::Read);
    }
    const std::size_t n = std::min(input_.size(), static_cast<std::size_t>(count > 0 ? count : 0));
    std::string out = input_.substr(0, n);
    input_.erase(0, n);
    return out;
}

// Fails only when the next due time lies beyond the limit; an engine with nothing more due ends
// the loop and the result reports whether it is idle.
bool EnginePort::RunUntilIdle(std::int64_t limitMs) {
    const std::int64_t end = clock_.NowMs() + limitMs;
    Pump();
    while (!engine_.Idle() && !unplugged_) {
        const auto next = engine_.NextDue();
        if (!next)
            break;
        const auto nextMs = static_cast<std::int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(*next - origin_).count());
        if (nextMs > end)
            return false;
        clock_.AdvanceTo(std::max(nextMs, clock_.NowMs() + 1));
        Pump();
    }
    return engine_.Idle() || unplugged_;
}

VirtualUnit::VirtualUnit(VirtualClock& clock, const sim::TagBlocks& tag)
    : engine_(sim::TagStore{},
              [] {
                  sim::WireTiming fast;
                  fast.enabled = false; // replies at once but for the faults' delays
                  return fast;
              }()),
      port_(clock, engine_) {
    // The tag is added and put in the field, so reads and writes find it from the start.
    tagId_ = engine_.Store().Add(tag);
    engine_.Store().PutInField(tagId_);
}

void VirtualUnit::StartTranscript() {
    engine_.GetTranscript().Start(port_.Now());
}

void VirtualUnit::AddFault(const sim::Fault& fault) {
    engine_.AddFault(fault, port_.Now());
}

bool VirtualUnit::WaitIdle(std::chrono::milliseconds timeout) {
    return port_.RunUntilIdle(timeout.count());
}

std::vector<std::string> VirtualUnit::ReceivedLines() const {
    return engine_.GetTranscript().CommandLines();
}

std::vector<sim::TranscriptEntry> VirtualUnit::TranscriptEntries() const {
    return engine_.GetTranscript().Entries();
}

std::string VirtualUnit::TranscriptText() const {
    return engine_.GetTranscript().Text();
}

sim::UnitStats VirtualUnit::Stats() const {
    return engine_.Stats();
}

sim::TagBlocks VirtualUnit::Blocks() const {
    return engine_.Store().Blocks(tagId_);
}

} // namespace qx::test
