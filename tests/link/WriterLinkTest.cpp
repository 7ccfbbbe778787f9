// The unit protocol against a scripted port on virtual time: every timing
// rule is checked exactly, in microseconds of real time.
#include "quendrix/link/WriterLink.h"

#include "ParamName.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/testing/FakeComPort.h"

#include <cerrno>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace qx {
namespace {

using ::testing::ElementsAre;
using Kind = FakeComPort::Event::Kind;

// 13 blocks of 8 characters make 104. Each block is "0A1B2C", then the letter 'A' + block, then
// 'F', so block 1 reads "0A1B2CBF" and block 13 reads "0A1B2CNF". The blocks differ, so a shifted
// or cut result shows.
const std::string kData104 = [] {
    std::string data;
    for (int block = 1; block <= 13; ++block)
        data += "0A1B2C" + std::string(1, 'A' + block) + "F";
    return data;
}();

// Each test starts with the fake port already open and the virtual clock at 0.
class LinkTest : public ::testing::Test {
protected:
    LinkTest() { port.Open(); }

    // The text of every write the link made, in order.
    std::vector<std::string> WrittenTexts() const {
        std::vector<std::string> texts;
        for (const auto& w : port.Writes())
            texts.push_back(w.text);
        return texts;
    }
    // Counts the port's recorded events of one kind, such as reads or buffer clears.
    int Count(Kind kind) const {
        int n = 0;
        for (const auto& e : port.Events())
            n += e.kind == kind;
        return n;
    }

