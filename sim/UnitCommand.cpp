/*
 * Turns a line received by the simulated unit into a command, and converts command kinds to names
 * and bitmasks to text and back. Four commands are fixed lines compared exactly. A write is a
 * 14-character form checked field by field, with its data upper-cased. Every rejection returns no
 * command plus a reason instead of throwing.
 */
#include "quendrix/sim/UnitCommand.h"

namespace qx::sim {

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Callers detect failure by the empty command, not by the reason text.
ParsedCommand Malformed(std::string reason) {
    return {std::nullopt, std::move(reason)};
}

} // namespace

const char* CommandKindName(CommandKind kind) {
    switch (kind) {
    case CommandKind::Read:
        return "read";
    case CommandKind::Write:
        return "write";
    case CommandKind::Reset:
        return "reset";
    case CommandKind::Config1:
        return "config1";
    case CommandKind::Config2:
        return "config2";
    }
    return "?";
}

// Names are separated by commas and OR-ed together, so "read,write" sets two bits and a repeated
// name is harmless. An unknown or empty name, a trailing comma or empty text gives nullopt. "any"
// is accepted only on its own.
std::optional<CommandMask> ParseCommandMask(std::string_view text) {
    if (text == "any")
        return kAnyCommand;
    CommandMask mask = 0;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view name = text.substr(0, comma);
        bool found = false;
        for (int k = 0; k < kCommandKindCount; ++k) {
            if (name == CommandKindName(static_cast<CommandKind>(k))) {
                mask = static_cast<CommandMask>(mask | KindBit(static_cast<CommandKind>(k)));
                found = true;
            }
        }
        if (!found)
            return std::nullopt;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
        if (text.empty())
            return std::nullopt; // trailing comma
    }
    if (mask == 0)
        return std::nullopt;
    return mask;
}

// A full mask prints "any"; otherwise names follow kind order, and a mask of zero gives empty
// text.
std::string CommandMaskText(CommandMask mask) {
    if ((mask & kAnyCommand) == kAnyCommand)
        return "any";
    std::string out;
    for (int k = 0; k < kCommandKindCount; ++k) {
        if (mask & KindBit(static_cast<CommandKind>(k))) {
            if (!out.empty())
                out += ',';
            out += CommandKindName(static_cast<CommandKind>(k));
        }
    }
    return out;
}

ParsedCommand ParseUnitCommand(std::string_view line) {
    // Only a bare line feed ends a line: a carriage return before it makes even ":x" an unknown
    // command.
    if (line.empty() || line.back() != '\n')
        return Malformed("not ended by a line feed");
    if (line == ":r13\n")
        return {UnitCommand{CommandKind::Read, -1, {}}, {}};
    if (line == ":x\n")
        return {UnitCommand{CommandKind::Reset, -1, {}}, {}};
    if (line == ":b\n")
        return {UnitCommand{CommandKind::Config1, -1, {}}, {}};
    if (line == ":p\n")
        return {UnitCommand{CommandKind::Config2, -1, {}}, {}};
    if (line.substr(0, 2) != ":w")
        return Malformed("unknown command");

    // ":w" flag(1) block(2) data(8) "\n": offsets 2, 3-4, 5-12, 13.
    if (line.size() != kWriteCommandLength) {
        return Malformed("write command of " + std::to_string(line.size()) + " characters, not 14");
    }
    if (line[2] != 'n')
        return Malformed("write flag is not 'n'");
    if (!IsDecimalDigit(line[3]) || !IsDecimalDigit(line[4])) {
        return Malformed("block number is not two decimal digits");
    }
    // Block "07" gives 7. Two digits allow 0 to 99, so the next check limits the block to 0 to 13.
    const int block = (line[3] - '0') * 10 + (line[4] - '0');
    if (block > 13)
        return Malformed("block " + std::to_string(block) + " is above 13");
    std::string data(line.substr(5, 8));
    for (char& c : data) {
        if (!IsHexDigit(c))
            return Malformed("block data is not 8 hexadecimal characters");
        // Lower case is folded, so "00ab12cd" is stored as "00AB12CD".
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return {UnitCommand{CommandKind::Write, block, std::move(data)}, {}};
}

} // namespace qx::sim
