/*
 * Checks the parser for the unit's serial command lines: what each accepted line yields as kind,
 * block and data, and which part of the error text each malformed line produces. It also checks
 * that command masks parse from comma-separated kind names and print back the same way. Only the
 * parser is exercised; nothing here runs the unit.
 */
#include "quendrix/sim/UnitCommand.h"

#include <gtest/gtest.h>

namespace qx::sim {
namespace {

TEST(UnitCommand, ParsesTheFiveCommands) {
    struct Case {
        const char* line;
        CommandKind kind;
        int block;
        const char* data;
    };
    // Commands other than write carry block -1 and empty data. A write carries the block from two
    // decimal digits and the data from eight hex digits.
    const Case cases[] = {
        {":r13\n", CommandKind::Read, -1, ""},
        {":x\n", CommandKind::Reset, -1, ""},
        {":b\n", CommandKind::Config1, -1, ""},
        {":p\n", CommandKind::Config2, -1, ""},
        {":wn0700000000\n", CommandKind::Write, 7, "00000000"},
    };
    // ASSERT stops the test before p.command would be dereferenced when parsing fails.
    for (const auto& c : cases) {
        const ParsedCommand p = ParseUnitCommand(c.line);
        ASSERT_TRUE(p.command) << c.line << ": " << p.error;
        EXPECT_EQ(p.command->kind, c.kind) << c.line;
        EXPECT_EQ(p.command->block, c.block) << c.line;
        EXPECT_EQ(p.command->data, c.data) << c.line;
    }
    // Block 13 and block 0 use both digits; lower-case data is upper-cased.
    const ParsedCommand b13 = ParseUnitCommand(":wn1320abcdef\n");
    ASSERT_TRUE(b13.command);
    EXPECT_EQ(b13.command->block, 13);
    EXPECT_EQ(b13.command->data, "20ABCDEF");
    const ParsedCommand b0 = ParseUnitCommand(":wn000000019A\n");
    ASSERT_TRUE(b0.command);
    EXPECT_EQ(b0.command->block, 0);
}

TEST(UnitCommand, RejectsMalformedLinesWithAReason) {
    struct Case {
        const char* line;
        const char* reason; // part of the error
    };
    // A well-formed write line is 14 characters (":wn", two block digits, eight hex digits, "\n"),
    // so 13 and 15 are refused by length before any field is looked at.
    const Case cases[] = {
        {":wn0300002A0\n", "13 characters"},
        {":wn0300002A011\n", "15 characters"},
        {":wy0300002A01\n", "flag"},
        {":w 0300002A01\n", "flag"},
        {":wn1400002A01\n", "block 14 is above 13"},
        {":wn9900002A01\n", "above 13"},
        {":wnA300002A01\n", "two decimal digits"},
        {":wn0300002G01\n", "hexadecimal"},
        {":wn03 0002A01\n", "hexadecimal"},
        {":r12\n", "unknown"},
        {":R13\n", "unknown"},
        {":r13\r\n", "unknown"},
        {":X\n", "unknown"},
        {"x\n", "unknown"},
        {"\n", "unknown"},
        {":x", "line feed"},
    };
    for (const auto& c : cases) {
        const ParsedCommand p = ParseUnitCommand(c.line);
        EXPECT_FALSE(p.command) << c.line;
        EXPECT_NE(p.error.find(c.reason), std::string::npos) << c.line << " -> " << p.error;
    }
}

TEST(UnitCommand, CommandMaskTextRoundTrips) {
    EXPECT_EQ(ParseCommandMask("any"), kAnyCommand);
    EXPECT_EQ(ParseCommandMask("read,reset"),
              KindBit(CommandKind::Read) | KindBit(CommandKind::Reset));
    // Naming all five kinds gives the same mask as "any".
    EXPECT_EQ(ParseCommandMask("read,write,reset,config1,config2"), kAnyCommand);
    EXPECT_EQ(CommandMaskText(KindBit(CommandKind::Write) | KindBit(CommandKind::Config2)),
              "write,config2");
    // An empty string, an unknown name and empty items around commas all fail the whole mask.
    for (const char* bad : {"", "reads", "read,", ",read", "read,,write"}) {
        EXPECT_FALSE(ParseCommandMask(bad)) << bad;
    }
}

} // namespace
} // namespace qx::sim
