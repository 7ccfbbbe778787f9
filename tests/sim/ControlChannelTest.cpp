/*
 * Tests the simulator's text control language. A ControlInterpreter runs one command line against
 * a UnitSimulator and returns a result carrying ok, output, error and a quit flag; Reply() turns
 * that into the wire form. The fixture builds a fresh simulator for each test, with wire timing
 * off and no seeded tag, so every test starts with no tags. ControlServer serves the same language
 * on a Unix socket path that SendControlCommand talks to. The last test checks that the socket
 * file is gone once the server is destroyed, and that a stale socket file is taken over.
 */
#include "quendrix/sim/ControlChannel.h"

#include "SimTestSupport.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qx::sim {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

class Control : public ::testing::Test {
protected:
    // Gives the socket path for the server test; the other tests do not use it.
    TempFolder dir;
    std::unique_ptr<UnitSimulator> sim;
    std::unique_ptr<ControlInterpreter> ctl;

    // seedTag off makes the first "tags" list empty, and the no-op log keeps simulator messages
    // out of the test output.
    void SetUp() override {
        SimOptions o;
        o.timing.enabled = false;
        o.seedTag = false;
        o.log = [](const std::string&) {};
        sim = std::make_unique<UnitSimulator>(o);
        // The interpreter holds the simulator by reference. ctl is declared after sim, so it is
        // destroyed first and never outlives the simulator.
        ctl = std::make_unique<ControlInterpreter>(*sim, CodePage(CodePage::kWestern));
    }

    // The output of a command that must succeed.
    std::string Ok(const std::string& line) {
        // EXPECT rather than ASSERT, so a failed command still returns its output and the test
        // carries on to report later mismatches.
        const auto r = ctl->Execute(line);
        EXPECT_TRUE(r.ok) << line << " -> " << r.error;
        return r.output;
    }
    // The counterpart of Ok. It returns the error text so callers can match a fragment of it
    // rather than the whole message.
    std::string Error(const std::string& line) {
        const auto r = ctl->Execute(line);
        EXPECT_FALSE(r.ok) << line << " succeeded: " << r.output;
        return r.error;
    }
};

TEST_F(Control, ManagesTheTags) {
    EXPECT_EQ(Ok("tags"), "");
    EXPECT_EQ(Ok("new 2007-05-30 42"), "0A92002A 20070530-0042\n");
    // The first argument need not be a dashed date. A trailing "insert" also puts the new tag in
    // the field, which "tags" then marks.
    EXPECT_EQ(Ok("new 2706 7 insert"), "0A920007 20070530-0007 in-field\n");
    // Tags are listed in ID order, not in order of creation.
    EXPECT_EQ(Ok("tags"), "0A920007 20070530-0007 in-field\n0A92002A 20070530-0042\n");
    // insert names the tag in its dashed form, while TagInField reports the hex form.
    Ok("insert 20070530-0042");
    EXPECT_EQ(sim->TagInField(), "0A92002A");
    // set takes a decimal block number and eight hex digits. The ID is accepted in either case,
    // and get shows the content in upper case.
    Ok("set 0A92002A 3 00002a01");
    Ok("set 0a92002a 7 20202020");
    Ok("set 0A92002A 8 41423132");
    // With no argument, get reports all 14 blocks of the tag in the field.
    EXPECT_EQ(Ok("get"), "0000019A FEEFFE00 0A92002A 00002A01 00000000 00000000 00000000 "
                         "20202020 41423132 00000000 00000000 00000000 00000000 00000000\n");
    const std::string shown = Ok("show");
    EXPECT_NE(shown.find("tag 0A92002A (in the field)\nblock 00 0000019A\n"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("TubeNumber    42\nTubeType      1\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("SampleRef     \"AB12\"\n"), std::string::npos) << shown;

    // add creates a tag from all 14 blocks, and its ID comes from the third block. GetBlocks
    // accepts that tag in dashed form as well.
    Ok("add 0000019A FEEFFE00 0A92FFFF 00000001 00000000 00000000 00000000 00000000 00000000 "
       "00000000 00000000 00000000 00000000 00000000");
    EXPECT_EQ(sim->GetBlocks("20070530-65535")[3], "00000001");
    // set with an ID followed by 14 blocks replaces every block at once.
    Ok("set 0A92FFFF 0000019A FEEFFE00 0A92FFFF 00000002 00000000 00000000 00000000 00000000 "
       "00000000 00000000 00000000 00000000 00000000 00000000");
    EXPECT_EQ(sim->GetBlocks("0A92FFFF")[3], "00000002");
    // remove only takes the tag out of the field. delete then drops it, leaving the two tags made
    // by new.
    Ok("remove");
    EXPECT_FALSE(sim->TagInField());
    Ok("delete 0A92FFFF");
    EXPECT_EQ(sim->Tags().size(), 2u);
}

// Every refused command must leave the state as it was: block 3 still zero and no faults added.
TEST_F(Control, ReportsBadCommandsWithoutActing) {
    Ok("new 2007-05-30 42");
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"frobnicate", "unknown command 'frobnicate'"},
        {"show", "no tag in the field"},
        {"insert 0A92FFFF", "no tag 0A92FFFF"},
        {"insert tube", "is not a TAG ID"},
        {"set 0A92002A 2 0A920099", "block 2 is the TAG ID"},
        {"set 0A92002A 14 00000000", "block must be a number from 0 to 13"},
        {"set 0A92002A 3 XYZ", "not 8 hexadecimal"},
        {"set 0A92002A 3", "usage: set"},
        {"new 1999-12-31", "out of the tag's range"},
        {"new 2007-05-30 42", "already exists"},
        {"fault explode", "unknown fault 'explode'"},
        {"unfault 9", "no fault #9"},
        {"timing warp", "usage: timing"},
        {"timing processing=-1", "processing="},
        {"transcript sideways", "usage: transcript"},
        {"wait-idle soon", "milliseconds must be a number"},
    };
    for (const auto& c : cases) {
        const std::string e = Error(c.line);
        EXPECT_NE(e.find(c.error), std::string::npos) << c.line << " -> " << e;
    }
    EXPECT_EQ(sim->GetBlocks("0A92002A")[3], "00000000");
    EXPECT_TRUE(sim->Faults().empty());
    // Reply prefixes errors with "error: " and adds a hint, while success ends with "ok" after any
    // output.
    EXPECT_EQ(ctl->Execute("frobnicate").Reply(),
              "error: unknown command 'frobnicate' (try 'help')\n");
    EXPECT_EQ(ctl->Execute("tags").Reply(), "0A92002A 20070530-0042\nok\n");
}

