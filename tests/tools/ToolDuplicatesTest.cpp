// quendrix-tool tubes --duplicates: every tube letter and number that the
// logs show on more than one tag, run as a separate program.
#include "RunProcess.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::RunProcess;

// The logs folder shared by both tests, under the test-data root named by
// QUENDRIX_RECORDS_TEST_DATA.
const std::string kLogs = std::string(QUENDRIX_RECORDS_TEST_DATA) + "/duplicates";

// The four lines form two groups. "b,01234" falls in with "B,1234", so letters are matched without
// regard to case and numbers without their leading zeros. Each line keeps its tag's own spelling,
// and B 99 comes before B 1234, so numbers are ordered by value, not as text.
TEST(ToolTubeDuplicates, ALinePerTagOfEachTubeOnSeveralTags) {
    auto r =
        RunProcess("quendrix-tool", {"tubes", "--logs", kLogs, "--base", "Lab", "--duplicates"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Tube Letter,Tube Number,TAG ID,Last Seen\r\n"
                     "B,99,20070530-0001,2026-11-01\r\n"
                     "B,99,20070530-0004,2026-10-20\r\n"
                     "B,1234,20070530-0042,2026-11-02\r\n"
                     "b,01234,20070530-0003,2026-10-15\r\n");
    // The count is of letter-and-number pairs (two here), not of the four lines printed.
    EXPECT_EQ(r.err, "2 letters and numbers are on more than one TAG ID\n");

    r = RunProcess("quendrix-tool",
                   {"tubes", "--logs", kLogs, "--base", "Lab", "--duplicates", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Only the first JSON line is compared, cut just after its newline. Its keys are the CSV
    // header's column names.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "{\"Tube Letter\": \"B\", \"Tube Number\": \"99\", \"TAG ID\": \"20070530-0001\", "
              "\"Last Seen\": \"2026-11-01\"}\n");
}

TEST(ToolTubeDuplicates, NoneFoundUnreadableAndMisusedAsTheOtherCommands) {
    // The records' folder has no tube on two tags: nothing found.
    auto r = RunProcess("quendrix-tool",
                        {"tubes", "--logs", std::string(QUENDRIX_RECORDS_TEST_DATA) + "/records",
                         "--base", "Lab", "--duplicates"});
    // Finding no duplicate still prints the header, but exits 1 rather than 0.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "Tube Letter,Tube Number,TAG ID,Last Seen\r\n");
    EXPECT_EQ(r.err, "0 letters and numbers are on more than one TAG ID\n");

    // A single log file given where a folder is expected exits 2, as an unreadable log source.
    r = RunProcess("quendrix-tool",
                   {"tubes", "--logs", kLogs + "/Lab_Write_20261001.csv", "--duplicates"});
    EXPECT_EQ(r.exitCode, 2) << r.err;

    // --cycles-at-least filters the plain tube list, so combining it with --duplicates is a usage
    // error (64).
    r = RunProcess("quendrix-tool",
                   {"tubes", "--logs", kLogs, "--duplicates", "--cycles-at-least", "3"});
    EXPECT_EQ(r.exitCode, 64);
}

} // namespace
} // namespace qx
