// quendrix-tool's `ports` and `unit` subcommands, run as a user would run
// them, against a unit scripted on a pty.
#include "ParamName.h"
#include "Pty.h"
#include "RunProcess.h"
#include "ScriptedUnit.h"
#include "TempFolder.h"
#include "quendrix/link/PosixComPort.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qx {
namespace {

namespace fs = std::filesystem;
using qx::testing::Pty;
using qx::testing::ScriptedUnit;
using qx::testing::UnitReply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The simulated unit's full reply to "read" after its "ack": 104 characters, an 8-character first
// block and then 96 zeros. The ReadAll case expects the tool to print exactly these characters
// followed by a newline.
const std::string kData104 = "FEEFFE00" + std::string(96, '0');

// The tool as built. InstalledTool copies it; the other tests run "quendrix-tool" by name.
fs::path ToolPath() {
    return fs::path(test::BinDir()) / "quendrix-tool";
}

// Splits on '\n' and keeps only terminated lines, so an empty text gives no lines and text after
// the last newline is dropped. For example "a\nb\n" gives {"a", "b"}, while "a\nb" gives only
// {"a"}.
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
    // The copy goes into the fresh temporary folder, and an empty ports/ folder is made beside it.
    // The tool then reads the links that Port adds.
    InstalledTool() {
        fs::copy_file(ToolPath(), Path());
        fs::create_directory(folder_ / "ports");
    }
    fs::path Path() const { return folder_ / "quendrix-tool"; }
    // Adds ports/COMn as a symbolic link to target. The target need not exist; COM9 below points
    // at a device that does not. A second link with the same number makes create_symlink throw.
    void Port(int number, const fs::path& target) const {
        fs::create_symlink(target, folder_ / "ports" / ("COM" + std::to_string(number)));
    }

private:
    // temp_ must stay declared before folder_: members are initialised in declaration order, and
    // folder_'s initialiser reads temp_.Path().
    qx::test::TempFolder temp_{"quendrix-tool"};
    fs::path folder_ = temp_.Path();
};

// COM7 leads to a live pty and COM9 leads nowhere. The listing must name COM7 with its device and
// description, and it must leave COM9 out.
TEST(ToolPorts, ListsPresentPortsInComOrder) {
    Pty pty;
    InstalledTool tool;
    tool.Port(7, pty.SlavePath());
    tool.Port(9, "/dev/quendrix-unplugged");
    const test::ProcessResult run = test::RunProcess(tool.Path().string(), {"ports"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    EXPECT_THAT(lines,
                ::testing::Contains("COM7\t" + pty.SlavePath() + "\tports/COM7, pseudo-terminal"));
    // Starting at 0 means the first number must be positive. Each later line must have a larger
    // number, parse as "COMn" and have exactly three tab-separated fields.
    int last = 0;
    for (const auto& line : lines) {
        int number = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "COM%d\t", &number), 1) << line;
        EXPECT_GT(number, last) << "in COM order";
        EXPECT_NE(number, 9) << "an entry leading nowhere is not present";
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
        last = number;
    }
    // Any extra argument after "ports" is a usage error, exit code 64.
    EXPECT_EQ(test::RunProcess(tool.Path().string(), {"ports", "extra"}).exitCode, 64);
}

// The scripted unit sends reply to every command it receives. commands is every line the unit
// received, in order, so a retried write shows up once per attempt.
struct UnitCase {
    const char* name;
    std::vector<std::string> args; // after --device PATH
    std::string reply;
    int exitCode;
    std::string out;
    std::vector<std::string> commands;
};
// Names the case in failure messages.
void PrintTo(const UnitCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolUnit : public ::testing::TestWithParam<UnitCase> {};

// Each case runs the tool once with "unit --device PTY" plus its own arguments. It checks the exit
// code, stdout, an empty stderr and what the unit received.
TEST_P(ToolUnit, MakesOneExchange) {
    const UnitCase& c = GetParam();
    Pty pty;
    ScriptedUnit unit(pty, [&](const std::string&) { return UnitReply{c.reply}; });
    std::vector<std::string> args{"unit", "--device", pty.SlavePath()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::ProcessResult run = test::RunProcess("quendrix-tool", args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(unit.Commands(), c.commands);
}

// A reply other than lowercase "ack" (uppercase, silence, "nak") exits 1, yet the text is still
// printed; silence prints an empty line. A trailing CR LF is not printed. Control and 8-bit bytes
// in read data are printed as \xNN. A write the unit never acknowledges is sent three times.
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

// Serial failures exit 2 with nothing on stdout and the message on stderr. A missing device gives
// code 2, a device already held open by another port gives 16, and a failing read gives 5.
TEST(ToolUnitErrors, SerialErrorsExitWithTwoAndTheMessage) {
    test::ProcessResult run = test::RunProcess(
        "quendrix-tool", {"unit", "--device", "/dev/quendrix-no-such-device", "reset"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Unable to open com port (win error code: 2)\n");

    Pty pty;
    {
        PosixComPort holder;
        holder.SetPort(pty.SlavePath());
        holder.Open();
        run = test::RunProcess("quendrix-tool", {"unit", "--device", pty.SlavePath(), "read"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "Unable to open com port (win error code: 16)\n");
    }

    // A unit that sends only "ac" with UnitReply's third field set. The tool's read then fails
    // with code 5 instead of returning the two characters.
    ScriptedUnit unit(pty, [](const std::string&) { return UnitReply{"ac", 0, true}; });
    run = test::RunProcess("quendrix-tool", {"unit", "--device", pty.SlavePath(), "reset"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "ReadFile function failed (win error code: 5)\n");
}

// Each command line below is a usage error. These cover no target, both --port and --device, a
// non-numeric port, no subcommand, an unknown subcommand, extra arguments, block 14, missing write
// data and an unknown option. Each must exit 64 and print the unit usage.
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
        const test::ProcessResult run = test::RunProcess("quendrix-tool", args);
        EXPECT_EQ(run.exitCode, 64) << ::testing::PrintToString(args);
        EXPECT_THAT(run.err, HasSubstr("usage: quendrix-tool unit"));
    }
}

// --port 5 resolves through the installed copy's ports/COM5 link to the pty. --trace writes one
// stderr line per sent command and per received character, each stamped with milliseconds.
TEST(ToolUnitTrace, ShowsEveryCharacterWithItsTime) {
    Pty pty;
    InstalledTool tool;
    tool.Port(5, pty.SlavePath());
    ScriptedUnit unit(pty, [](const std::string&) { return UnitReply{"ack\r\n"}; });
    const test::ProcessResult run =
        test::RunProcess(tool.Path().string(), {"unit", "--port", "5", "--trace", "reset"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "ack\n");
    const auto lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 4u) << run.err;
    // The sent line shows its newline escaped. Only "a", "c" and "k" are traced on the receiving
    // side: the reply's CR LF is never read, because only three characters are taken.
    const char* expected[] = {"> :x\\n", "< a", "< c", "< k"};
    long last = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        long ms = -1;
        char text[32] = {};
        // %31 keeps the text within the 32-byte buffer, including its terminator. The times must
        // not decrease from line to line.
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "[%ld ms] %31[^\n]", &ms, text), 2) << lines[i];
        EXPECT_STREQ(text, expected[i]);
        EXPECT_GE(ms, last);
        last = ms;
    }
}

} // namespace
} // namespace qx
