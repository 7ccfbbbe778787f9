// quendrix-tool history, run as a separate program as support staff would.
#include "RunProcess.h"
#include "TestAccount.h"
#include "quendrix/config/DataFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace qx {
namespace {

using test::RunAs;
using test::RunProcess;
using test::TestAccount;
namespace fs = std::filesystem;

// The twenty-column log header, ending in CRLF. The tool prints it first even when no row follows.
const std::string kHeader =
    "Time,Operation,Tag Number,Tube Letter,Tube Number,Tube Type,Adsorbent Packing,Packing Date,"
    "Thermal Cycles,TD Method,Pressure Ratio,Tube Status,Sample Ref,Sample Comments,Pump Ref,"
    "Sampling Mode,Sample Start Time,Start Flow Rate,Sample End Time,End Flow Rate\r\n";

// Rows as the program writes them (Windows-1252: "\xE9" is e acute).
const std::string kReadT1 =
    "09/03/2026 08:00:00,Read TAG,T-1,A,42,ZQ,Tenax TA,01/01/2000,3,"
    "Method 1, .   ,Clear,\"\",\"\",,Pumped,09/03/2026,100,09/03/2026,100\r\n";
// Differs from kReadT1 only in time, tag and tube number, so any output that includes it shows a
// filter letting the wrong tube through.
const std::string kReadT2 =
    "09/03/2026 08:05:00,Read TAG,T-2,A,43,ZQ,Tenax TA,01/01/2000,3,"
    "Method 1, .   ,Clear,\"\",\"\",,Pumped,09/03/2026,100,09/03/2026,100\r\n";
// Stresses the row reader in three ways: a tube number padded to "042", a quoted comment holding a
// comma and doubled quotes, and a single Windows-1252 byte.
const std::string kWriteT1 =
    "09/03/2026 09:00:00,Write Sample Start,T-1,A,042,ZQ,Tenax TA,01/01/2000,3,Method 1,1.250,"
    "Sampled,\"S-1\",\"roof, caf\xE9 \"\"north\"\"\",P01,Pumped,09/03/2026 09:00:00,100,"
    "09/03/2026,100\r\n";
// The same row as the tool prints it. Only the comment's one byte becomes two bytes; the quoting,
// the doubled quotes and "042" come out exactly as logged.
const std::string kWriteT1Utf8 =
    "09/03/2026 09:00:00,Write Sample Start,T-1,A,042,ZQ,Tenax TA,01/01/2000,3,Method 1,1.250,"
    "Sampled,\"S-1\",\"roof, caf\xC3\xA9 \"\"north\"\"\",P01,Pumped,09/03/2026 09:00:00,100,"
    "09/03/2026,100\r\n";

// Each test gets its own temporary folder, named from the process id and the test name, so
// concurrent runs and sibling tests never share files.
class ToolHistory : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("quendrix-history-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything a previous run left under the same name before the folder is made
        // afresh.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates any missing parent folders first, so a nested logs folder can be written in one
    // call. Writing in binary mode keeps "\r\n" as it is on every platform.
    void Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the tool is started.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A day's read and write files in `folder`.
    void WriteDay(const fs::path& folder, const std::string& base = "Tag") {
        Write(folder / (base + "_Read_20260309.csv"), kHeader + kReadT1 + kReadT2);
        Write(folder / (base + "_Write_20260309.csv"), kHeader + kWriteT1);
    }
    std::string Dir() const { return dir_.string(); }

    fs::path dir_;
};

// Rows from the read file and the write file are combined. T-1's read row comes first, then its
// write row, and T-2's row is left out.
TEST_F(ToolHistory, PrintsTheTubesRowsAsTheLogWritesThem) {
    WriteDay(dir_);
    auto r = RunProcess("quendrix-tool", {"history", "--logs", Dir(), "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kHeader + kReadT1 + kWriteT1Utf8);
    EXPECT_EQ(r.err, "");

    // By letter and number: "042" in the write row is tube 42 too.
    r = RunProcess("quendrix-tool", {"history", "--logs", Dir(), "--tube", "a", "42"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kHeader + kReadT1 + kWriteT1Utf8);

    // Options may come in any order: --tube before --logs gives the same result.
    r = RunProcess("quendrix-tool", {"history", "--tube", "A", "43", "--logs", Dir()});
    EXPECT_EQ(r.out, kHeader + kReadT2);
}

// Each output line is one object with the columns in header order, then a "File" key naming the
// log the row came from.
TEST_F(ToolHistory, JsonGivesOneObjectPerRowKeyedByTheColumnNames) {
    WriteDay(dir_);
    const auto r = RunProcess(
        "quendrix-tool", {"history", "--logs", Dir(), "--base", "Tag", "--tag", "T-1", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The second line is T-1's write row. Its quotes come out escaped as \" and its one
    // Windows-1252 byte as the same two bytes seen in kWriteT1Utf8.
    const std::string second = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(second,
              "{\"Time\": \"09/03/2026 09:00:00\", \"Operation\": \"Write Sample Start\", "
              "\"Tag Number\": \"T-1\", \"Tube Letter\": \"A\", \"Tube Number\": \"042\", "
              "\"Tube Type\": \"ZQ\", \"Adsorbent Packing\": \"Tenax TA\", "
              "\"Packing Date\": \"01/01/2000\", \"Thermal Cycles\": \"3\", "
              "\"TD Method\": \"Method 1\", \"Pressure Ratio\": \"1.250\", "
              "\"Tube Status\": \"Sampled\", \"Sample Ref\": \"S-1\", "
              "\"Sample Comments\": \"roof, caf\xC3\xA9 \\\"north\\\"\", \"Pump Ref\": \"P01\", "
              "\"Sampling Mode\": \"Pumped\", \"Sample Start Time\": \"09/03/2026 09:00:00\", "
              "\"Start Flow Rate\": \"100\", \"Sample End Time\": \"09/03/2026\", "
              "\"End Flow Rate\": \"100\", \"File\": \"Tag_Write_20260309.csv\"}\n");
    // The first line, T-1's read row, is checked only at its start and its trailing "File" key.
    const std::string first = r.out.substr(0, r.out.find('\n'));
    EXPECT_TRUE(first.starts_with("{\"Time\": \"09/03/2026 08:00:00\", ")) << first;
    EXPECT_TRUE(first.ends_with(", \"File\": \"Tag_Read_20260309.csv\"}")) << first;
}

TEST_F(ToolHistory, ExitCodesTellFoundNoneUnreadableAndMalformed) {
    WriteDay(dir_);
    // A folder named like a log file is skipped, counted on standard error.
    fs::create_directories(dir_ / "Tag_Read_20260310.csv");

    // No row found, but a file could not be read: it may hold the tube's.
    auto r = RunProcess("quendrix-tool", {"history", "--logs", Dir(), "--tag", "T-9"});
    // No match, but one file was unreadable, so the exit is 2 rather than 1: the missing rows
    // might be in that file. The header is still printed.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, kHeader);
    EXPECT_EQ(r.err, "1 file could not be read\n");

    r = RunProcess("quendrix-tool", {"history", "--logs", Dir(), "--tag", "T-1"});
    // When rows are found the exit is 0, even with an unreadable file; the count of unreadable
    // files still goes to standard error.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "1 file could not be read\n");

    // Base "Lab" matches no file in the folder, so no row is found: exit 1, with no error.
    r = RunProcess("quendrix-tool", {"history", "--logs", Dir(), "--base", "Lab", "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 1);

    // A logs folder that does not exist exits 2, and standard error says so.
    r = RunProcess("quendrix-tool", {"history", "--logs", Dir() + "/none", "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("could not be read"), std::string::npos) << r.err;

    const std::string settings = Dir() + "/missing.ini";
    r = RunProcess("quendrix-tool", {"history", "--settings", settings, "--tag", "T-1"});
    // A missing settings file exits 2. The assertion below checks that the tool did not create it
    // while looking.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(fs::exists(settings)) << "looking must not create the settings file";

    // Each case must exit 64 with nothing on standard output. The cases are: no source or no tube;
    // an option without its value; --tube with one argument; --tag and --tube together; --logs and
    // --settings together; --base with --settings; a repeated --logs; an unknown option; a blank
    // tag.
    const std::vector<std::vector<std::string>> malformed = {
        {"history"},
        {"history", "--logs", Dir()},
        {"history", "--tag", "T-1"},
        {"history", "--logs"},
        {"history", "--logs", Dir(), "--tag"},
        {"history", "--logs", Dir(), "--tube", "A"},
        {"history", "--logs", Dir(), "--tag", "T-1", "--tube", "A", "42"},
        {"history", "--logs", Dir(), "--settings", settings, "--tag", "T-1"},
        {"history", "--settings", settings, "--base", "Tag", "--tag", "T-1"},
        {"history", "--logs", Dir(), "--logs", Dir(), "--tag", "T-1"},
        {"history", "--logs", Dir(), "--tag", "T-1", "--csv"},
        {"history", "--logs", Dir(), "--tag", " "},
    };
    for (const auto& args : malformed) {
        r = RunProcess("quendrix-tool", args);
        EXPECT_EQ(r.exitCode, 64) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    }
}

// The settings file is written by the tool's own "settings set" command, in the same format the
// tool reads back.
TEST_F(ToolHistory, SettingsGiveTheFolderAndBaseNameOrTheirDefaults) {
    const std::string settings = Dir() + "/Quendrix.ini";
    // Only the port stored: base "Tag", folder "TagLogs" beside the settings.
    ASSERT_EQ(RunProcess("quendrix-tool", {"settings", "--file", settings, "set", "Communications",
                                           "QXComPort", "--int", "3"})
                  .exitCode,
              0);
    WriteDay(dir_ / "TagLogs");
    auto r = RunProcess("quendrix-tool", {"history", "--settings", settings, "--tag", "T-2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kHeader + kReadT2);

    // Stored values; a relative folder is taken from beside the settings file.
    for (const auto& [key, value] : {std::pair{"Basename", "Lab"}, std::pair{"LogPath", "logs"}})
        ASSERT_EQ(RunProcess("quendrix-tool", {"settings", "--file", settings, "set", "Logs", key,
                                               "--string", value})
                      .exitCode,
                  0);
    WriteDay(dir_ / "logs", "Lab");
    r = RunProcess("quendrix-tool", {"history", "--settings", settings, "--tag", "T-1", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // A "File" value starting "Lab_" shows the stored base was used and not the default.
    EXPECT_NE(r.out.find("\"File\": \"Lab_Write_20260309.csv\""), std::string::npos) << r.out;

    // A file that is not a settings file.
    std::ofstream(Dir() + "/bad.ini", std::ios::binary) << std::string(200, 'z');
    r = RunProcess("quendrix-tool", {"history", "--settings", Dir() + "/bad.ini", "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Invalid file format.\n");
}

TEST_F(ToolHistory, TheSettingsFileIsOnlyReadNeitherLockedNorWritten) {
    const std::string settings = Dir() + "/Quendrix.ini";
    WriteDay(dir_ / "TagLogs");
    const std::vector<std::string> args = {"history", "--settings", settings, "--tag", "T-2"};
    {
        // The program made the settings file and holds it while it runs.
        TDataFile program(settings, CodePage(1252));
        program.WriteInteger("Communications", "QXComPort", 3);
        const auto r = RunProcess("quendrix-tool", args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, kHeader + kReadT2);
    }

    // A user who may read the settings and the logs, but not change them.
    std::string why;
    // Make returns nothing, and fills `why`, when no second account can be set up here; the rest
    // of the test is then skipped.
    const auto account = TestAccount::Make(why);
    if (!account)
        GTEST_SKIP() << why;
    // 0644 gives the owner read and write, and every other user read only. The other account can
    // therefore read the file but could fail on any write or lock.
    fs::permissions(settings, fs::perms(0644));
    // The callback runs under the other account. Each call to `report` adds a fault, and the
    // returned list must be empty.
    const auto faults = RunAs(*account, [&](const auto& report) {
        const auto r = RunProcess("quendrix-tool", args);
        if (r.exitCode != 0 || r.out != kHeader + kReadT2)
            report("exit " + std::to_string(r.exitCode) + ": " + r.err);
    });
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(ToolHistory, TheListFilesTellWhereAnEarlierRowsListNameEnds) {
    // The earlier version left list names unquoted: the comma of this
    // adsorbent could as well be the tube type's, unless the tube types are
    // known.
    const std::string earlierRow =
        "09/03/2026 08:00:00,Read TAG,T-1,A,42,ZQ,Tenax TA, Carbograph 1TD,01/01/2000,3,"
        "Method 1, .   ,Clear,\"\",\"\",,Pumped,09/03/2026,100,09/03/2026,100\r\n";
    const std::string asWritten =
        "09/03/2026 08:00:00,Read TAG,T-1,A,42,ZQ,\"Tenax TA, Carbograph 1TD\",01/01/2000,3,"
        "Method 1, .   ,Clear,\"\",\"\",,Pumped,09/03/2026,100,09/03/2026,100\r\n";
    Write(dir_ / "TagLogs" / "Tag_Read_20260309.csv", kHeader + earlierRow);
    // Lists ZQ and PE as tube types. Because ZQ is a known type, the comma after "Tenax TA" must
    // be inside the adsorbent name, and " Carbograph 1TD" is joined to it.
    Write(dir_ / "tagtubetypes.txt", "0,ZQ,N\r\n1,PE,N\r\n");
    // Storing a port creates Quendrix.ini in Dir(), the same folder as tagtubetypes.txt, which is
    // where the tool looks for the lists.
    ASSERT_EQ(RunProcess("quendrix-tool", {"settings", "--file", Dir() + "/Quendrix.ini", "set",
                                           "Communications", "QXComPort", "--int", "3"})
                  .exitCode,
              0);

    // Beside the settings file, as the program has them.
    auto r = RunProcess("quendrix-tool",
                        {"history", "--settings", Dir() + "/Quendrix.ini", "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The row is printed as the current program writes it: the split-off list name is rejoined and
    // quoted.
    EXPECT_EQ(r.out, kHeader + asWritten);

    // A log folder alone names no lists: the row is not guessed but counted.
    const std::string logs = (dir_ / "TagLogs").string();
    r = RunProcess("quendrix-tool", {"history", "--logs", logs, "--tag", "T-1"});
    // Without tube types the row cannot be split safely, so it is dropped and counted. No row is
    // found, so the exit is 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kHeader);
    EXPECT_EQ(r.err, "1 row was skipped\n");

    // --lists names the folder holding the list files when the logs are given directly.
    r = RunProcess("quendrix-tool", {"history", "--logs", logs, "--lists", Dir(), "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kHeader + asWritten);
}

} // namespace
} // namespace qx