    // Declaration order matters: the port is built on the clock, and the link needs the clock, the
    // port and pumpTimes, so all three come before it.
    VirtualClock clock;
    FakeComPort port{clock};
    std::vector<std::int64_t> pumpTimes;
    // The pump callback records the virtual time of each call, so tests can check when WriteBlock
    // runs it.
    TWriterLink link{port, clock, [this] { pumpTimes.push_back(clock.NowMs()); }};
};

// --- ReadChars -----------------------------------------------------------

TEST_F(LinkTest, ReadCharsReadsNothingWhenCountOrBudgetIsZero) {
    // A zero budget or a zero count returns at once. No read is issued and no time passes, so all
    // three arrived characters are still waiting.
    port.ArriveAt(0, "ack");
    EXPECT_EQ(link.ReadChars(3, 0), "");
    EXPECT_EQ(link.ReadChars(0, 500), "");
    EXPECT_EQ(Count(Kind::Read), 0);
    EXPECT_EQ(clock.NowMs(), 0);
    EXPECT_EQ(port.Waiting(), 3u);
}

TEST_F(LinkTest, ReadCharsReturnsTheMomentTheLastCharacterArrives) {
    // The characters arrive at 40, 41 and 42 ms. ReadChars returns at 42 without waiting out its
    // budget. It also leaves the port's total read timeout set to a constant of 10 and a
    // multiplier of 2.
    port.ArriveAt(40, "ack", 1); // 40, 41, 42 ms
    EXPECT_EQ(link.ReadChars(3, 500), "ack");
    EXPECT_EQ(clock.NowMs(), 42);
    EXPECT_EQ(port.ReadTotalConstant(), 10);
    EXPECT_EQ(port.ReadTotalMultiplier(), 2);
}

// With nothing arriving, every budget from 1 to 130 ms is always met and never exceeded by a full
// 12 ms pass.
TEST_F(LinkTest, ReadCharsOutlastsItsBudgetByLessThanOnePass) {
    for (unsigned budget = 1; budget <= 130; ++budget) {
        const std::int64_t start = clock.NowMs();
        EXPECT_EQ(link.ReadChars(3, budget), "");
        const std::int64_t took = clock.NowMs() - start;
        EXPECT_GE(took, budget) << "budget " << budget;
        EXPECT_LT(took, budget + 12) << "budget " << budget;
    }
}

TEST_F(LinkTest, ReadCharsTakesACharacterArrivingInTheLastPass) {
    // Passes start at 0, 12, ..., 492; the one from 492 waits until 504.
    port.ArriveAt(0, "ac");
    port.ArriveAt(503, "k");
    EXPECT_EQ(link.ReadChars(3, 500), "ack");
    EXPECT_EQ(clock.NowMs(), 503);

    // Clearing both buffers starts the second half from an empty input. In it, "k" arrives at
    // start + 505, after the last pass has ended at start + 504, so only "ac" comes back.
    port.ClearBuffers(true, true);
    const std::int64_t start = clock.NowMs();
    port.ArriveAt(start, "ac");
    port.ArriveAt(start + 505, "k");
    EXPECT_EQ(link.ReadChars(3, 500), "ac");
    EXPECT_EQ(clock.NowMs() - start, 504);
}

// --- SendCommand: the reply table ------------------------------------------

struct ReplyCase {
    const char* name;
    std::string reply;        // what the unit sends after the command
    std::int64_t delayMs;     // from the write
    std::int64_t spacingMs;   // between the reply's characters
    std::string expected;     // SendCommand's result
    std::int64_t returnsAtMs; // virtual time when SendCommand returns
    std::size_t leftWaiting;  // characters still in the input afterwards
};
// Names the case in failure messages.
void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds the ReplyCase parameter to the LinkTest fixture.
class SendCommandReplies : public LinkTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(SendCommandReplies, GiveTheTrimmedFirstThreeCharacters) {
    const ReplyCase& c = GetParam();
    // The reply starts delayMs after write number 1, with spacingMs between its characters.
    port.ReplyToWrite(1, c.delayMs, c.reply, c.spacingMs);
    EXPECT_EQ(link.SendCommand(":b\n"), c.expected);
    EXPECT_EQ(clock.NowMs(), c.returnsAtMs);
    EXPECT_EQ(port.Waiting(), c.leftWaiting);
    EXPECT_THAT(WrittenTexts(), ElementsAre(":b\n"));
    // SendCommand never calls the pump, whatever the reply.
    EXPECT_TRUE(pumpTimes.empty()) << "only WriteBlock runs the pump";
}

// A few cases, traced. AckAt19200Baud gets characters at 2, 3 and 4, so it returns at 4. Silence
// and AckTooLate run to 504. OneCharacter returns at 507, which is 504 ms after its only character
// at 3. Leading blanks, line feeds and NULs are trimmed from the three characters read, so "\nack"
// gives "ac" and leaves "k" waiting. An inner NUL and 8-bit bytes are kept. SlowUnit's "k" would
// come at 600, so only "ac" is returned.
INSTANTIATE_TEST_SUITE_P(
    Table, SendCommandReplies,
    ::testing::Values(ReplyCase{"Ack", "ack", 5, 0, "ack", 5, 0},
                      ReplyCase{"AckAt19200Baud", "ack", 2, 1, "ack", 4, 0},
                      ReplyCase{"Silence", "", 0, 0, "", 504, 0},
                      ReplyCase{"AckCrLfLeavesCrLf", "ack\r\n", 3, 0, "ack", 3, 2},
                      ReplyCase{"LeadingLineFeed", "\nack", 3, 0, "ac", 3, 1},
                      ReplyCase{"LeadingBlank", " ack", 3, 0, "ac", 3, 1},
                      ReplyCase{"UpperCase", "ACK", 3, 0, "ACK", 3, 0},
                      ReplyCase{"OneCharacter", "a", 3, 0, "a", 507, 0},
                      ReplyCase{"LeadingNul", std::string("\0ack", 4), 3, 0, "ac", 3, 1},
                      ReplyCase{"InnerNulKept", std::string("a\0k", 3), 3, 0,
                                std::string("a\0k", 3), 3, 0},
                      ReplyCase{"EightBitBytes", "\xE1\xFF\x80", 3, 0, "\xE1\xFF\x80", 3, 0},
                      ReplyCase{"AckTooLate", "ack", 600, 0, "", 504, 0},
                      ReplyCase{"SlowUnit", "ack", 100, 250, "ac", 506, 0}),
    test::ByCaseName());

TEST_F(LinkTest, SendCommandToAStreamingUnitReturnsAfterThreeCharacters) {
    // Characters of "garbage" come one per ms from 1 ms. SendCommand stops after the third, at 3
    // ms, without waiting for the stream to end.
    port.StreamFrom(1, "garbage", 1);
    EXPECT_EQ(link.SendCommand(":x\n"), "gar");
    EXPECT_EQ(clock.NowMs(), 3);
}

// The first exchange leaves "\r\n" waiting, and a stray "ack" then arrives. The second command's
// clear discards both, so with no reply scheduled it returns "". The event at index 1 must be a
// clear of both input and output.
TEST_F(LinkTest, EveryExchangeStartsWithClearedBuffers) {
    port.ReplyToWrite(1, 1, "ack\r\n");
    EXPECT_EQ(link.SendCommand(":x\n"), "ack");
    clock.Advance(50);
    port.ArriveAt(clock.NowMs(), "ack"); // a stray reply before the next command
    EXPECT_EQ(link.SendCommand(":p\n"), "");
    EXPECT_EQ(port.Discarded(), "\r\nack");
    ASSERT_EQ(port.Events()[1].kind, Kind::Clear);
    EXPECT_TRUE(port.Events()[1].input && port.Events()[1].output);
}

// The maintenance commands as the session asks for them: each its own
// command, acknowledged only by "ack" as SendCommand trims it.
TEST_F(LinkTest, UnitCommandsSendTheirCommandAndAreAcknowledgedOnlyByAck) {
    // Each command and the line it must put on the wire.
    const struct {
        UnitCommand command;
        const char* sent;
    } commands[] = {{UnitCommand::Reset, ":x\n"},
                    {UnitCommand::Config1, ":b\n"},
                    {UnitCommand::Config2, ":p\n"}};
    // Only "ack" after trimming counts as acknowledged. "ACK", a leading line feed (which gives
    // "ac") and silence do not count.
    const struct {
        const char* reply;
        const char* text;
        bool acknowledged;
    } replies[] = {
        {"ack\r\n", "ack", true}, {"ACK", "ACK", false}, {"\nack", "ac", false}, {"", "", false}};
    for (const auto& c : commands) {
        for (const auto& r : replies) {
            SCOPED_TRACE(std::string(c.sent) + " / " + r.reply);
            const auto writes = port.Writes().size();
            // The fake numbers writes from 1 across the whole test, so the reply is tied to the
            // write about to be made.
            port.ReplyToWrite(static_cast<int>(writes) + 1, 1, r.reply);
            const UnitReply reply = link.SendCommand(c.command);
            EXPECT_EQ(reply.text, r.text);
            EXPECT_EQ(reply.acknowledged, r.acknowledged);
            ASSERT_EQ(port.Writes().size(), writes + 1);
            EXPECT_EQ(port.Writes().back().text, c.sent);
            // The second of virtual time lets each exchange's reply and wait end before the next
            // one starts.
            clock.Advance(1000);
        }
    }
}

TEST_F(LinkTest, ResetUnitSendsResetAndDropsTheReply) {
    // A "nak" reply is not an error for ResetUnit. The link still reads the three characters, so
    // it returns at 1 ms.
    port.ReplyToWrite(1, 1, "nak");
    link.ResetUnit();
    EXPECT_THAT(WrittenTexts(), ElementsAre(":x\n"));
    EXPECT_EQ(clock.NowMs(), 1);
}

// --- WriteBlock ------------------------------------------------------------

TEST(WriteCommand, IsFourteenCharactersWithATwoDigitBlock) {
    // The command is ":wn", the block as two digits, the data, and "\n". Block 0 becomes "00", and
    // 123 keeps only "23". The data is sent as given.
    EXPECT_EQ(BuildWriteCommand(7, "00000000"), ":wn0700000000\n");
    EXPECT_EQ(BuildWriteCommand(13, "00000000"), ":wn1300000000\n");
    EXPECT_EQ(BuildWriteCommand(0, "0000019A"), ":wn000000019A\n");
    EXPECT_EQ(BuildWriteCommand(7, "00000000").size(), 14u);
    // The data goes out unchecked; the block keeps its last two digits.
    EXPECT_EQ(BuildWriteCommand(123, "xy"), ":wn23xy\n");
}

struct WriteCase {
    const char* name;
    std::vector<std::pair<int, std::string>> repliesToWrite; // write number, reply 1 ms later
    std::vector<std::pair<std::int64_t, std::string>> arrivals;
    bool written;
    std::vector<std::int64_t> writeTimes;
    std::vector<std::int64_t> pumpTimes;
    std::int64_t returnsAtMs;
};
// Names the case in failure messages.
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

class WriteBlockReplies : public LinkTest, public ::testing::WithParamInterface<WriteCase> {};

// Every attempt writes the same command. The buffers are cleared once, as event 1. A 200 ms sleep
// follows each failed attempt, including the last one, so the sleep count is the attempt count
// minus one on success.
TEST_P(WriteBlockReplies, FollowTheThreeAttemptRule) {
    const WriteCase& c = GetParam();
    for (const auto& [number, text] : c.repliesToWrite)
        port.ReplyToWrite(number, 1, text);
    for (const auto& [at, text] : c.arrivals)
        port.ArriveAt(at, text);
    EXPECT_EQ(link.WriteBlock(7, "00000000"), c.written);

    std::vector<std::int64_t> writeTimes;
    for (const auto& w : port.Writes()) {
        writeTimes.push_back(w.atMs);
        EXPECT_EQ(w.text, ":wn0700000000\n");
    }
    EXPECT_EQ(writeTimes, c.writeTimes);
    EXPECT_EQ(pumpTimes, c.pumpTimes);
    EXPECT_EQ(clock.NowMs(), c.returnsAtMs);
    EXPECT_EQ(Count(Kind::Clear), 1) << "the buffers are cleared once, before the first attempt";
    EXPECT_EQ(port.Events()[1].kind, Kind::Clear);
    EXPECT_EQ(clock.Sleeps().size(), c.writeTimes.size() - (c.written ? 1 : 0));
    for (const auto& sleep : clock.Sleeps())
        EXPECT_EQ(sleep.ms, 200);
}

// Traced: a silent attempt waits until 504 ms after its write and then sleeps 200, so the next
// write comes 704 ms later. The pump runs after each sleep and again on success. UpperCaseAck has
// "ACK" at once each time, so attempts are only 201 ms apart. PartialReplyThenAck waits until 505,
// 504 ms after "ak" at 1, and then sleeps to 705.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteBlockReplies,
    ::testing::Values(
        WriteCase{"AckAtOnce", {{1, "ack"}}, {}, true, {0}, {1}, 1},
        // Silence until 504, pause to 704, second attempt finds the "ack" of 600 waiting.
        WriteCase{"AckAt600IsTheSecondAttemptsReply",
                  {},
                  {{600, "ack"}},
                  true,
                  {0, 704},
                  {704, 704},
                  704},
        WriteCase{"AckToTheThirdAttempt",
                  {{3, "ack"}},
                  {},
                  true,
                  {0, 704, 1408},
                  {704, 1408, 1409},
                  1409},
        WriteCase{"NeverAcknowledged", {}, {}, false, {0, 704, 1408}, {704, 1408, 2112}, 2112},
        WriteCase{"UpperCaseAck",
                  {{1, "ACK"}, {2, "ACK"}, {3, "ACK"}},
                  {},
                  false,
                  {0, 201, 402},
                  {201, 402, 603},
                  603},
        WriteCase{
            "PartialReplyThenAck", {{1, "ak"}, {2, "ack"}}, {}, true, {0, 705}, {705, 706}, 706}),
    test::ByCaseName());

