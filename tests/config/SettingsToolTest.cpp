// quendrix-tool settings, run as a separate process as a deploy script would.
#include "RunProcess.h"
#include "TestSupport.h"
#include "quendrix/config/DataFile.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::TempFolder;

// Runs the built tool as a child process with the settings subcommand put first; RunOn puts the
// --file option ahead of the command words, which the usage checks show is where it must go.
class SettingsTool : public ::testing::Test {
protected:
    test::ProcessResult Run(const std::vector<std::string>& words) {
        std::vector<std::string> args{"settings"};
        args.insert(args.end(), words.begin(), words.end());
        return test::RunProcess(QUENDRIX_TOOL_PATH, args);
    }
    test::ProcessResult RunOn(const std::string& file, std::vector<std::string> words) {
        words.insert(words.begin(), {"--file", file});
        return Run(words);
    }

    // A fresh temporary folder for each test keeps files from passing between cases.
    TempFolder dir_;
};

TEST_F(SettingsTool, SetsGetsListsAndDeletes) {
    const std::string path = dir_.File("Quendrix.ini");
    EXPECT_EQ(RunOn(path, {"set", "Communications", "QXComPort", "--int", "10"}).exitCode, 0);
    EXPECT_EQ(RunOn(path, {"set", "Logs", "Basename", "--string", "Caf\u00e9\tlab"}).exitCode, 0);
    EXPECT_EQ(RunOn(path, {"set", "Logs", "LogPath", "--string", "C:\\Logs"}).exitCode, 0);
    EXPECT_EQ(RunOn(path, {"set", "Logs", "Empty", "--string", ""}).exitCode, 0);

    // Each listed line holds section, key, a type-and-length field and the value, separated by
    // tabs; for strings the number is one more than the stored byte count, so the empty value
    // shows 1. The tab inside the basename is printed as a backslash and t, while get prints it
    // raw.
    const test::ProcessResult list = RunOn(path, {"list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.out, "Communications\tQXComPort\t4\t\\n\t10\n"
                        "Logs\tBasename\t9\tCaf\u00e9\\tlab\n"
                        "Logs\tLogPath\t8\tC:\\Logs\n"
                        "Logs\tEmpty\t1\t\n");
    EXPECT_EQ(list.err, "");

    // Section and key names match regardless of case; a missing key prints the default given, or
    // an empty line for a string when none is given.
    EXPECT_EQ(RunOn(path, {"get", "communications", "qxcomport", "--int"}).out, "10\n");
    EXPECT_EQ(RunOn(path, {"get", "Logs", "Basename", "--string"}).out, "Caf\u00e9\tlab\n");
    EXPECT_EQ(RunOn(path, {"get", "Logs", "Missing", "--int", "-3"}).out, "-3\n");
    EXPECT_EQ(RunOn(path, {"get", "Logs", "Missing", "--string"}).out, "\n");
    EXPECT_EQ(RunOn(path, {"get", "Logs", "Missing", "--string", "fallback"}).out, "fallback\n");

    // After the delete, get falls back to its default, which shows that the key is gone.
    EXPECT_EQ(RunOn(path, {"delete", "Logs", "Basename"}).exitCode, 0);
    EXPECT_EQ(RunOn(path, {"get", "Logs", "Basename", "--string", "gone"}).out, "gone\n");
    // What the tool wrote is what the program reads.
    EXPECT_EQ(TDataFile(path, CodePage(1252)).ReadInteger("Communications", "QXComPort", 0), 10);
}

// The --code-page option comes before the settings subcommand and sets how arguments and output
// are converted between UTF-8 and the file's bytes.
TEST_F(SettingsTool, ReadsAndWritesTheTextsOfTheCodePageItIsGiven) {
    for (const test::CodePageFixture& f : test::kCodePageFixtures) {
        SCOPED_TRACE(f.codePage);
        const std::string codePage = std::to_string(f.codePage);
        const std::string path =
            test::CopyFixture(dir_, test::CodePageFixtureName("settings", f.codePage, ".ini"));
        const auto inCodePage = [&](std::vector<std::string> words) {
            words.insert(words.begin(), {"--code-page", codePage, "settings", "--file", path});
            return test::RunProcess(QUENDRIX_TOOL_PATH, words);
        };
        EXPECT_EQ(inCodePage({"get", "Logs", "LogPath", "--string"}).out,
                  f.logPath + std::string("\n"));
        const auto list = inCodePage({"list"});
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_NE(list.out.find(std::string("Logs\tBasename\t")), std::string::npos);
        EXPECT_NE(list.out.find(f.basename), std::string::npos) << list.out;

        // Written in the code page, read by the program in the same one.
        EXPECT_EQ(inCodePage({"set", "Logs", "Basename", "--string", f.adsorbents[2]}).exitCode, 0);
        const CodePage bytes(f.codePage);
        // Reading the file directly in the same code page shows that the tool stored the converted
        // bytes, not the UTF-8 text.
        EXPECT_EQ(TDataFile(path, bytes).ReadString("Logs", "Basename", ""),
                  *bytes.FromUtf8(f.adsorbents[2]));
    }
    // Names compare without regard to the case of the code page's letters.
    const std::string path = dir_.File("Quendrix.ini");
    const auto polish = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {"--code-page", "1250", "settings", "--file", path});
        return test::RunProcess(QUENDRIX_TOOL_PATH, words);
    };
    // Matching without regard to case covers the code page's own letters, not only ASCII.
    EXPECT_EQ(polish({"set", "Łódź", "Ścieżka", "--string", "żółw"}).exitCode, 0);
    EXPECT_EQ(polish({"get", "ŁÓDŹ", "ŚCIEŻKA", "--string"}).out, "żółw\n");
    // A letter the code page lacks is refused, not stored as "?".
    const auto refused = polish({"set", "Logs", "Basename", "--string", "Проба"});
    // A value the code page cannot hold is treated like any other file or value error: exit code 2
    // and a message on standard error.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err,
              "The value \"Проба\" has a character that the settings file cannot hold.\n");
}

