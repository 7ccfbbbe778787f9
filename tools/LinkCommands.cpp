// quendrix-tool's writer-unit commands: `ports` lists the COM ports this
// machine has, `unit` makes one exchange with the unit, for support staff
// checking a unit and its cable without the desktop program.
#include "Commands.h"
#include "quendrix/base/Text.h"
#include "quendrix/config/ProgramFolder.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/link/PlatformComPort.h"
#include "quendrix/link/WriterLink.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qx::tool {

namespace {

// The exit code for a malformed command line, the same 64 that the other subcommands return.
constexpr int kUsageError = 64;

const char* const kUnitUsage =
    "usage: quendrix-tool unit (--port N | --device PATH) [--trace] COMMAND\n"
    "COMMAND: read [ACK_WAIT_MS] | reset | config1 | config2 | write BLOCK DATA\n";

// Writes "unit: " and the problem, then the full usage text, to standard error, so each refusal
// says why.
int UnitUsage(const char* problem) {
    std::fprintf(stderr, "unit: %s\n%s", problem, kUnitUsage);
    return kUsageError;
}

// Each traced exchange goes to standard error as its time in milliseconds, ">" for sent or "<" for
// received, and the escaped characters.
void PrintTrace(LinkDirection direction, std::string_view chars, std::int64_t atMs) {
    std::fprintf(stderr, "[%lld ms] %s %s\n", static_cast<long long>(atMs),
                 direction == LinkDirection::Sent ? ">" : "<", EscapeLinkText(chars).c_str());
}

} // namespace

// Any argument is refused; otherwise there is one tab-separated line per present port, and the
// exit is 0 even when no port is listed.
int RunPorts(const Args& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: quendrix-tool ports\n");
        return kUsageError;
    }
    const ComPortMap map(ProgramFolder());
    for (const auto& entry : map.PresentPorts()) {
        std::printf("COM%d\t%s\t%s\n", entry.number, entry.device.c_str(),
                    entry.description.c_str());
    }
    return 0;
}

int RunUnit(const Args& args) {
    std::optional<int> portNumber;
    std::optional<std::string> device;
    bool trace = false;
    std::size_t i = 0;
    // Options are read only while words start with "--"; the first other word is the command. A
    // --port or --device given as the last word falls through to the "incomplete" message, and a
    // repeated option keeps its last value.
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--trace") {
            trace = true;
        } else if (args[i] == "--port" && i + 1 < args.size()) {
            portNumber = TryStrToInt(args[++i]);
            if (!portNumber)
                return UnitUsage("--port needs a number");
        } else if (args[i] == "--device" && i + 1 < args.size()) {
            device = args[++i];
        } else {
            return UnitUsage(("unknown or incomplete option " + args[i]).c_str());
        }
    }
    // Both given, or neither, is refused before anything is opened.
    if (portNumber.has_value() == device.has_value())
        return UnitUsage("give exactly one of --port and --device");
    if (i >= args.size())
        return UnitUsage("no command");
    const std::string command = args[i];
    const Args rest(args.begin() + static_cast<long>(i) + 1, args.end());

    // Which of these ends up set picks the exchange below: ackWaitMs for read, block for write,
    // unitCommand for reset, config1 and config2.
    std::optional<unsigned> ackWaitMs;
    std::optional<std::int32_t> block;
    std::optional<UnitCommand> unitCommand;
    if (command == "read") {
        if (rest.size() > 1)
            return UnitUsage("read takes at most ACK_WAIT_MS");
        // Without an argument the wait is kAckWaitMs; "read 500" waits 500 ms, and a negative or
        // non-numeric wait is refused.
        ackWaitMs = kAckWaitMs;
        if (rest.size() == 1) {
            const auto wait = TryStrToInt(rest[0]);
            if (!wait || *wait < 0)
                return UnitUsage("ACK_WAIT_MS must be a number of milliseconds");
            ackWaitMs = static_cast<unsigned>(*wait);
        }
    } else if (command == "reset" || command == "config1" || command == "config2") {
        if (!rest.empty())
            return UnitUsage((command + " takes no arguments").c_str());
        unitCommand = command == "reset"     ? UnitCommand::Reset
                      : command == "config1" ? UnitCommand::Config1
                                             : UnitCommand::Config2;
    } else if (command == "write") {
        if (rest.size() != 2)
            return UnitUsage("write needs BLOCK and DATA");
        block = TryStrToInt(rest[0]);
        // Only the range of BLOCK is checked here; DATA goes to WriteBlock as typed.
        if (!block || *block < 0 || *block > 13)
            return UnitUsage("BLOCK must be 0 to 13");
    } else {
        return UnitUsage(("unknown command " + command).c_str());
    }

    // On Linux the executable's ports/ folder says what COM names mean, as it
    // does for the desktop program installed beside it.
    const ComPortMap map(ProgramFolder());
    // The port and the link are built before either option is acted on, so --device and --port
    // share the same link, clock and trace.
    const std::unique_ptr<TComPort> port = MakeComPort(map);
    SteadyClock clock;
    TWriterLink link(*port, clock);
    if (trace)
        link.SetTrace(PrintTrace);
    try {
        // A device path is opened on the port directly, while a COM number goes through the link's
        // OpenPort.
        if (device) {
            port->SetPort(*device);
            port->Open();
        } else {
            link.OpenPort(*portNumber);
        }
        if (ackWaitMs) {
            const std::string data = link.ReadAllBlocks(*ackWaitMs);
            std::printf("%s\n", EscapeLinkText(data).c_str());
            // A read that brings back no data exits 1, after printing an empty line.
            return data.empty() ? 1 : 0;
        }
        if (block) {
            const bool written = link.WriteBlock(*block, rest[1]);
            std::printf("%s\n", written ? "acknowledged" : "not acknowledged");
            return written ? 0 : 1;
        }
        // Only reset, config1 or config2 reach this point, since read and write have already
        // returned.
        const UnitReply reply = link.SendCommand(*unitCommand);
        std::printf("%s\n", EscapeLinkText(reply.text).c_str());
        return reply.acknowledged ? 0 : 1;
    } catch (const EComPort& e) {
        // Standard output is flushed first, so whatever was printed there comes before the error
        // message.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        // The serial layer's line gives a number only; say why a number with
        // a device behind it is refused.
        if (const auto entry = portNumber ? map.Find(*portNumber) : std::nullopt;
            entry && !entry->conflict.empty())
            std::fprintf(stderr, "COM%d: %s\n", *portNumber, entry->conflict.c_str());
        // A serial error exits 2, apart from 0 for success, 1 for no data or no acknowledgement,
        // and 64 for usage.
        return 2;
    }
}

} // namespace qx::tool
