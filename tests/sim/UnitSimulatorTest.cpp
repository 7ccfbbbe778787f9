// The simulated unit on a real pseudo-terminal, driven by a raw termios
// client the way a serial program drives the real unit.
#include "quendrix/sim/UnitSimulator.h"

#include "SimTestSupport.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qx::sim {
namespace {

using namespace std::chrono_literals;
using test::RawPort;
using test::TempFolder;
namespace fs = std::filesystem;

// Reads the whole file through its stream buffer; used to check the store the simulator saved and
// the transcript it wrote.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// True when every character is an uppercase hexadecimal digit; lowercase fails, and an empty
// string passes.
bool IsHex(const std::string& s) {
    return s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Each test gets its own temporary folder, so the port link and tag store of one test never meet
// another's.
class Simulator : public ::testing::Test {
protected:
    TempFolder dir;
    // Guards log, which the simulator's log callback fills; readers must hold it too.
    std::mutex logMutex;
    std::vector<std::string> log;

    // fast turns wire timing off so replies come as soon as they are made; the timing tests pass
    // false.
    SimOptions Options(bool fast = true) {
        SimOptions o;
        o.linkPath = dir.File("ports/COM1");
        o.storePath = dir.File("tags.txt");
        o.timing.enabled = !fast;
        o.log = [this](const std::string& s) {
            std::lock_guard lk(logMutex);
            log.push_back(s);
        };
        return o;
    }

    // Writes a command, waits until the unit has handled it and everything it
    // sends is out, and returns what arrived: no sleeping, no guessing.
    static std::string Ask(UnitSimulator& sim, RawPort& port, std::string_view command) {
        port.Flush();
        // Counting the lines handled before writing lets the wait end on this command alone,
        // whatever came earlier.
        const auto before = sim.Stats().lines;
        port.Write(command);
        // EXPECT rather than ASSERT: on a timeout the test goes on and compares whatever arrived,
        // with the command named in the failure.
        EXPECT_TRUE(sim.WaitForLines(before + 1, 5s)) << command;
        return port.Read(4096, 0ms);
    }
};

TEST_F(Simulator, ServesTheProtocolThroughTheLinkAndKeepsTheTags) {
    const std::string link = dir.File("ports/COM1");
    std::string id;
    {
        UnitSimulator sim(Options());
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).string(), sim.PtyPath());
        EXPECT_EQ(sim.PortPath(), link);
        // A new store starts with one blank tag in the field.
        ASSERT_EQ(sim.Tags().size(), 1u);
        id = *sim.TagInField();

        RawPort port(link);
        // A read reply is "ack" and 104 hexadecimal characters, 3 + 104 = 107.
        const std::string first = Ask(sim, port, ":r13\n");
        ASSERT_EQ(first.size(), 107u);
        EXPECT_EQ(first.substr(0, 3), "ack");
        EXPECT_TRUE(IsHex(first.substr(3)));
        EXPECT_EQ(first.substr(3), test::ReadAllOf(sim.GetBlocks(id)));

        EXPECT_EQ(Ask(sim, port, ":wn0300002A01\n"), "ack");
        // In these replies block 3 starts at offset 3 + 16 and block 13 at 3 + 96, eight
        // characters to a block.
        EXPECT_EQ(Ask(sim, port, ":r13\n").substr(3 + 16, 8), "00002A01");
        // Saved at once, so a demonstration keeps its tubes.
        EXPECT_NE(ReadFile(dir.File("tags.txt")).find("03 00002A01"), std::string::npos);
    }
    // The destructor removed the link but left the folder it made.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_directory(dir.File("ports")));

    // A new simulator on the same store finds the same tag in the field and the written block.
    UnitSimulator again(Options());
    EXPECT_EQ(again.TagInField(), id);
    EXPECT_EQ(again.GetBlocks(id)[3], "00002A01");
}

