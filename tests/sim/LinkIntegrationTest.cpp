// The writer-unit link and quendrix-tool against the simulated unit over the
// real serial path (PosixComPort on the pseudo-terminal, through the link
// path), each fault giving the result the link's protocol prescribes.
#include "ParamName.h"
#include "RunProcess.h"
#include "SimTestSupport.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/link/PosixComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/sim/UnitSimulator.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qx::sim {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kDay = 0x0A92;

// A unit with one known tag in the field, and the program's side: the port
// and the link, opened on the unit's link path.
struct Bench {
    TempFolder dir;
    std::unique_ptr<UnitSimulator> sim;
    PosixComPort port;
    SteadyClock clock;
    TWriterLink link{port, clock};
    std::string id;

    explicit Bench(bool wireTiming = false) {
        SimOptions o;
        o.linkPath = dir.File("ports/COM1");
        o.timing.enabled = wireTiming;
        o.seedTag = false;
        o.log = [](const std::string&) {};
        sim = std::make_unique<UnitSimulator>(o);
        id = sim->CreateTag(kDay, 42);
        sim->PutInField(id);
        port.SetPort(sim->PortPath());
        port.Open();
    }

    std::string Data() const { return test::ReadAllOf(sim->GetBlocks(id)); }
    std::size_t Writes() const {
        std::size_t n = 0;
        for (const auto& l : sim->ReceivedLines())
            n += l.rfind(":w", 0) == 0 ? 1 : 0;
        return n;
    }
};

// The link counts whole milliseconds, so its waits can end up to a
// millisecond early in real time; lower bounds below allow 10 ms for that.
long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(LinkOverSimulator, ReadsWritesAndResetsWithWireTiming) {
    Bench b(true);
    b.sim->StartTranscript();
    const std::string before = b.link.ReadAllBlocks(500);
    EXPECT_EQ(before, b.Data());
    ASSERT_EQ(before.size(), 104u);

    // The tube blocks in the order a tube write uses; block 2 is refused quietly.
    const std::vector<int> order{0, 1, 2, 3, 4, 5, 6, 13};
    for (int block : order)
        EXPECT_TRUE(b.link.WriteBlock(block, "0000000" + std::to_string(block % 10)));
    const std::string after = b.link.ReadAllBlocks(200);
    EXPECT_EQ(after.substr(8, 8), "0A92002A"); // the TAG ID stays
    EXPECT_EQ(after.substr(16, 8), "00000003");
    EXPECT_EQ(after.substr(96, 8), "00000003"); // block 13
    EXPECT_EQ(b.sim->GetBlocks(b.id)[0], "00000000");
    EXPECT_EQ(b.link.SendCommand(kConfig1Command), "ack");
    EXPECT_EQ(b.link.SendCommand(kConfig2Command), "ack");
    b.link.ResetUnit();

    std::vector<int> written;
    for (const auto& line : b.sim->ReceivedLines()) {
        if (line.rfind(":w", 0) != 0)
            continue;
        EXPECT_EQ(line.size(), 14u) << line;
        written.push_back(std::stoi(line.substr(3, 2)));
    }
    EXPECT_EQ(written, order);
    EXPECT_EQ(b.sim->Stats().malformed, 0u);
}

TEST(LinkOverSimulator, SurvivesTheProgramClosingReopeningAndBeingKilled) {
    Bench b;
    b.port.Close();
    b.port.Open();
    EXPECT_EQ(b.link.ReadAllBlocks(500).size(), 104u);
    b.port.Close();

    // A program killed while it holds the port, half-way through a command.
    auto killHolder = [&] {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            PosixComPort held;
            held.SetPort(b.sim->PortPath());
            held.Open();
            held.WriteText(":wn03000");
            [[maybe_unused]] auto n = ::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        // While it lives, the port is its own.
        EXPECT_THROW(b.port.Open(), EComPort);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    };

    // The next program can have the port: at once after the unit's idle
    // check, and within its periodic check otherwise.
    killHolder();
    ASSERT_TRUE(b.sim->WaitIdle());
    b.port.Open();
    EXPECT_EQ(b.link.ReadAllBlocks(500), b.Data());
    b.port.Close();

    killHolder();
    const auto start = Clock::now();
    bool opened = false;
    while (!opened && ElapsedMs(start) < 2000) {
        try {
            b.port.Open();
            opened = true;
        } catch (const EComPort&) {
            std::this_thread::sleep_for(5ms);
        }
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(b.link.ReadAllBlocks(500), b.Data());
}

// One fault, what the program does, and what it must see.
struct FaultCase {
    const char* name;
    const char* fault;
    std::function<void(Bench&)> check;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.fault;
}

class FaultOverLink : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultOverLink, GivesTheLinksResult) {
    Bench b;
    b.sim->StartTranscript();
    b.sim->AddFault(GetParam().fault);
    GetParam().check(b);
}

