// quendrix-tool history, tubes and samples on a terminal: one member of the
// group types escape sequences into the texts of a logged row; when the other
// member or root looks at the tube on a terminal, the sequences are shown
// escaped instead of being obeyed. Through a pipe the bytes stay as logged.
#include "RunProcess.h"
#include "TestAccount.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::RunAs;
using test::RunProcess;
using test::TestAccount;
using Report = std::function<void(std::string)>;

// A sample's start and end with a title change, a screen clear and a bell in
// the sample reference, the comments and the tube status.
const std::string kTyped = "\x1b]0;retitled\x07\x1b[2J";
const std::string kRows =
    "Time,Operation,Tag Number,Tube Letter,Tube Number,Tube Type,Adsorbent Packing,Packing Date,"
    "Thermal Cycles,TD Method,Pressure Ratio,Tube Status,Sample Ref,Sample Comments,Pump Ref,"
    "Sampling Mode,Sample Start Time,Start Flow Rate,Sample End Time,End Flow Rate\r\n"
    "09/03/2026 09:00:00,Write Sample Start,T-1,A,42,ZQ,Tenax TA,01/01/2025,3,Method 1, .   ,"
    "Sampling" +
    kTyped + ",\"S-1" + kTyped + "\",\"roof" + kTyped +
    "\",P01,Pumped,09/03/2026 09:00:00,100,09/03/2026,0\r\n"
    "09/03/2026 17:00:00,Write Sample End,T-1,A,42,ZQ,Tenax TA,01/01/2025,3,Method 1, .   ,"
    "Sampled,\"S-1" +
    kTyped + "\",\"roof" + kTyped +
    "\",P01,Pumped,09/03/2026 09:00:00,100,09/03/2026 17:00:00,110\r\n";

// What a terminal should get of `piped`: each line's ESC and BEL as \u
// escapes, its line end (CR LF, or LF after JSON) as it is.
std::string Escaped(const std::string& piped) {
    std::string out;
    for (std::size_t i = 0; i < piped.size(); ++i) {
        const char c = piped[i];
        const bool lineEnd =
            c == '\n' || (c == '\r' && i + 1 < piped.size() && piped[i + 1] == '\n');
        if (c == '\x1b')
            out += "\\u001b";
        else if (c == '\x07')
            out += "\\u0007";
        else if (static_cast<unsigned char>(c) < 0x20 && !lineEnd)
            out += "unexpected control " + std::to_string(c);
        else
            out += c;
    }
    return out;
}

// Runs the tool with its standard output on a pseudo-terminal that passes
// bytes unchanged (no CR added before LF); what it printed there.
std::string OnTerminal(const std::vector<std::string>& args) {
    termios raw{};
    ::cfmakeraw(&raw);
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, &raw, nullptr);
    if (child < 0)
        return std::string("forkpty: ") + std::strerror(errno);
    if (child == 0) {
        // Only standard output is looked at; the counts on standard error
        // would land on the terminal too.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        const std::string tool = test::BinDir() + "/quendrix-tool";
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0)
            break; // the tool hangs: what came so far
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the tool closed the terminal
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

class ToolTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to make two members of the group";
        std::string why;
        typist_ = TestAccount::Make(why, "dialout");
        other_ = typist_ ? TestAccount::Make(why, "dialout") : nullptr;
        if (!typist_ || !other_)
            GTEST_SKIP() << why;
        dir_ = fs::temp_directory_path() / ("quendrix-terminal-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::permissions(dir_, fs::perms(0777));
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }

    std::unique_ptr<TestAccount> typist_;
    std::unique_ptr<TestAccount> other_;
    fs::path dir_;
};

TEST_F(ToolTerminal, EscapeSequencesAMemberLoggedAreShownEscapedNotObeyed) {
    const std::string log = (dir_ / "Tag_Write_20260309.csv").string();
    const auto typed = RunAs(*typist_, [&](const Report& report) {
        ::umask(022);
        if (!(std::ofstream(log, std::ios::binary) << kRows))
            report("writing the log");
    });
    EXPECT_TRUE(typed.empty()) << ::testing::PrintToString(typed);

    const std::string logs = dir_.string();
    const std::vector<std::vector<std::string>> commands = {
        {"history", "--logs", logs, "--tag", "T-1"},
        {"history", "--logs", logs, "--tag", "T-1", "--json"},
        {"tubes", "--logs", logs},
        {"samples", "--logs", logs},
        {"samples", "--logs", logs, "--json"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(::testing::PrintToString(args));
        // Through a pipe: the bytes as logged (the JSON escapes them itself).
        const auto piped = RunProcess("quendrix-tool", args);
        ASSERT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_NE(piped.out.find(args.back() == "--json" ? "\\u001b]0;retitled\\u0007"
                                                         : "\x1b]0;retitled\x07"),
                  std::string::npos)
            << piped.out;
        const std::string expected = Escaped(piped.out);
        EXPECT_EQ(OnTerminal(args), expected) << "root";
        const auto faults = RunAs(*other_, [&](const Report& report) {
            if (const std::string shown = OnTerminal(args); shown != expected)
                report("the other member's terminal got " + ::testing::PrintToString(shown));
        });
        EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    }
}

} // namespace
} // namespace qx