// The "ack" that arrived before the command is discarded by the opening clear, so it cannot count
// as the reply.
TEST_F(LinkTest, WriteBlockDoesNotTakeAnAckThatCameBeforeIt) {
    port.ArriveAt(0, "ack");
    EXPECT_FALSE(link.WriteBlock(1, "FEEFFE00"));
    EXPECT_EQ(port.Discarded().substr(0, 3), "ack");
}

// The first attempt reads "nak" and sleeps until 201. The second attempt, written at 201, reads
// the leftover "ack" and succeeds.
TEST_F(LinkTest, LeftoversOfOneAttemptAreReadByTheNext) {
    // The first reply's trailing "ack" after a wrong reply is not cleared away.
    port.ReplyToWrite(1, 1, "nakack");
    EXPECT_TRUE(link.WriteBlock(2, "00000000"));
    EXPECT_EQ(port.Writes().size(), 2u);
    EXPECT_EQ(port.Writes()[1].atMs, 201);
}

// --- ReadAllBlocks -------------------------------------------------------------

struct ReadAllCase {
    const char* name;
    unsigned ackWaitMs;
    std::vector<std::pair<std::int64_t, std::string>> arrivals; // after the write
    std::string expected;
    std::int64_t returnsAtMs;
};
// Names the case in failure messages.
void PrintTo(const ReadAllCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadAllBlocksReplies : public LinkTest, public ::testing::WithParamInterface<ReadAllCase> {};

// Each case checks the data returned, when the call returns, and that ":r13\n" is the only write.
TEST_P(ReadAllBlocksReplies, ReturnTheTrimmedData) {
    const ReadAllCase& c = GetParam();
    for (const auto& [at, text] : c.arrivals)
        port.ArriveAt(at, text);
    EXPECT_EQ(link.ReadAllBlocks(c.ackWaitMs), c.expected);
    EXPECT_EQ(clock.NowMs(), c.returnsAtMs);
    EXPECT_THAT(WrittenTexts(), ElementsAre(":r13\n"));
}

// Traced: Complete gets its data at 20 and returns then. Without an ack, the wait ends at 504 for
// a 500 ms budget and at 204 for a 200 ms budget, so data arriving at 250 is never read. An "ACK"
// ends the call at once with "". In AckCrLf the CR LF count among the 104 characters read, leaving
// 102 data characters.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadAllBlocksReplies,
    ::testing::Values(
        ReadAllCase{"Complete", 500, {{10, "ack"}, {20, kData104}}, kData104, 20},
        // 50 characters at 20 ms, then silence until the 2000 ms wait is out:
        // the data wait starts at 10 and its last pass runs from 2000 to 2012.
        ReadAllCase{"FiftyCharactersAfter2000Ms",
                    500,
                    {{10, "ack"}, {20, kData104.substr(0, 50)}},
                    kData104.substr(0, 50),
                    2012},
        ReadAllCase{"NoAckNoFurtherWait", 500, {}, "", 504},
        ReadAllCase{"NoAckShortWait", 200, {{250, "ack" + kData104}}, "", 204},
        ReadAllCase{"UpperCaseAck", 500, {{10, "ACK" + kData104}}, "", 10},
        // The CR LF after "ack" count among the 104 characters and are trimmed.
        ReadAllCase{"AckCrLf", 500, {{10, "ack\r\n" + kData104}}, kData104.substr(0, 102), 10},
        ReadAllCase{"TrailingBlanksTrimmed",
                    500,
                    {{10, "ack" + kData104.substr(0, 100) + "  \r\n"}},
                    kData104.substr(0, 100),
                    10}),
    test::ByCaseName());