const std::string kBlock = "41000005";

const FaultCase kFaultCases[] = {
    {"LostWriteIsRetried", "noanswer on=write nth=1",
     [](Bench& b) {
         const auto t0 = Clock::now();
         EXPECT_TRUE(b.link.WriteBlock(4, kBlock));
         EXPECT_GE(ElapsedMs(t0), 690); // one wait of 500 ms and a 200 ms pause
         EXPECT_EQ(b.Writes(), 2u);
         EXPECT_EQ(b.sim->GetBlocks(b.id)[4], kBlock);
     }},
    {"WriteNeverAnsweredFailsAfterThreeAttempts", "noanswer on=write",
     [](Bench& b) {
         const auto t0 = Clock::now();
         EXPECT_FALSE(b.link.WriteBlock(4, kBlock));
         EXPECT_GE(ElapsedMs(t0), 2090);
         EXPECT_EQ(b.Writes(), 3u);
     }},
    {"ReadNotAnsweredIsEmpty", "noanswer on=read",
     [](Bench& b) {
         const auto t0 = Clock::now();
         EXPECT_EQ(b.link.ReadAllBlocks(500), "");
         EXPECT_GE(ElapsedMs(t0), 490);
         EXPECT_LT(ElapsedMs(t0), 2000); // no wait for data that cannot come
     }},
    {"ResetNotAnswered", "noanswer on=reset",
     [](Bench& b) { EXPECT_EQ(b.link.SendCommand(kResetCommand), ""); }},
    {"LateAckIsTheNextAttemptsReply", "delay=600 on=write nth=1",
     [](Bench& b) {
         EXPECT_TRUE(b.link.WriteBlock(4, kBlock));
         ASSERT_TRUE(b.sim->WaitIdle());
         EXPECT_EQ(b.Writes(), 2u); // the unit received the command twice
         // The second "ack" waits in the input for the next exchange to clear.
         EXPECT_EQ(b.link.ReadChars(3, 100), "ack");
     }},
    {"LateReadAckIsEmpty", "delay=600 on=read nth=1",
     [](Bench& b) { EXPECT_EQ(b.link.ReadAllBlocks(500), ""); }},
    {"UpperCaseAckIsNotAcknowledged", "reply=ACK",
     [](Bench& b) {
         EXPECT_EQ(b.link.SendCommand(kResetCommand), "ACK");
         EXPECT_EQ(b.link.ReadAllBlocks(200), "");
         EXPECT_FALSE(b.link.WriteBlock(4, kBlock));
         EXPECT_EQ(b.Writes(), 3u);
     }},
    {"AckWithCrLfIsAcknowledged", "reply=ack\\r\\n",
     [](Bench& b) {
         EXPECT_EQ(b.link.SendCommand(kResetCommand), "ack");
         EXPECT_TRUE(b.link.WriteBlock(4, kBlock));
         EXPECT_EQ(b.Writes(), 1u);
         // CR LF take two of the 104 places and are trimmed away.
         EXPECT_EQ(b.link.ReadAllBlocks(500), b.Data().substr(0, 102));
     }},
    {"LineFeedBeforeAckIsNotAcknowledged", "reply=\\nack",
     [](Bench& b) {
         EXPECT_EQ(b.link.SendCommand(kResetCommand), "ac");
         EXPECT_EQ(b.link.ReadAllBlocks(500), "");
         EXPECT_FALSE(b.link.WriteBlock(4, kBlock));
     }},
    {"ShortReadIsReturnedAfterTheDataWait", "short=50",
     [](Bench& b) {
         const auto t0 = Clock::now();
         EXPECT_EQ(b.link.ReadAllBlocks(500), b.Data().substr(0, 50));
         EXPECT_GE(ElapsedMs(t0), 1990);
     }},
    {"StuckBlockIsAcknowledgedButKeepsItsContent", "stuck block=4",
     [](Bench& b) {
         EXPECT_TRUE(b.link.WriteBlock(4, kBlock));
         EXPECT_TRUE(b.link.WriteBlock(5, kBlock));
         const std::string back = b.link.ReadAllBlocks(200);
         EXPECT_EQ(back.substr(24, 8), "00000000");
         EXPECT_EQ(back.substr(32, 8), kBlock);
     }},
    {"TagRemovedMidOperation", "remove after=2",
     [](Bench& b) {
         EXPECT_TRUE(b.link.WriteBlock(3, kBlock));
         EXPECT_TRUE(b.link.WriteBlock(4, kBlock));
         EXPECT_FALSE(b.link.WriteBlock(5, kBlock));
         EXPECT_EQ(b.link.ReadAllBlocks(200), "");
         b.link.ResetUnit(); // the unit itself still answers
         EXPECT_EQ(b.sim->Stats().answered, 3u);
     }},
    {"UnplugIsASerialError", "unplug after=1",
     [](Bench& b) {
         EXPECT_EQ(b.link.SendCommand(kResetCommand), "ack");
         ASSERT_TRUE(b.sim->WaitIdle());
         EXPECT_FALSE(b.sim->Plugged());
         try {
             b.link.SendCommand(kResetCommand);
             ADD_FAILURE() << "no error from an unplugged port";
         } catch (const EComPort& e) {
             EXPECT_EQ(e.Step(), ComStep::Purge) << e.what();
             EXPECT_STREQ(e.what(), "PurgeComm function failed (win error code: 5)");
         }
         // Plugged in again, the program re-opens the port.
         b.port.Close();
         b.sim->Plug();
         b.port.Open();
         EXPECT_EQ(b.link.SendCommand(kResetCommand), "ack");
     }},
    {"TrickledAckStillArrivesInTime", "trickle=40 on=write",
     [](Bench& b) {
         const auto t0 = Clock::now();
         EXPECT_TRUE(b.link.WriteBlock(4, kBlock));
         EXPECT_GE(ElapsedMs(t0), 70);
     }},
    {"TrickledDataIsCutAtTheDataWait", "trickle=30 on=read",
     [](Bench& b) {
         const std::string data = b.link.ReadAllBlocks(500);
         EXPECT_GT(data.size(), 0u);
         EXPECT_LT(data.size(), 104u);
         EXPECT_EQ(data, b.Data().substr(0, data.size()));
     }},
};

