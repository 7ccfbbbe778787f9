// quendrix-tool's `ports` and `unit` subcommands, run as a user would run
// them, against a unit scripted on a pty.
#include "ParamName.h"
#include "Pty.h"
#include "ScriptedUnit.h"
#include "TempFolder.h"
#include "quendrix/link/PosixComPort.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qx {
namespace {

namespace fs = std::filesystem;
using qx::testing::Pty;
using qx::testing::ScriptedUnit;
using qx::testing::UnitReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kData104 = "FEEFFE00" + std::string(96, '0');

fs::path ToolPath() {
    if (const char* bin = std::getenv("QUENDRIX_BIN_DIR"))
        return fs::path(bin) / "quendrix-tool";
    return fs::read_symlink("/proc/self/exe").parent_path() / "quendrix-tool";
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun RunTool(const fs::path& tool, const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> words{tool.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ToolRun run;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (spawned == 0 && open > 0) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

ToolRun RunTool(const std::vector<std::string>& args) {
    return RunTool(ToolPath(), args);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A copy of the tool in a folder of its own, so that its ports/ folder is the
// test's and not the build's.
class InstalledTool {
public:
    InstalledTool() {
        fs::copy_file(ToolPath(), Path());
        fs::create_directory(folder_ / "ports");
    }
    fs::path Path() const { return folder_ / "quendrix-tool"; }
    void Port(int number, const fs::path& target) const {
        fs::create_symlink(target, folder_ / "ports" / ("COM" + std::to_string(number)));
    }

private:
    qx::testing::TempFolder temp_{"quendrix-tool"};
    fs::path folder_ = temp_.Path();
};

TEST(ToolPorts, ListsPresentPortsInComOrder) {
    Pty pty;
    InstalledTool tool;
    tool.Port(7, pty.SlavePath());
    tool.Port(9, "/dev/quendrix-unplugged");
    const ToolRun run = RunTool(tool.Path(), {"ports"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    EXPECT_THAT(lines,
                ::testing::Contains("COM7\t" + pty.SlavePath() + "\tports/COM7, pseudo-terminal"));
    int last = 0;
    for (const auto& line : lines) {
        int number = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "COM%d\t", &number), 1) << line;
        EXPECT_GT(number, last) << "in COM order";
        EXPECT_NE(number, 9) << "an entry leading nowhere is not present";
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
        last = number;
    }
    EXPECT_EQ(RunTool(tool.Path(), {"ports", "extra"}).exitCode, 64);
}

struct UnitCase {
    const char* name;
    std::vector<std::string> args; // after --device PATH
    std::string reply;
    int exitCode;
    std::string out;
    std::vector<std::string> commands;
};
void PrintTo(const UnitCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolUnit : public ::testing::TestWithParam<UnitCase> {};

TEST_P(ToolUnit, MakesOneExchange) {
    const UnitCase& c = GetParam();
    Pty pty;
    ScriptedUnit unit(pty, [&](const std::string&) { return UnitReply{c.reply}; });
    std::vector<std::string> args{"unit", "--device", pty.SlavePath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(unit.Commands(), c.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolUnit,
    ::testing::Values(UnitCase{"ResetAck", {"reset"}, "ack", 0, "ack\n", {":x\n"}},
                      UnitCase{"Config1UpperCase", {"config1"}, "ACK", 1, "ACK\n", {":b\n"}},
                      UnitCase{"Config2CrLf", {"config2"}, "ack\r\n", 0, "ack\n", {":p\n"}},
                      UnitCase{"Config2Silent", {"config2"}, "", 1, "\n", {":p\n"}},
                      UnitCase{
                          "ReadAll", {"read"}, "ack" + kData104, 0, kData104 + "\n", {":r13\n"}},
                      UnitCase{"ReadControlBytesEscaped",
                               {"read", "100"},
                               "ackAB\x01\xE9"
                               "CD",
                               0,
                               "AB\\x01\\xE9CD\n",
                               {":r13\n"}},
                      UnitCase{"ReadNoAck", {"read", "100"}, "", 1, "\n", {":r13\n"}},
                      UnitCase{"WriteAck",
                               {"write", "7", "00000000"},
                               "ack",
                               0,
                               "acknowledged\n",
                               {":wn0700000000\n"}},
                      UnitCase{"WriteNeverAcknowledged",
                               {"write", "13", "00000000"},
                               "nak",
                               1,
                               "not acknowledged\n",
                               {":wn1300000000\n", ":wn1300000000\n", ":wn1300000000\n"}}),
    test::ByCaseName());

TEST(ToolUnitErrors, SerialErrorsExitWithTwoAndTheMessage) {
    ToolRun run = RunTool({"unit", "--device", "/dev/quendrix-no-such-device", "reset"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Unable to open com port (win error code: 2)\n");

    Pty pty;
    {
        PosixComPort holder;
        holder.SetPort(pty.SlavePath());
        holder.Open();
        run = RunTool({"unit", "--device", pty.SlavePath(), "read"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "Unable to open com port (win error code: 16)\n");
    }

    ScriptedUnit unit(pty, [](const std::string&) { return UnitReply{"ac", 0, true}; });
    run = RunTool({"unit", "--device", pty.SlavePath(), "reset"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "ReadFile function failed (win error code: 5)\n");
}

TEST(ToolUnitErrors, BadCommandLinesExitWith64) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"unit"},
             {"unit", "reset"},
             {"unit", "--port", "1", "--device", "/dev/null", "reset"},
             {"unit", "--port", "x", "reset"},
             {"unit", "--port", "1"},
             {"unit", "--port", "1", "dance"},
             {"unit", "--port", "1", "reset", "now"},
             {"unit", "--port", "1", "read", "soon"},
             {"unit", "--port", "1", "write", "14", "00000000"},
             {"unit", "--port", "1", "write", "7"},
             {"unit", "--port", "1", "--verbose", "reset"},
         }) {
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 64) << ::testing::PrintToString(args);
        EXPECT_THAT(run.err, HasSubstr("usage: quendrix-tool unit"));
    }
}

TEST(ToolUnitTrace, ShowsEveryCharacterWithItsTime) {
    Pty pty;
    InstalledTool tool;
    tool.Port(5, pty.SlavePath());
    ScriptedUnit unit(pty, [](const std::string&) { return UnitReply{"ack\r\n"}; });
    const ToolRun run = RunTool(tool.Path(), {"unit", "--port", "5", "--trace", "reset"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "ack\n");
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 4u) << run.err;
    const char* expected[] = {"> :x\\n", "< a", "< c", "< k"};
    long last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        long ms = -1;
        char text[32] = {};
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "[%ld ms] %31[^\n]", &ms, text), 2) << lines[i];
        EXPECT_STREQ(text, expected[i]);
        EXPECT_GE(ms, last);
        last = ms;
    }
}

} // namespace
} // namespace qx