// The ack arrives at 1. Stream characters then come one per ms from 10, so the 104th arrives at
// 113 and the read stops there.
TEST_F(LinkTest, ReadAllBlocksFromAStreamingUnitStopsAt104Characters) {
    port.ReplyToWrite(1, 1, "ack");
    port.StreamFrom(10, "0123456789ABCDEF", 1);
    EXPECT_EQ(link.ReadAllBlocks(500).size(), 104u);
    EXPECT_EQ(clock.NowMs(), 113);
}

// One "z" every 30 ms from 10 ms to 1990 ms gives 67 characters. The call ends within the ack
// wait, the 2000 ms data wait and one final 12 ms pass.
TEST_F(LinkTest, ReadAllBlocksFromAUnitTricklingForeverEndsAfterItsWaits) {
    port.ReplyToWrite(1, 1, "ack");
    port.StreamFrom(10, "z", 30);
    const std::string data = link.ReadAllBlocks(500);
    EXPECT_EQ(data.size(), 67u); // one every 30 ms from 10 ms to 1990 ms
    EXPECT_LE(clock.NowMs(), 3 + 2000 + 12);
}

// --- Serial errors --------------------------------------------------------

TEST(LinkErrors, AClosedPortFailsAtTheClearingBeforeAnythingIsSent) {
    // The port is never opened, so every operation throws at its first step, the buffer clear. The
    // error carries EBADF and shows code 9. Nothing is written and the pump never runs.
    VirtualClock clock;
    FakeComPort port(clock);
    int pumps = 0;
    TWriterLink link(port, clock, [&] { ++pumps; });
    for (auto operation : std::vector<std::function<void()>>{
             [&] { link.WriteBlock(13, "00000000"); }, [&] { link.SendCommand(":x\n"); },
             [&] { link.ResetUnit(); }, [&] { link.ReadAllBlocks(500); }}) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const EComPort& e) {
            EXPECT_STREQ(e.what(), "PurgeComm function failed (win error code: 9)");
            EXPECT_EQ(e.ErrorCode(), EBADF);
        }
    }
    EXPECT_TRUE(port.Writes().empty());
    EXPECT_EQ(pumps, 0);
}