INSTANTIATE_TEST_SUITE_P(EachFault, FaultOverLink, ::testing::ValuesIn(kFaultCases),
                         ::qx::test::ByCaseName());

// quendrix-tool unit, as support staff would run it.
TEST(ToolOverSimulator, ReportsEveryOutcome) {
    Bench b;
    b.port.Close(); // the tool opens the port itself
    const std::string dev = b.sim->PortPath();
    auto unit = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"unit", "--device", dev});
        return ::qx::test::RunProcess("quendrix-tool", args);
    };

    auto r = unit({"read"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, b.Data() + "\n");
    r = unit({"write", "3", "00002A01"});
    EXPECT_EQ(r.out, "acknowledged\n");
    EXPECT_EQ(unit({"read"}).out.substr(16, 8), "00002A01");
    EXPECT_EQ(unit({"reset"}).out, "ack\n");

    b.sim->AddFault("reply=ACK on=config1");
    r = unit({"config1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "ACK\n");

    b.sim->AddFault("noanswer on=write");
    r = unit({"write", "4", "00000001"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "not acknowledged\n");
    b.sim->ClearFaults();

    b.sim->AddFault("short=50 nth=1");
    r = unit({"read"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.size(), 51u);

    b.sim->TakeOut();
    r = unit({"read"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\n");

    b.sim->Unplug();
    r = unit({"read"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Unable to open com port (win error code: 2)\n");
}

// The whole chain as README describes it: the simulator program on a link,
// the tool on that link.
TEST(ToolOverSimulator, TalksToTheSimulatorProgram) {
    TempFolder dir;
    const std::string link = dir.File("ports/COM1");
    test::ChildProcess sim({::qx::test::BinDir() + "/quendrix-unit-sim", "--link", link, "--store",
                            dir.File("tags.txt"), "--control", dir.File("ctl")});
    ASSERT_EQ(sim.ReadLine(), "serving " + link);

    auto r = ::qx::test::RunProcess("quendrix-tool", {"unit", "--device", link, "read"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(r.out.size(), 105u);
    EXPECT_EQ(r.out.find_first_not_of("0123456789ABCDEF"), 104u);
    EXPECT_EQ(::qx::test::RunProcess("quendrix-tool",
                                     {"unit", "--device", link, "write", "13", "2000002A"})
                  .out,
              "acknowledged\n");
    EXPECT_EQ(::qx::test::RunProcess("quendrix-tool", {"unit", "--device", link, "read"})
                  .out.substr(96, 8),
              "2000002A");

    EXPECT_EQ(::qx::test::RunProcess(::qx::test::BinDir() + "/quendrix-unit-sim",
                                     {"ctl", dir.File("ctl"), "fault", "noanswer", "on=reset"})
                  .exitCode,
              0);
    r = ::qx::test::RunProcess("quendrix-tool", {"unit", "--device", link, "reset"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "\n");

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.Wait(), 0);
}

} // namespace
} // namespace qx::sim
