// The writer unit's command language as the unit sees it: one received line
// (everything up to and including the line feed) is either one of the five
// commands or malformed, with the reason kept for the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::sim {

enum class CommandKind : std::uint8_t { Read, Write, Reset, Config1, Config2 };
constexpr int kCommandKindCount = 5;

// A set of command kinds.
using CommandMask = std::uint8_t;
constexpr CommandMask KindBit(CommandKind k) {
    return static_cast<CommandMask>(1u << static_cast<unsigned>(k));
}
constexpr CommandMask kAnyCommand = 0x1F;

// "read", "write", "reset", "config1", "config2".
const char* CommandKindName(CommandKind kind);
// "any" or a comma-separated list of kind names; nothing on an unknown name.
std::optional<CommandMask> ParseCommandMask(std::string_view text);
// The inverse: "any" for every kind, else the names joined by commas.
std::string CommandMaskText(CommandMask mask);

struct UnitCommand {
    CommandKind kind = CommandKind::Reset;
    int block = -1;   // write: 0 to 13
    std::string data; // write: 8 upper-case hexadecimal characters
};

struct ParsedCommand {
    std::optional<UnitCommand> command;
    std::string error; // why the line is malformed, when command is empty
};

// Parses one received line, which ends with "\n". Lower-case hexadecimal data
// is accepted and upper-cased, as the tag stores bytes, not text.
ParsedCommand ParseUnitCommand(std::string_view line);

constexpr std::size_t kWriteCommandLength = 14; // ":w" flag, 2 digits, 8 data, "\n"

} // namespace qx::sim