TEST(LinkErrors, OpenPortNamesThePortAndLetsTheErrorThrough) {
    VirtualClock clock;
    FakeComPort port(clock);
    TWriterLink link(port, clock);
    // OpenPort names the port "COM" plus the number before opening. An ENOENT failure shows as
    // code 2 and leaves the port closed.
    port.FailWith(FakeComPort::Op::Open, ENOENT);
    try {
        link.OpenPort(12);
        ADD_FAILURE() << "no error";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
        EXPECT_EQ(e.Step(), ComStep::Open);
    }
    EXPECT_EQ(port.Port(), "COM12");
    EXPECT_FALSE(port.IsOpen());

    // An error of 0 lets the next open succeed. Closing twice is harmless.
    port.FailWith(FakeComPort::Op::Open, 0);
    link.OpenPort(12);
    EXPECT_TRUE(port.IsOpen());
    link.ClosePort();
    link.ClosePort();
    EXPECT_FALSE(port.IsOpen());
}

// The read timeouts set by the first ReadChars are still in place after closing and opening
// another port.
TEST(LinkErrors, ReadTimeoutsSurviveReopening) {
    VirtualClock clock;
    FakeComPort port(clock);
    TWriterLink link(port, clock);
    link.OpenPort(1);
    link.ReadChars(1, 1);
    link.ClosePort();
    link.OpenPort(2);
    EXPECT_EQ(port.ReadTotalConstant(), 10);
    EXPECT_EQ(port.ReadTotalMultiplier(), 2);
}