TEST_F(SettingsTool, ReportsErrorsOnStandardErrorWithExitCode2) {
    const std::string bad = test::CopyFixture(dir_, "bad-magic-first.ini");
    const std::string later = test::CopyFixture(dir_, "bad-magic-later.ini");
    const std::string good = test::CopyFixture(dir_, "saved.ini");
    // One character over the 35-character limit on key names.
    const std::string tooLong(36, 'k');
    struct Case {
        std::string file;
        std::vector<std::string> words;
        std::string out;
        std::string err;
    };
    // For list, what was printed before the error still reaches standard output, as the case for
    // the later bad check shows; a set on a file that does not exist tries to create it, while a
    // directory fails to open.
    const Case cases[] = {
        {bad, {"get", "Logs", "Basename", "--string"}, "", "Invalid file format.\n"},
        {bad, {"set", "Logs", "Basename", "--string", "x"}, "", "Invalid file format.\n"},
        {later, {"list"}, "Communications\tQXComPort\t4\t\a\t7\n", "Invalid file format.\n"},
        {dir_.File("nofolder/Quendrix.ini"),
         {"set", "Logs", "Basename", "--string", "x"},
         "",
         "Cannot create file \"" + dir_.File("nofolder/Quendrix.ini") +
             "\". No such file or directory\n"},
        {dir_.Path(), {"list"}, "", "Cannot open file \"" + dir_.Path() + "\". Is a directory\n"},
        {good,
         {"set", "Logs", tooLong, "--string", "x"},
         "",
         "The settings key name \"" + tooLong + "\" is longer than 35 characters.\n"},
        {good,
         {"set", "Logs", "Basename", "--int", "ten"},
         "",
         "'ten' is not a valid integer value\n"},
        {good,
         {"set", "Logs", "Basename", "--string", "\u4e2d"},
         "",
         "The value \"\u4e2d\" has a character that the settings file cannot hold.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.file);
        const test::ProcessResult r = RunOn(c.file, c.words);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // None of the refused sets on the good file changed a byte of it.
    EXPECT_EQ(test::ReadBytes(good), test::Fixture("saved.ini"));
}

// Read-only commands, and a delete with nothing to remove, must not create the settings file.
TEST_F(SettingsTool, LooksAtAMissingFileWithoutCreatingIt) {
    const std::string path = dir_.File("Quendrix.ini");
    EXPECT_EQ(RunOn(path, {"list"}).out, "");
    EXPECT_EQ(RunOn(path, {"get", "Communications", "QXComPort", "--int", "1"}).out, "1\n");
    EXPECT_EQ(RunOn(path, {"delete", "Communications", "QXComPort"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A missing --file, command, type option or value, an unknown type or an unknown command each exit
// with 64 and print the usage text, and none of them create the file.
TEST_F(SettingsTool, RejectsMalformedCommandLinesWithExitCode64) {
    const std::string path = dir_.File("Quendrix.ini");
    for (const auto& words : std::vector<std::vector<std::string>>{
             {},
             {"list"},
             {"--file", path},
             {"--file", path, "get", "Logs", "Basename"},
             {"--file", path, "get", "Logs", "Basename", "--float"},
             {"--file", path, "set", "Logs", "Basename", "--string"},
             {"--file", path, "delete", "Logs"},
             {"--file", path, "rename", "Logs", "Basename"},
         }) {
        const test::ProcessResult r = Run(words);
        EXPECT_EQ(r.exitCode, 64);
        EXPECT_NE(r.err.find("usage: quendrix-tool settings"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace qx