TEST_F(Simulator, SurvivesTheProgramClosingReopeningAndDying) {
    UnitSimulator sim(Options());
    const std::string link = sim.PortPath();
    {
        RawPort port(link);
        EXPECT_EQ(Ask(sim, port, ":x\n"), "ack");
    }
    {
        // A second program opening the port after the first closed it is served as well.
        RawPort port(link);
        EXPECT_EQ(Ask(sim, port, ":x\n"), "ack");
    }

    // A program killed half-way through sending a write command.
    int ready[2];
    // The pipe makes the parent wait until the child has sent its partial command, so the kill
    // always lands mid-command.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RawPort port(link);
        port.Write(":wn03000");
        [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    RawPort port(link);
    // The fragment left by the killed program must not spoil the next command: the reply is a
    // whole read reply.
    const std::string reply = Ask(sim, port, ":r13\n");
    EXPECT_EQ(reply.size(), 107u);
    EXPECT_TRUE(sim.Plugged());
}

TEST_F(Simulator, KeepsWorkingAfterAProgramHangsUpTheTerminal) {
    UnitSimulator sim(Options());
    const std::string link = sim.PortPath();
    // A program that makes the port its controlling terminal and hangs it up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        const int fd = ::open(link.c_str(), O_RDWR);
        if (fd < 0)
            ::_exit(2);
        ::_exit(::vhangup() == 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "vhangup needs CAP_SYS_TTY_CONFIG";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The simulator must have dealt with the hangup before the port is opened again.
    ASSERT_TRUE(sim.WaitIdle(5s));

    RawPort port(link);
    EXPECT_EQ(Ask(sim, port, ":x\n"), "ack");
    EXPECT_TRUE(sim.Plugged());
}

TEST_F(Simulator, EachFaultShowsOnTheLine) {
    // The read reply expected for the tag created below, 16 + 88 = 104 characters.
    const std::string data = "FEEFFE000A92002A" + std::string(88, '0');
    struct Case {
        const char* fault;
        std::vector<std::string> commands;
        std::vector<std::string> replies;
    };
    // Each case is a fault, the commands sent in turn and the reply expected to each, "" meaning
    // nothing arrived; with "remove after=1", for example, the first write is answered, the next
    // two commands get nothing and ":x" is answered again.
    const Case cases[] = {
        {"noanswer nth=2", {":x\n", ":x\n", ":x\n"}, {"ack", "", "ack"}},
        {"noanswer on=read", {":r13\n", ":x\n"}, {"", "ack"}},
        {"reply=ACK", {":x\n"}, {"ACK"}},
        {"reply=ack\\r\\n", {":wn0400000000\n"}, {"ack\r\n"}},
        {"reply=\\nack", {":x\n"}, {"\nack"}},
        {"reply=\"hello there\"", {":b\n"}, {"hello there"}},
        {"short=10", {":r13\n"}, {"ack" + data.substr(0, 10)}},
        {"stuck block=3", {":wn0312345678\n", ":r13\n"}, {"ack", "ack" + data}},
        {"remove after=1",
         {":wn0400000000\n", ":wn0500000000\n", ":r13\n", ":x\n"},
         {"ack", "", "", "ack"}},
    };
    for (const auto& c : cases) {
        // A fresh store per case keeps writes from one case out of the next, and the tag made here
        // gives every case the same blocks; the simulator and port die at the end of each pass,
        // freeing the link path for the next case.
        TempFolder scratch;
        SimOptions o = Options();
        o.storePath = scratch.File("tags.txt");
        o.seedTag = false;
        UnitSimulator sim(o);
        sim.PutInField(sim.CreateTag(0x0A92, 42));
        sim.AddFault(c.fault);
        RawPort port(sim.PortPath());
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(Ask(sim, port, c.commands[i]), c.replies[i]) << c.fault << " #" << i;
        }
    }
}

TEST_F(Simulator, LateAndTrickledRepliesTakeTheirTime) {
    UnitSimulator sim(Options());
    RawPort port(sim.PortPath());
    // Only the first reply is held back, by 80 ms.
    sim.AddFault(Fault::Delay(80).Nth(1));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Exchange(":x\n", 3, 2000ms), "ack");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 80ms);

    sim.AddFault(Fault::Trickle(30).Nth(1));
    port.Flush();
    port.Write(":x\n");
    const auto t1 = std::chrono::steady_clock::now();
    std::string reply = port.Read(3, 2000ms);
    // A trickled reply can come in pieces, so reading goes on until all three characters are in,
    // for at most five seconds.
    while (reply.size() < 3 && std::chrono::steady_clock::now() - t1 < 5000ms)
        reply += port.Read(3 - reply.size(), 2000ms);
    EXPECT_EQ(reply, "ack");
    // First character at once, the other two 30 ms apart.
    EXPECT_GE(std::chrono::steady_clock::now() - t1, 60ms);
}

