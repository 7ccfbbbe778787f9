// The unit's behaviour, faults and timing on a virtual clock: every time
// below is exact, so the timing model is checked to the nanosecond.
#include "quendrix/sim/UnitEngine.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qx::sim {
namespace {

using namespace std::chrono_literals;
using Time = UnitEngine::Time;
using std::chrono::nanoseconds;

// 10 bits at 19200 baud are 520833.3 ns, so each character is truncated to 520833 ns; the expected
// times below use the same value.
constexpr nanoseconds kChar{520833}; // 10 bits at 19200 baud
// The processing time the tests expect a default WireTiming to use.
constexpr nanoseconds kProcessing = 2ms;

// One batch of output bytes together with the virtual time it left.
struct Burst {
    Time at;
    std::string bytes;
};

class Engine : public ::testing::Test {
protected:
    // An arbitrary non-zero start time for every exchange.
    const Time t0 = Time(1h);
    std::string id;
    bool unplugged = false;

    // Each engine gets a fresh store holding one tag, 0A92002A, in the field, with block 3 set.
    // The reads below therefore have known data, and `id` names that tag.
    UnitEngine Make(WireTiming timing = {}) {
        TagStore store;
        id = store.Create(0x0A92, 42);
        store.PutInField(id);
        store.SetBlock(id, 3, "00002A01");
        return UnitEngine(std::move(store), timing);
    }

    // Steps the engine exactly at each time it asks for, until idle.
    std::vector<Burst> Drain(UnitEngine& e) {
        std::vector<Burst> out;
        // The guard ends a run that keeps asking to be stepped, so a looping engine fails the test
        // instead of hanging it.
        for (int guard = 0; guard < 100000; ++guard) {
            const auto due = e.NextDue();
            if (!due)
                return out;
            const auto step = e.Step(*due);
            if (!step.send.empty())
                out.push_back({*due, step.send});
            // An unplug is answered by dropping the line at the same instant, as the program
            // would, and the flag lets tests check that it happened.
            if (step.unplug) {
                unplugged = true;
                e.DropLine(*due, "unplugged");
            }
        }
        ADD_FAILURE() << "engine never became idle";
        return out;
    }

    // The bytes of every burst, joined.
    static std::string Text(const std::vector<Burst>& bursts) {
        std::string s;
        for (const auto& b : bursts)
            s += b.bytes;
        return s;
    }

    // Sends each command at its own time (after the previous reply is out)
    // and returns what each got back.
    std::vector<std::string> Exchanges(UnitEngine& e, const std::vector<std::string>& commands) {
        std::vector<std::string> replies;
        Time now = t0;
        for (const auto& c : commands) {
            e.Receive(c, now);
            const auto bursts = Drain(e);
            replies.push_back(Text(bursts));
            // The next command goes 10 ms after the last reply character; when there was no reply,
            // 10 ms after the command itself.
            if (!bursts.empty())
                now = bursts.back().at;
            now += 10ms;
        }
        return replies;
    }