TEST_F(Control, SetsListsAndClearsFaults) {
    // A fault is echoed in canonical form under its number, with nth=3 shown as after=2 times=1,
    // followed by its seen and applied counters.
    EXPECT_EQ(Ok("fault noanswer nth=3"), "#1 noanswer after=2 times=1  seen=0 applied=0\n");
    EXPECT_EQ(Ok("fault reply=\"ack\\r\\n\" on=write"),
              "#2 reply=\"ack\\r\\n\" on=write  seen=0 applied=0\n");
    // The escapes in the command line are stored unescaped as real CR LF.
    EXPECT_EQ(sim->Faults()[1].fault.text, "ack\r\n");
    Ok("fault stuck block=5");
    EXPECT_EQ(Ok("faults"), "#1 noanswer after=2 times=1  seen=0 applied=0\n"
                            "#2 reply=\"ack\\r\\n\" on=write  seen=0 applied=0\n"
                            "#3 stuck block=5  seen=0 applied=0\n");
    // unfault takes a "#" number or "all".
    Ok("unfault #2");
    EXPECT_EQ(sim->Faults().size(), 2u);
    Ok("unfault all");
    EXPECT_TRUE(sim->Faults().empty());
}

TEST_F(Control, ChangesTimingAndRunsTheTranscript) {
    // processing is given in milliseconds, so 2.5 becomes 2500 microseconds. The reply also shows
    // the per-character time at 19200 baud.
    EXPECT_EQ(Ok("timing wire processing=2.5"),
              "wire 19200 baud (0.521 ms per character), 2.500 ms processing\n");
    EXPECT_EQ(sim->Timing().processing, 2500us);
    EXPECT_TRUE(sim->Timing().enabled);
    EXPECT_EQ(Ok("timing fast"), "fast (no wire timing, no processing time)\n");
    EXPECT_FALSE(sim->Timing().enabled);

    Ok("new 2007-05-30 42 insert");
    // The transcript records the lines the port receives. "transcript commands" lists them quoted
    // and escaped, and "show" also includes the tx replies.
    Ok("transcript on");
    test::RawPort port(sim->PortPath());
    port.Write(":wn0300000001\n:x\n");
    ASSERT_TRUE(sim->WaitForLines(2));
    EXPECT_EQ(Ok("transcript commands"), "\":wn0300000001\\n\"\n\":x\\n\"\n");
    EXPECT_NE(Ok("transcript show").find(" tx \"ack\""), std::string::npos);
    Ok("transcript off");
    EXPECT_FALSE(sim->TranscriptOn());
    // Waits until the simulator is idle before reading stats, so both lines have been counted as
    // answered.
    Ok("wait-idle 1000");
    const std::string stats = Ok("stats");
    EXPECT_NE(stats.find("lines 2\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("answered 2\n"), std::string::npos) << stats;
    // quit only sets the flag in the result; the interpreter leaves stopping to its caller.
    EXPECT_TRUE(ctl->Execute("quit").quit);
}

TEST_F(Control, ServesTheLanguageOnASocket) {
    const std::string path = dir.File("ctl");
    std::atomic<int> quits{0};
    {
        // The callback runs on "quit", counted here to check it fires exactly once.
        ControlServer server(*sim, CodePage(CodePage::kWestern), path, [&] { ++quits; });
        EXPECT_EQ(SendControlCommand(path, "new 2007-05-30 42"), "0A92002A 20070530-0042\nok\n");
        EXPECT_EQ(SendControlCommand(path, "show 0A92FFFF"), "error: no tag 0A92FFFF\n");
        const std::string help = SendControlCommand(path, "help");
        EXPECT_EQ(help.substr(help.size() - 3), "ok\n");
        EXPECT_EQ(SendControlCommand(path, "quit"), "ok\n");
        EXPECT_EQ(quits, 1);
    }
    // After the server's scope ends, the socket file is gone and a client gets ESimulator.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THROW(SendControlCommand(path, "tags"), ESimulator);

    // A socket file left by a killed simulator is taken over.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding and closing without unlinking leaves a socket file with no listener behind it, which
    // the second server must replace.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(stale);
    ASSERT_TRUE(std::filesystem::is_socket(path));
    ControlServer second(*sim, CodePage(CodePage::kWestern), path);
    EXPECT_EQ(SendControlCommand(path, "tags"), "0A92002A 20070530-0042\nok\n");
}

} // namespace
} // namespace qx::sim