TEST_F(Simulator, UnplugClosesThePortAndPlugBringsItBack) {
    UnitSimulator sim(Options());
    const std::string link = sim.PortPath();
    RawPort port(link);
    // The unit unplugs after handling one command.
    sim.AddFault(Fault::UnplugAfter(1));
    // The reply reaches the program before the port goes.
    EXPECT_EQ(port.Exchange(":x\n", 3), "ack");
    EXPECT_TRUE(port.Poll(2000ms) & POLLHUP);
    ASSERT_TRUE(sim.WaitIdle());
    EXPECT_FALSE(sim.Plugged());
    char c;
    EXPECT_LE(::read(port.Fd(), &c, 1), 0); // end of file or EIO, never silence
    // The link went with the port: the system may already have given the
    // terminal's number to somebody else's pseudo-terminal.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // With the link gone, opening the port fails.
    EXPECT_THROW(RawPort again(link), std::runtime_error);

    sim.Plug();
    EXPECT_TRUE(sim.Plugged());
    EXPECT_EQ(fs::read_symlink(link).string(), sim.PtyPath());
    RawPort fresh(link);
    EXPECT_EQ(Ask(sim, fresh, ":x\n"), "ack");

    sim.Unplug();
    EXPECT_TRUE(fresh.Poll(2000ms) & POLLHUP);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    sim.Unplug(); // already out: nothing to do
    sim.Plug();
    // Plugging in again after a second unplug gives a terminal once more.
    EXPECT_NE(sim.PtyPath(), "");
}

TEST_F(Simulator, WaitIdleCoversRepliesStillOnTheWire) {
    UnitSimulator sim(Options(false)); // wire timing: a read reply takes about 60 ms
    RawPort port(sim.PortPath());
    port.Write(":r13\n");
    // WaitIdle returns only once the reply is wholly sent, so all 107 bytes are counted before the
    // test reads any.
    ASSERT_TRUE(sim.WaitIdle(5s));
    // Every character is already sent.
    EXPECT_EQ(sim.Stats().bytesSent, 107u);
    EXPECT_EQ(port.Read(200, 0ms).size(), 107u);

    // A command with no answer: the wait ends when the unit has dealt with it.
    sim.TakeOut();
    port.Write(":r13\n");
    ASSERT_TRUE(sim.WaitForLines(2, 5s));
    EXPECT_EQ(sim.Stats().unanswered, 1u);
    EXPECT_EQ(port.Read(10, 0ms), "");
}

TEST_F(Simulator, RepliesNeverArriveBeforeTheirWireTime) {
    SimOptions o = Options(false);
    // Each reply also waits 3 ms of processing time.
    o.timing.processing = 3ms;
    UnitSimulator sim(o);
    RawPort port(sim.PortPath());
    const auto charTime = o.timing.CharTime();
    for (const char* cmd : {":x\n", ":wn0300000001\n", ":r13\n"}) {
        port.Flush();
        const std::size_t replyLength = std::string_view(cmd) == ":r13\n" ? 107 : 3;
        const auto written = std::chrono::steady_clock::now();
        port.Write(cmd);
        std::size_t got = 0;
        while (got < replyLength) {
            const std::string s = port.Read(1, 2000ms);
            ASSERT_EQ(s.size(), 1u) << cmd;
            ++got;
            // Character k can be complete no earlier than the command's wire
            // time, the processing time and k + 1 character times.
            const auto floor = charTime * static_cast<long>(std::strlen(cmd) + got) + 3ms;
            // For ":x\n", three characters, the first reply character cannot be in before 3 + 1 =
            // 4 character times plus 3 ms.
            EXPECT_GE(std::chrono::steady_clock::now() - written, floor) << cmd << " #" << got;
        }
    }
}