    // Blocks 1 to 13 in order, the data part of a read reply.
    std::string ReadAll(UnitEngine& e) const {
        std::string s;
        const TagBlocks& b = e.Store().Blocks(id);
        for (int i = 1; i < 14; ++i)
            s += b[i];
        return s;
    }
};

TEST_F(Engine, EachReplyCharacterLeavesAtItsWireDeadline) {
    struct Case {
        std::string command;
        std::size_t replyLength;
    };
    // A read reply is "ack" plus 13 blocks of 8 characters: 3 + 104 = 107.
    const Case cases[] = {{":x\n", 3}, {":b\n", 3}, {":wn0500000001\n", 3}, {":r13\n", 107}};
    for (const auto& c : cases) {
        UnitEngine e = Make();
        e.Receive(c.command, t0);
        const auto bursts = Drain(e);
        ASSERT_EQ(bursts.size(), c.replyLength) << c.command;
        // Command on the wire, processing, then one character time per character.
        const Time start = t0 + kChar * static_cast<long>(c.command.size()) + kProcessing;
        for (std::size_t k = 0; k < bursts.size(); ++k) {
            EXPECT_EQ(bursts[k].at, start + kChar * static_cast<long>(k + 1))
                << c.command << " character " << k;
            EXPECT_EQ(bursts[k].bytes.size(), 1u);
        }
    }
}

TEST_F(Engine, ACommandTrickledInCompletesOneCharacterAfterItsLastByte) {
    UnitEngine e = Make();
    // A slow sender: one byte every 5 ms.
    const std::string cmd = ":x\n";
    for (std::size_t i = 0; i < cmd.size(); ++i)
        e.Receive(cmd.substr(i, 1), t0 + 5ms * i);
    const auto bursts = Drain(e);
    ASSERT_EQ(bursts.size(), 3u);
    // The last byte is sent at t0 + 10 ms and takes one character time to arrive. Processing then
    // takes 2 ms, and the first reply character needs one more character time.
    EXPECT_EQ(bursts[0].at, t0 + 10ms + kChar + kProcessing + kChar);
}

TEST_F(Engine, CommandsSentTogetherAreHandledOneAfterTheOther) {
    UnitEngine e = Make();
    e.Receive(":x\n:b\n", t0);
    const auto bursts = Drain(e);
    ASSERT_EQ(Text(bursts), "ackack");
    // The second command is complete at 6 characters but waits for the first reply.
    const Time firstEnd = t0 + 3 * kChar + kProcessing + 3 * kChar;
    EXPECT_EQ(bursts[2].at, firstEnd);
    EXPECT_EQ(bursts[3].at, firstEnd + kProcessing + kChar);
    EXPECT_EQ(bursts[5].at, firstEnd + kProcessing + 3 * kChar);
}

TEST_F(Engine, ProcessingTimeIsConfigurableAndFastModeHasNoTiming) {
    WireTiming slow;
    slow.processing = 7500us;
    UnitEngine e = Make(slow);
    e.Receive(":p\n", t0);
    auto bursts = Drain(e);
    ASSERT_EQ(bursts.size(), 3u);
    // The last of three reply characters: 3 command chars + 7.5 ms + 3 reply chars.
    EXPECT_EQ(bursts.back().at, t0 + 6 * kChar + 7500us);

    WireTiming fast;
    fast.enabled = false;
    UnitEngine f = Make(fast);
    f.Receive(":r13\n:x\n", t0);
    bursts = Drain(f);
    // With timing off, both replies leave in one burst at the moment the commands arrive.
    ASSERT_EQ(bursts.size(), 1u); // all at once
    EXPECT_EQ(bursts[0].at, t0);
    EXPECT_EQ(bursts[0].bytes, "ack" + ReadAll(f) + "ack");
}

TEST_F(Engine, AnswersTheProtocol) {
    UnitEngine e = Make();
    const auto r = Exchanges(e, {":r13\n", ":wn0700414243\n", ":wn0000000000\n", ":wn02FFFFFFFF\n",
                                 ":r13\n", ":x\n", ":b\n", ":p\n"});
    // Block 3 was set by Make, and blocks 4 to 13 are ten zero blocks, 80 characters.
    EXPECT_EQ(r[0], "ackFEEFFE000A92002A00002A01" + std::string(80, '0'));
    EXPECT_EQ(r[1], "ack");
    EXPECT_EQ(r[2], "ack");
    EXPECT_EQ(r[3], "ack"); // acknowledged, but the TAG ID does not change
    EXPECT_EQ(r[4], "ack" + ReadAll(e));
    EXPECT_EQ(e.Store().Blocks(id)[7], "00414243");
    EXPECT_EQ(e.Store().Blocks(id)[0], "00000000"); // block 0 is stored, never read back
    EXPECT_EQ(e.Store().Blocks(id)[2], "0A92002A");
    EXPECT_EQ(r[5], "ack");
    EXPECT_EQ(r[6], "ack");
    EXPECT_EQ(r[7], "ack");
    EXPECT_EQ(e.Stats().answered, 8u);
}

TEST_F(Engine, WithoutATagOnlyTheUnitCommandsAreAnswered) {
    UnitEngine e = Make();
    e.Store().TakeOut();
    const auto r = Exchanges(e, {":r13\n", ":wn0300000001\n", ":x\n", ":b\n", ":p\n"});
    // Only the read and the write need a tag, so those two go unanswered and the write changes
    // nothing.
    EXPECT_EQ(r, (std::vector<std::string>{"", "", "ack", "ack", "ack"}));
    EXPECT_EQ(e.Store().Blocks(id)[3], "00002A01");
    EXPECT_EQ(e.Stats().unanswered, 2u);
}

TEST_F(Engine, MalformedCommandsGetNoAnswerAndAreLogged) {
    std::vector<std::string> log;
    TagStore store;
    store.PutInField(store.Create(1, 1));
    UnitEngine e(std::move(store), WireTiming{}, [&](const std::string& s) { log.push_back(s); });
    e.GetTranscript().Start(t0);
    const auto r = Exchanges(e, {":wn030000001\n", ":wy0300000001\n", ":wn1400000001\n",
                                 ":wn03GG000001\n", ":r13\r\n", "hello\n"});
    for (const auto& reply : r)
        EXPECT_EQ(reply, "");
    // Malformed lines are counted apart from commands and are never answered.
    EXPECT_EQ(e.Stats().malformed, 6u);
    EXPECT_EQ(e.Stats().commands, 0u);
    ASSERT_EQ(log.size(), 6u);
    // log[2] belongs to the third line, the write to block 14.
    EXPECT_NE(log[2].find("block 14 is above 13"), std::string::npos) << log[2];
    EXPECT_NE(e.GetTranscript().Text().find("-- malformed command \":wy0300000001\\n\""),
              std::string::npos);
}

TEST_F(Engine, AColonStartsAFreshCommandAfterAnAbandonedOne) {
    UnitEngine e = Make();
    // A sender died after ":wn03000"; the next program's read must still work.
    const auto r = Exchanges(e, {":wn03000", ":r13\n"});
    // ":wn03000" has no line feed; the colon of ":r13" throws it away as one malformed command and
    // starts a new one.
    EXPECT_EQ(r[1], "ack" + ReadAll(e));
    EXPECT_EQ(e.Stats().malformed, 1u);
}

// Each reply fault against the same five exchanges, set before the first.
TEST_F(Engine, ReplyFaultsChangeTheAnswersTheyWatch) {
    const std::vector<std::string> commands{":x\n", ":r13\n", ":wn0400000005\n", ":r13\n", ":p\n"};
    const std::string data0 = "FEEFFE000A92002A00002A01" + std::string(80, '0');
    const std::string data1 = "FEEFFE000A92002A00002A0100000005" + std::string(72, '0');
    struct Case {
        const char* fault;
        std::vector<std::string> replies;
    };
    // From the expected replies: short=N cuts only the read data, stuck block=4 acknowledges the
    // write but leaves the block as it was, and remove after=1 takes the tag away after the
    // write's reply, so the later read gets nothing.
    const Case cases[] = {
        {"noanswer nth=2", {"ack", "", "ack", "ack" + data1, "ack"}},
        {"noanswer on=reset", {"", "ack" + data0, "ack", "ack" + data1, "ack"}},
        {"noanswer on=write", {"ack", "ack" + data0, "", "ack" + data0, "ack"}},
        {"reply=ACK", {"ACK", "ACK" + data0, "ACK", "ACK" + data1, "ACK"}},
        {"reply=ack\\r\\n on=read", {"ack", "ack\r\n" + data0, "ack", "ack\r\n" + data1, "ack"}},
        {"reply=\\nack nth=1", {"\nack", "ack" + data0, "ack", "ack" + data1, "ack"}},
        {"reply=\"\" on=write", {"ack", "ack" + data0, "", "ack" + data1, "ack"}},
        {"short=50",
         {"ack", "ack" + data0.substr(0, 50), "ack", "ack" + data1.substr(0, 50), "ack"}},
        {"short=0 after=1", {"ack", "ack" + data0, "ack", "ack", "ack"}},
        {"stuck block=4", {"ack", "ack" + data0, "ack", "ack" + data0, "ack"}},
        {"remove after=1", {"ack", "ack" + data0, "ack", "", "ack"}},
    };
    for (const auto& c : cases) {
        UnitEngine e = Make();
        e.AddFault(ParseFault(c.fault), t0);
        EXPECT_EQ(Exchanges(e, commands), c.replies) << c.fault;
    }
}

TEST_F(Engine, ALostWriteIsNotCarriedOutWhileAnEmptyReplyIs) {
    UnitEngine lost = Make();
    // No answer means the write is dropped entirely. An empty reply, below, still carries the
    // write out.
    lost.AddFault(Fault::NoAnswer(), t0);
    Exchanges(lost, {":wn0400000005\n"});
    EXPECT_EQ(lost.Store().Blocks(id)[4], "00000000");

    UnitEngine silent = Make();
    silent.AddFault(Fault::Reply(""), t0);
    Exchanges(silent, {":wn0400000005\n"});
    EXPECT_EQ(silent.Store().Blocks(id)[4], "00000005");
}

TEST_F(Engine, TriggersCountWatchedWellFormedCommandsFromWhenTheyAreSet) {
    UnitEngine e = Make();
    Exchanges(e, {":x\n", ":x\n"}); // before the fault: not counted
    const int f = e.AddFault(Fault::NoAnswer().On(CommandKind::Reset).After(1).Times(2), t0);
    // Trace: the first :x is seen but skipped by After(1). :b is not a reset, and junk is
    // malformed and unanswered, so neither counts. The next two :x are applied, which spends
    // Times(2), and the last :x is answered.
    const auto r = Exchanges(e, {":x\n", ":b\n", "junk\n", ":x\n", ":x\n", ":x\n"});
    EXPECT_EQ(r, (std::vector<std::string>{"ack", "ack", "", "", "", "ack"}));
    const FaultState& s = e.Faults().front();
    EXPECT_EQ(s.id, f);
    EXPECT_EQ(s.seen, 3u);
    EXPECT_EQ(s.applied, 2u);
    EXPECT_TRUE(s.spent);

    UnitEngine b = Make();
    b.AddFault(ParseFault("noanswer block=13"), t0);
    EXPECT_EQ(Exchanges(b, {":wn1200000001\n", ":wn1300000001\n", ":x\n"}),
              (std::vector<std::string>{"ack", "", "ack"}));
    // The test expects the first fault added to this engine to have id 1.
    ASSERT_TRUE(b.ClearFault(1));
    EXPECT_EQ(Exchanges(b, {":wn1300000001\n"}), (std::vector<std::string>{"ack"}));
}

TEST_F(Engine, ADelayedReplyHoldsUpTheNextCommand) {
    UnitEngine e = Make();
    e.AddFault(Fault::Delay(600).Nth(1), t0);
    // The link's pattern: no answer within 500 ms, then a second attempt at 700 ms.
    e.Receive(":wn0500000001\n", t0);
    std::vector<Burst> out;
    // Steps only up to 700 ms. The delayed ack is already out by about 607 ms, before the second
    // attempt arrives.
    while (e.NextDue() && *e.NextDue() <= t0 + 700ms) {
        const auto due = *e.NextDue();
        const std::string sent = e.Step(due).send;
        if (!sent.empty())
            out.push_back({due, sent});
    }
    e.Receive(":wn0500000001\n", t0 + 700ms);
    for (const auto& b : Drain(e))
        out.push_back(b);
    std::string text;
    for (const auto& b : out)
        text += b.bytes;
    EXPECT_EQ(text, "ackack");
    // The 14-character write, then 2 ms of processing, the 600 ms delay and one character time.
    const Time firstAck = t0 + 14 * kChar + kProcessing + 600ms + kChar;
    EXPECT_EQ(out.front().at, firstAck);
    EXPECT_EQ(out.back().at, t0 + 700ms + 14 * kChar + kProcessing + 3 * kChar);
}

TEST_F(Engine, ATrickledReplySpacesItsCharacters) {
    UnitEngine e = Make();
    e.AddFault(Fault::Trickle(20), t0);
    e.Receive(":x\n", t0);
    const auto bursts = Drain(e);
    ASSERT_EQ(bursts.size(), 3u);
    EXPECT_EQ(bursts[1].at - bursts[0].at, 20ms);
    EXPECT_EQ(bursts[2].at - bursts[1].at, 20ms);
    // The first character is unaffected: 3 command chars, processing and one reply char. Only the
    // gaps after it become 20 ms.
    EXPECT_EQ(bursts[0].at, t0 + 4 * kChar + kProcessing);
}

TEST_F(Engine, EventFaultsHappenAfterTheWatchedReplyIsOut) {
    // The tag leaves after the third block write: a read in between still
    // works, the fourth write gets no answer.
    UnitEngine e = Make();
    e.AddFault(Fault::RemoveTagAfter(3), t0);
    const auto r = Exchanges(e, {":wn0300000001\n", ":r13\n", ":wn0400000001\n", ":wn0500000001\n",
                                 ":wn0600000001\n", ":x\n"});
    // The read comes before the third write, so it is still answered.
    EXPECT_EQ(r[1].substr(0, 3), "ack");
    EXPECT_EQ(r[3], "ack");
    // The tag left after the third write's reply, so the fourth write finds no tag.
    EXPECT_EQ(r[4], "");
    EXPECT_EQ(r[5], "ack");
    EXPECT_FALSE(e.Store().InField());

    // Unplug after the second command: its whole reply goes out first.
    UnitEngine u = Make();
    u.AddFault(Fault::UnplugAfter(2), t0);
    u.Receive(":x\n:r13\n:x\n", t0);
    const auto bursts = Drain(u);
    EXPECT_TRUE(unplugged);
    // The unplug comes after the read's whole reply, and the third :x is never answered.
    EXPECT_EQ(Text(bursts), "ack" + std::string("ack") + ReadAll(u));
    EXPECT_TRUE(u.Idle());

    // after=0: at once.
    unplugged = false;
    UnitEngine now = Make();
    now.AddFault(Fault::UnplugAfter(0), t0);
    // after=0 makes the unplug due at the moment the fault is added.
    EXPECT_EQ(now.NextDue(), t0);
    Drain(now);
    EXPECT_TRUE(unplugged);
}

TEST_F(Engine, FaultsCombineOnOneCommand) {
    UnitEngine e = Make();
    e.AddFault(Fault::Reply("ACK"), t0);
    e.AddFault(Fault::ShortData(8), t0);
    e.AddFault(Fault::Delay(100), t0);
    e.Receive(":r13\n", t0);
    const auto bursts = Drain(e);
    // The three faults act together: the ack is replaced, the data is cut to 8 characters and the
    // reply is held back by 100 ms.
    EXPECT_EQ(Text(bursts), "ACKFEEFFE00");
    EXPECT_EQ(bursts.front().at, t0 + 5 * kChar + kProcessing + 100ms + kChar);
}

TEST_F(Engine, TranscriptKeepsBytesRepliesAndCommandLines) {
    UnitEngine e = Make();
    e.GetTranscript().Start(t0);
    Exchanges(e, {":wn0300000001\n", ":x\n"});
    const auto& entries = e.GetTranscript().Entries();
    std::vector<std::string> sent;
    for (const auto& en : entries) {
        if (en.kind == TranscriptEntry::Kind::Sent)
            sent.push_back(en.text);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"ack", "ack"}));
    EXPECT_EQ(e.GetTranscript().CommandLines(),
              (std::vector<std::string>{":wn0300000001\n", ":x\n"}));
    // The first reply: from its first to its last character, in ms since the start.
    const auto reply = std::find_if(entries.begin(), entries.end(), [](const auto& en) {
        return en.kind == TranscriptEntry::Kind::Sent;
    });
    using Ms = std::chrono::duration<double, std::milli>;
    // The reply times are relative to Start(t0): 14 command chars, processing and one reply char
    // until the first character.
    const double first = Ms(14 * kChar + kProcessing + kChar).count();
    const double span = Ms(2 * kChar).count();
    EXPECT_DOUBLE_EQ(reply->startMs, first);
    // Three characters span two character times from first to last. A tolerance is used because
    // the times are converted to floating-point milliseconds.
    EXPECT_NEAR(reply->endMs - reply->startMs, span, 1e-9);
    EXPECT_NE(e.GetTranscript().Text().find(" rx \":wn0300000001\\n\""), std::string::npos);
}

} // namespace
} // namespace qx::sim
