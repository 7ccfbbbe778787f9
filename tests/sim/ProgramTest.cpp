// quendrix-unit-sim as a program: what it prints, its control socket and
// ctl mode, standard input, and that it cleans up on every way out.
#include "RunProcess.h"
#include "SimTestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>

namespace qx::sim {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::RawPort;
using test::TempFolder;
namespace fs = std::filesystem;

std::string Program() {
    return ::qx::test::BinDir() + "/quendrix-unit-sim";
}

// Runs `quendrix-unit-sim ctl SOCKET args...`; returns exit status and output.
std::pair<int, std::string> Ctl(const std::string& socket, std::vector<std::string> args) {
    std::vector<std::string> argv{Program(), "ctl", socket};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess p(argv);
    std::string out, line;
    while (!(line = p.ReadLine()).empty())
        out += line + "\n";
    return {p.Wait(), out};
}

class ProgramRun : public ::testing::Test {
protected:
    TempFolder dir;
    std::string link() const { return dir.File("ports/COM1"); }
    std::string socket() const { return dir.File("ctl"); }

    std::unique_ptr<ChildProcess> Start(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv{
            Program(),   "--link", link(),  "--store", dir.File("tags.txt"),
            "--control", socket(), "--fast"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto p = std::make_unique<ChildProcess>(argv);
        // It says where it serves before anything else, once the port is up.
        EXPECT_EQ(p->ReadLine(), "serving " + fs::absolute(link()).string());
        return p;
    }
};

TEST_F(ProgramRun, ServesAndCleansUpOnEverySignal) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        auto p = Start();
        ASSERT_TRUE(fs::is_symlink(link()));
        {
            RawPort port(link());
            EXPECT_EQ(port.Exchange(":x\n", 3), "ack");
        }
        p->Signal(sig);
        EXPECT_EQ(p->Wait(), 0) << strsignal(sig);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link()))) << strsignal(sig);
        EXPECT_FALSE(fs::exists(socket())) << strsignal(sig);
    }
}

TEST_F(ProgramRun, IsControlledThroughItsSocketAndCtl) {
    auto p = Start({"--fault", "noanswer nth=2"});
    const auto [status, tags] = Ctl(socket(), {"tags"});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(tags.size(), 8 + 1 + 13 + 9 + 1u) << tags; // one seeded tag, in the field
    EXPECT_NE(tags.find(" in-field\n"), std::string::npos);

    RawPort port(link());
    EXPECT_EQ(port.Exchange(":x\n", 3), "ack");
    EXPECT_EQ(port.Exchange(":x\n", 3, 100ms), ""); // the fault from the command line
    EXPECT_EQ(Ctl(socket(), {"fault", "reply=ACK", "nth=1"}).first, 0);
    EXPECT_EQ(port.Exchange(":x\n", 3), "ACK");

    const auto [bad, error] = Ctl(socket(), {"insert", "0A92FFFF"});
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(error, ""); // the error goes to standard error

    EXPECT_EQ(Ctl(socket(), {"quit"}).first, 0);
    EXPECT_EQ(p->Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
}

TEST_F(ProgramRun, ReadsCommandsFromStandardInputWhenAsked) {
    auto p = Start({"--stdin"});
    // Skip the status lines it prints at start.
    p->WriteInput("new 2007-05-30 42\n");
    std::string line;
    while ((line = p->ReadLine()) != "0A92002A 20070530-0042" && !line.empty()) {
    }
    EXPECT_EQ(line, "0A92002A 20070530-0042");
    EXPECT_EQ(p->ReadLine(), "ok");
    p->WriteInput("insert 0A92FFFF\n");
    EXPECT_EQ(p->ReadLine(), "error: no tag 0A92FFFF");
    // End of input stops it, like closing a terminal.
    p->CloseInput();
    EXPECT_EQ(p->Wait(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
    // The tag made on standard input was kept in the store file.
    std::ostringstream store;
    store << std::ifstream(dir.File("tags.txt")).rdbuf();
    EXPECT_NE(store.str().find("\ntag 0A92002A 20070530-0042\n"), std::string::npos) << store.str();
}

TEST_F(ProgramRun, RefusesBadArgumentsAndBadStores) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    std::ofstream(dir.File("bad.txt")) << "not a store\n";
    const Case cases[] = {
        {{"--frobnicate"}, 64},
        {{"--link"}, 64},
        {{"--fault", "explode"}, 64},
        {{"--processing", "soon"}, 64},
        {{"--memory", "--link", dir.File("bad.txt")}, 1}, // not a symbolic link
        {{"--store", dir.File("bad.txt")}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess p(argv);
        EXPECT_EQ(p.Wait(), c.status) << c.args[0];
    }
    EXPECT_EQ(Ctl(dir.File("nobody"), {"tags"}).first, 1);
}

} // namespace
} // namespace qx::sim
