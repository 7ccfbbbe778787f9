/*
 * Tests the fault text language. ParseFault turns a line such as "delay=600 on=write times=1" into
 * the same Fault that the builder calls produce, FaultText prints a canonical form that parses
 * back to an equal fault, and bad text throws EFaultSpec. Watches decides whether a fault applies
 * to a given UnitCommand, using a default set of command kinds for each fault that has no "on=".
 * Escape, Unescape and SplitWords are the quoting helpers, tested at the end.
 */
#include "quendrix/sim/Fault.h"

#include <gtest/gtest.h>

namespace qx::sim {
namespace {

TEST(FaultText, ParsesEveryKindWithItsTrigger) {
    struct Case {
        const char* text;
        Fault expected;
    };
    // Reply text takes backslash escapes and double quotes, so it can hold spaces, CR LF and an
    // embedded NUL. That is why the expected string is built with an explicit length of 2.
    const Case cases[] = {
        {"noanswer nth=3", Fault::NoAnswer().Nth(3)},
        {"noanswer on=reset", Fault::NoAnswer().On(CommandKind::Reset)},
        {"delay=600 on=write times=1", Fault::Delay(600).On(CommandKind::Write).Times(1)},
        {"reply=ACK", Fault::Reply("ACK")},
        {"reply=ack\\r\\n", Fault::Reply("ack\r\n")},
        {"reply=\\nack", Fault::Reply("\nack")},
        {"reply=\"a c k\"", Fault::Reply("a c k")},
        {"reply=\"\"", Fault::Reply("")},
        {"reply=\\x06\\x00", Fault::Reply(std::string("\x06\0", 2))},
        {"short=50", Fault::ShortData(50)},
        {"trickle=20 after=2 times=3", Fault::Trickle(20).After(2).Times(3)},
        {"stuck block=5", Fault::StuckBlock(5)},
        {"remove after=3", Fault::RemoveTagAfter(3)},
        {"unplug after=10 on=read,write",
         Fault::UnplugAfter(10).On(KindBit(CommandKind::Read) | KindBit(CommandKind::Write))},
        {"noanswer block=13", Fault::NoAnswer().Block(13)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseFault(c.text), c.expected) << c.text;
        // The canonical text parses back to the same fault.
        EXPECT_EQ(ParseFault(FaultText(c.expected)), c.expected) << FaultText(c.expected);
    }
}

TEST(FaultText, RefusesWhatMakesNoSense) {
    // Each entry breaks one rule: an unknown kind or key, a missing, non-numeric or negative
    // value, a value on a kind that takes none, a block past 13, a count out of range, a bad quote
    // or escape, times on remove, on= combined with block=, or a reply longer than kMaxReplyText.
    const std::vector<std::string> bad{"",
                                       "explode",
                                       "delay",
                                       "delay=x",
                                       "delay=-1",
                                       "noanswer=3",
                                       "stuck",
                                       "stuck block=14",
                                       "short=105",
                                       "noanswer nth=0",
                                       "noanswer on=everything",
                                       "noanswer after",
                                       "noanswer colour=red",
                                       "reply=\"ack",
                                       "reply=\\q",
                                       "reply=\\x4",
                                       "remove times=2",
                                       "noanswer on=read block=3",
                                       "delay=3600001",
                                       "trickle=99999999",
                                       "reply=" + std::string(kMaxReplyText + 1, 'x')};
    for (const auto& text : bad) {
        EXPECT_THROW(ParseFault(text), EFaultSpec) << text;
    }
}

TEST(FaultTrigger, DefaultsWatchTheCommandsThatMatter) {
    // Commands without a block carry -1 as their block number.
    UnitCommand read{CommandKind::Read, -1, {}};
    UnitCommand write5{CommandKind::Write, 5, "00000000"};
    UnitCommand write6{CommandKind::Write, 6, "00000000"};
    UnitCommand reset{CommandKind::Reset, -1, {}};
    EXPECT_TRUE(Fault::NoAnswer().Watches(reset));
    EXPECT_TRUE(Fault::ShortData(3).Watches(read));
    EXPECT_FALSE(Fault::ShortData(3).Watches(write5));
    EXPECT_TRUE(Fault::RemoveTagAfter(1).Watches(write6));
    EXPECT_FALSE(Fault::RemoveTagAfter(1).Watches(read));
    EXPECT_TRUE(Fault::StuckBlock(5).Watches(write5));
    EXPECT_FALSE(Fault::StuckBlock(5).Watches(write6));
    // A block filter rules out reads, since they name no block.
    EXPECT_FALSE(Fault::NoAnswer().Block(5).Watches(read));
}

TEST(FaultText, EscapeAndUnescapeAreInverse) {
    // Every byte value from 0 to 255, so the round trip covers control characters, NUL and bytes
    // above 127.
    const std::string all = [] {
        std::string s;
        for (int c = 0; c < 256; ++c)
            s += static_cast<char>(c);
        return s;
    }();
    EXPECT_EQ(Unescape(Escape(all)), all);
    EXPECT_EQ(Escape("ack\r\n\"\\"), "ack\\r\\n\\\"\\\\");
    // SplitWords splits on runs of spaces, keeps quoted text as one word and drops the quotes.
    EXPECT_EQ(SplitWords("fault  reply=\"a b\"  on=write"),
              (std::vector<std::string>{"fault", "reply=a b", "on=write"}));
}

} // namespace
} // namespace qx::sim
