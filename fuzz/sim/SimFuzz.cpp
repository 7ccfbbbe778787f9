// The first byte picks what the rest is fed to:
//   0: bytes from the line, in chunks split at 0x01, with the faults of the
//      first line (up to "\n") in force. The unit must always become idle
//      again, keep every block as 8 upper-case hexadecimal characters with
//      the TAG ID unchanged, and count every command as answered or not.
//   1: a tag store file. What parses must serialise and parse back the same.
//   2: a fault text. What parses must print and parse back the same.
#include "quendrix/sim/Fault.h"
#include "quendrix/sim/TagStore.h"
#include "quendrix/sim/UnitEngine.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace qx::sim;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void FeedTheUnit(std::string_view input) {
    const auto nl = input.find('\n');
    const std::string_view faults = nl == std::string_view::npos ? input : input.substr(0, nl);
    const std::string_view line = nl == std::string_view::npos ? "" : input.substr(nl + 1);

    TagStore store;
    const std::string id = store.Create(0x0A92, 42);
    store.PutInField(id);
    UnitEngine engine(std::move(store), WireTiming{});
    UnitEngine::Time now{};
    for (std::size_t at = 0; at < faults.size();) {
        const auto semi = faults.find(';', at);
        const auto text =
            faults.substr(at, semi == std::string_view::npos ? faults.npos : semi - at);
        try {
            engine.AddFault(ParseFault(text), now);
        } catch (const EFaultSpec&) {
        }
        if (semi == std::string_view::npos)
            break;
        at = semi + 1;
    }

    // Runs everything due up to `until` (or, without one, until idle).
    auto run = [&](std::optional<UnitEngine::Time> until) {
        for (int guard = 0; guard < 100000; ++guard) {
            const auto due = engine.NextDue();
            if (!due || (until && *due > *until))
                return;
            now = std::max(now, *due);
            if (engine.Step(now).unplug)
                engine.DropLine(now, "unplugged");
        }
        std::abort(); // never idle again
    };
    for (std::size_t at = 0; at <= line.size();) {
        const auto cut = line.find('\x01', at);
        const auto chunk = line.substr(at, cut == std::string_view::npos ? line.npos : cut - at);
        engine.Receive(chunk, now);
        now += std::chrono::milliseconds(1);
        run(now);
        if (cut == std::string_view::npos)
            break;
        at = cut + 1;
    }
    run(std::nullopt);
    Check(engine.Idle());

    const auto& stats = engine.Stats();
    Check(stats.commands == stats.answered + stats.unanswered);
    // Every line is carried out, malformed or dropped with the line;
    // malformed also counts fragments that never became a line.
    Check(stats.commands + stats.dropped <= stats.lines);
    Check(stats.lines <= stats.commands + stats.dropped + stats.malformed);
    const TagStore& s = engine.Store();
    Check(s.Contains(id));
    for (const auto& tag : s.Ids()) {
        const TagBlocks& b = s.Blocks(tag);
        Check(b[2] == tag);
        for (const auto& block : b) {
            Check(block.size() == 8);
            for (char c : block)
                Check((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        }
    }
}

void ParseAStore(std::string_view input) {
    TagStore store;
    try {
        store.Parse(input, "fuzz");
    } catch (const ETagStore&) {
        return;
    }
    TagStore again;
    again.Parse(store.Serialize(), "again");
    Check(again.Serialize() == store.Serialize());
}

void ParseAFault(std::string_view input) {
    Fault f;
    try {
        f = ParseFault(input);
    } catch (const EFaultSpec&) {
        return;
    }
    Check(ParseFault(FaultText(f)) == f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        FeedTheUnit(input);
        break;
    case 1:
        ParseAStore(input);
        break;
    default:
        ParseAFault(input);
        break;
    }
    return 0;
}