TEST_F(Simulator, TranscriptRecordsTheTrafficInOrder) {
    UnitSimulator sim(Options());
    const std::string file = dir.File("transcript.txt");
    sim.StartTranscript(file);
    RawPort port(sim.PortPath());
    for (int block : {0, 1, 2, 3, 4, 5, 6, 13}) {
        char cmd[20];
        // Gives 14-character commands such as ":wn130000000D\n": a two-digit block number, then
        // eight hex digits ending in the block number.
        std::snprintf(cmd, sizeof cmd, ":wn%02d0000000%X\n", block, block);
        Ask(sim, port, cmd);
    }
    Ask(sim, port, ":x\n");
    // Left without its newline, this command is never finished, yet the transcript still records
    // it.
    port.Write(":r13");
    // The unit must have taken in everything before the transcript stops, so the last bytes are in
    // the file.
    ASSERT_TRUE(sim.WaitIdle());
    sim.StopTranscript();

    std::vector<int> order;
    for (const auto& line : sim.ReceivedLines()) {
        if (line.rfind(":w", 0) == 0) {
            EXPECT_EQ(line.size(), 14u) << line;
            // The block number sits right after ":wn"; the order must match the order sent.
            order.push_back(std::stoi(line.substr(3, 2)));
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 13}));
    const std::string text = ReadFile(file);
    // The file must be the two header lines followed by exactly the text the simulator reports.
    EXPECT_EQ(text,
              "# Simulated writer unit transcript. Times in ms since it started;\n"
              "# rx = received by the unit, tx = sent (first and last character), -- = note.\n" +
                  sim.TranscriptText());
    EXPECT_NE(text.find(" rx \":wn130000000D\\n\""), std::string::npos);
    EXPECT_NE(text.find("-- write block 2 0000000"), std::string::npos);
    EXPECT_NE(text.find(" rx \":r13\"\n"), std::string::npos); // the unfinished command too
}

TEST_F(Simulator, LogsMalformedCommands) {
    UnitSimulator sim(Options());
    RawPort port(sim.PortPath());
    // Block 14 is above the highest block, so the command gets no reply and one log line.
    EXPECT_EQ(Ask(sim, port, ":wn1400000000\n"), "");
    std::lock_guard lk(logMutex);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("block 14 is above 13"), std::string::npos) << log[0];
}

TEST_F(Simulator, RefusesToReplaceSomethingThatIsNotItsLink) {
    fs::create_directories(dir.File("ports"));
    std::ofstream(dir.File("ports/COM1")) << "not a link";
    // An ordinary file at the link path is left alone and construction throws.
    EXPECT_THROW(UnitSimulator sim(Options()), ESimulator);
    EXPECT_EQ(ReadFile(dir.File("ports/COM1")), "not a link");

    // A stale link left by a simulator that was killed is replaced.
    fs::remove(dir.File("ports/COM1"));
    // A link pointing at a terminal that does not exist counts as stale and is replaced.
    fs::create_symlink("/dev/pts/nonexistent", dir.File("ports/COM1"));
    UnitSimulator sim(Options());
    EXPECT_EQ(fs::read_symlink(dir.File("ports/COM1")).string(), sim.PtyPath());
}

TEST_F(Simulator, ControlCallsFromOtherThreadsDoNotDisturbTheLine) {
    UnitSimulator sim(Options());
    const std::string id = *sim.TagInField();
    // Block 13 starts at one of the two values the control thread alternates between.
    sim.SetBlock(id, 13, "00000002");
    std::atomic<bool> done{false};
    // Keeps changing block 13 and calling the other control methods while the line is busy.
    std::thread control([&] {
        for (int i = 0; !done; ++i) {
            sim.SetBlock(id, 13, i % 2 ? "00000001" : "00000002");
            sim.Tags();
            sim.Faults();
            sim.Stats();
        }
    });
    RawPort port(sim.PortPath());
    for (int i = 0; i < 200; ++i) {
        const std::string reply = Ask(sim, port, ":r13\n");
        ASSERT_EQ(reply.size(), 107u);
        // Block 13 must show whole as one of the two values, never part of each.
        const std::string b13 = reply.substr(3 + 96, 8);
        EXPECT_TRUE(b13 == "00000001" || b13 == "00000002") << b13;
    }
    // The atomic flag stops the loop, and join waits for it to finish.
    done = true;
    control.join();
}

} // namespace
} // namespace qx::sim