struct ErrorCase {
    const char* name;
    FakeComPort::Op op;
    int error;
    const char* message;
};
// Names the case in failure messages.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class FailingSteps : public LinkTest, public ::testing::WithParamInterface<ErrorCase> {};

// A failure at any step ends WriteBlock with that step's message and its errno. No attempt is
// retried and the pump never runs.
TEST_P(FailingSteps, EndTheExchangeWithTheirMessage) {
    const ErrorCase& c = GetParam();
    port.FailWith(c.op, c.error);
    try {
        link.WriteBlock(3, "00000000");
        ADD_FAILURE() << "no error";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(e.ErrorCode(), c.error);
    }
    EXPECT_TRUE(pumpTimes.empty());
}

// EIO shows as code 5 and ENXIO as code 6.
INSTANTIATE_TEST_SUITE_P(
    Table, FailingSteps,
    ::testing::Values(ErrorCase{"Clear", FakeComPort::Op::Clear, EIO,
                                "PurgeComm function failed (win error code: 5)"},
                      ErrorCase{"Write", FakeComPort::Op::Write, ENXIO,
                                "WriteFile function failed (win error code: 6)"},
                      ErrorCase{"Read", FakeComPort::Op::Read, EIO,
                                "ReadFile function failed (win error code: 5)"}),
    test::ByCaseName());

TEST_F(LinkTest, AUnitVanishingMidReplyFailsAtOnce) {
    // The unit sends "ack" and 30 data characters, then is unplugged at 100 ms. ReadAllBlocks
    // throws at 100 instead of waiting out its data wait, and any later exchange throws as well.
    port.ReplyToWrite(1, 1, "ack" + kData104.substr(0, 30));
    port.UnplugAt(100);
    try {
        link.ReadAllBlocks(500);
        ADD_FAILURE() << "no error";
    } catch (const EComPort& e) {
        EXPECT_STREQ(e.what(), "ReadFile function failed (win error code: 5)");
    }
    EXPECT_EQ(clock.NowMs(), 100);
    EXPECT_THROW(link.SendCommand(":x\n"), EComPort);
}

// --- Trace -----------------------------------------------------------------

TEST_F(LinkTest, TraceReportsEveryCharacterWithItsTime) {
    std::vector<std::string> lines;
    // The trace gets each sent command whole and each received character on its own, with its
    // virtual time. The reply's characters come at 4, 5 and 6 ms.
    link.SetTrace([&](LinkDirection direction, std::string_view chars, std::int64_t at) {
        lines.push_back(std::to_string(at) + (direction == LinkDirection::Sent ? " > " : " < ") +
                        EscapeLinkText(chars));
    });
    port.ReplyToWrite(1, 4, "ack", 1);
    link.SendCommand(":x\n");
    EXPECT_THAT(lines, ElementsAre("0 > :x\\n", "4 < a", "5 < c", "6 < k"));
}

// A backslash is doubled and CR, LF and tab become \r, \n and \t. Other control bytes, DEL and
// bytes of 0x80 and above become \x and two uppercase hex digits. Printable characters are kept.
TEST(EscapeLinkText, ShowsEveryByteUnambiguously) {
    EXPECT_EQ(EscapeLinkText(":wn07A\\\r\n\t"), ":wn07A\\\\\\r\\n\\t");
    EXPECT_EQ(EscapeLinkText(std::string("\0\x1B\x7F\x80\xFF", 5)), "\\x00\\x1B\\x7F\\x80\\xFF");
}

} // namespace
} // namespace qx
