// quendrix-tool tubes and samples over hand-made logs of a few tubes (two
// PCs' date orders, both quoting forms, a cut row, a sample with no end), run
// as a separate program as lab IT would.
#include "RunProcess.h"
#include "TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>

namespace qx {
namespace {

using test::RunProcess;

// The hand-made logs shared by the tubes and samples tests below.
const std::string kRecords = std::string(QUENDRIX_RECORDS_TEST_DATA) + "/records";

// The fourteen columns of the samples output.
const std::string kRunsHeader =
    "Logged,TAG ID,Tube Letter,Tube Number,Sample Ref,Pump Ref,Sampling Mode,Start Time,End Time,"
    "Start Flow (ml/min),End Flow (ml/min),Duration (min),Volume (L),Note\r\n";
// Times are rewritten as ISO. Duration: 09:00 on 9 March to 09:00 on 10 March is 1440 min. Volume:
// the mean flow (100+110)/2 = 105 ml/min × 1440 min = 151200 ml, printed as 151.2 L.
const std::string kRun1 = "2026-03-10 16:15:00,T-1,A,42,\"S-1\",P01,Pumped,2026-03-09 09:00:00,"
                          "2026-03-10 09:00:00,100,110,1440,151.2,\r\n";
// 08:00 to 12:00 gives 240 min. With no End Flow Rate the volume is left blank, and the note says
// why.
const std::string kRun4 = "2026-03-12 12:00:00,T-1,A,42,\"S-4\",P01,Pumped,2026-03-12 08:00:00,"
                          "2026-03-12 12:00:00,100,,240,,no volume: no End Flow Rate\r\n";

TEST(ToolSamples, OneCsvLinePerEndedSampleWithItsVolumeOrWhyNot) {
    const auto r = RunProcess("quendrix-tool", {"samples", "--logs", kRecords, "--base", "Lab"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Lines are ordered by Logged time. T-2's diffusive run gets a duration (09:30 on the 9th to
    // 17:00 on the 10th = 1890 min) but no volume and no note. A start that cannot be read, or is
    // ambiguous, stays as logged, with duration and volume blank.
    EXPECT_EQ(r.out,
              kRunsHeader +
                  // The tool has no regional formats: 3 March's Time fits both
                  // date orders, so its start on "02/03" is not guessed.
                  "2026-03-03 12:00:00,T-5,E,5,\"S-6\",P01,Pumped,02/03/2026 09:00:00,"
                  "2026-03-03 11:00:00,50,50,,,\"Sample Start Time \"\"02/03/2026 09:00:00\"\" is "
                  "ambiguous (day and month)\"\r\n" +
                  kRun1 +
                  "2026-03-10 17:00:00,T-2,B,7,\"S-2\",,Diffusive,2026-03-09 09:30:00,"
                  "2026-03-10 17:00:00,0,0,1890,,\r\n" +
                  kRun4 +
                  "2026-03-12 13:00:00,T-4,D,9,\"S-5\",P03,Pumped,31/02/2026 08:00:00,"
                  "2026-03-12 13:00:00,100,100,,,\"Sample Start Time \"\"31/02/2026 08:00:00\"\" "
                  "could not be read\"\r\n");
    // The summary counts runs, runs with a volume (only kRun1), runs with a bad time, and skipped
    // rows (the cut row).
    EXPECT_EQ(r.err, "5 sampling runs, 1 with a volume; 2 runs have a time that is unreadable or "
                     "ambiguous; 1 row was skipped\n");
}

TEST(ToolSamples, FiltersByDayAndTubeAndSpeaksJson) {
    auto r = RunProcess("quendrix-tool", {"samples", "--logs", kRecords, "--base", "Lab", "--from",
                                          "2026-03-04", "--to", "2026-03-10", "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kRunsHeader + kRun1);

    // "a" "042" matches A 42. Empty columns appear in JSON as "" rather than being left out.
    r = RunProcess("quendrix-tool", {"samples", "--logs", kRecords, "--base", "Lab", "--tube", "a",
                                     "042", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"Logged\": \"2026-03-10 16:15:00\", \"TAG ID\": \"T-1\", \"Tube Letter\": \"A\", "
              "\"Tube Number\": \"42\", \"Sample Ref\": \"S-1\", \"Pump Ref\": \"P01\", "
              "\"Sampling Mode\": \"Pumped\", \"Start Time\": \"2026-03-09 09:00:00\", "
              "\"End Time\": \"2026-03-10 09:00:00\", \"Start Flow (ml/min)\": \"100\", "
              "\"End Flow (ml/min)\": \"110\", \"Duration (min)\": \"1440\", \"Volume (L)\": "
              "\"151.2\", \"Note\": \"\"}\n"
              "{\"Logged\": \"2026-03-12 12:00:00\", \"TAG ID\": \"T-1\", \"Tube Letter\": \"A\", "
              "\"Tube Number\": \"42\", \"Sample Ref\": \"S-4\", \"Pump Ref\": \"P01\", "
              "\"Sampling Mode\": \"Pumped\", \"Start Time\": \"2026-03-12 08:00:00\", "
              "\"End Time\": \"2026-03-12 12:00:00\", \"Start Flow (ml/min)\": \"100\", "
              "\"End Flow (ml/min)\": \"\", \"Duration (min)\": \"240\", \"Volume (L)\": \"\", "
              "\"Note\": \"no volume: no End Flow Rate\"}\n");
}

// Under a comma locale the tool writes the numbers the window exports:
// digits and a point, never the locale's decimal comma.
TEST(ToolSamples, NumbersKeepTheirPointUnderACommaLocale) {
    // LC_ALL is saved so it can be put back or removed after the run, and other tests in this
    // process keep their locale. It is changed here for the tool started next.
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    setenv("LC_ALL", "pl_PL.UTF-8", 1);
    const auto r = RunProcess("quendrix-tool",
                              {"samples", "--logs", kRecords, "--base", "Lab", "--tag", "T-1"});
    if (before)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // kRun1 must still read "151.2": a comma locale must not turn the point into a comma.
    EXPECT_EQ(r.out, kRunsHeader + kRun1 + kRun4);
}

// Whole days from 11 March 2026 10:00 to the local time now, counted on the
// calendar as the register counts them.
long long DaysSinceOpenSampleStarted() {
    using namespace std::chrono;
    // Both times are turned into seconds by the same calendar arithmetic, with no time-zone step,
    // so the difference counts wall-clock time. Example: 09:00 on 13 March is 47 hours after the
    // start, and 47×3600/86400 truncates to 1 day.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto civil = [](int y, int m, int d, int hh, int mm, int ss) {
        // sys_days gives the days since the epoch for that date. Dividing by 1s turns them into a
        // seconds count, and the time of day is then added.
        return sys_days(year{y} / m / d).time_since_epoch() / 1s + hh * 3600 + mm * 60 + ss;
    };
    const long long seconds = civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec) -
                              civil(2026, 3, 11, 10, 0, 0);
    return seconds / 86400;
}

TEST(ToolTubes, OneLinePerTagIdWithItsOpenSampleAndFilters) {
    const std::string header =
        "TAG ID,Tube Letter,Tube Number,Tube Type,Adsorbent Packing,Packing Date,Thermal Cycles,"
        "TD Method,Tube Status,First Seen,Last Seen,Last Operation,Samples,Last Sample Ref,"
        "Open Sample Ref,Open Since,Open Days,Note\r\n";
    // Open Days depends on today's date, so T-3's expected line is built when the test runs.
    const std::string t3 = "T-3,C,1,ZQ,Tenax TA,2025-01-01,25,Method 1,Sampling,2026-03-11 "
                           "10:00:00,2026-03-11 10:00:00,Write Sample Start,1,\"S-3\",\"S-3\","
                           "2026-03-11 10:00:00," +
                           std::to_string(DaysSinceOpenSampleStarted()) + ",\r\n";
    auto r = RunProcess("quendrix-tool", {"tubes", "--logs", kRecords, "--base", "Lab"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header +
                         "T-1,A,42,ZQ,Tenax TA,2025-01-01,4,Method 1,Sampled,2026-03-09 08:00:00,"
                         "2026-03-12 12:00:00,Write Sample End,2,\"S-4\",\"\",,,\r\n"
                         "T-2,B,7,ZQ,Carbograph,2025-02-01,13,Method 2,Clean,2026-03-09 09:30:00,"
                         "2026-03-11 11:00:00,Write Tube Info,1,\"S-2\",\"\",,,\r\n" +
                         t3 +
                         "T-4,D,9,ZQ,Tenax TA,2025-01-01,1,Method 1,Sampled,2026-03-12 13:00:00,"
                         "2026-03-12 13:00:00,Write Sample End,0,\"S-5\",\"\",,,\r\n"
                         "T-5,E,5,ZQ,Tenax TA,2025-01-01,2,Method 1,Sampled,2026-03-03 12:00:00,"
                         "2026-03-03 12:00:00,Write Sample End,0,\"S-6\",\"\",,,\r\n");
    // Lines are one per TAG ID in ID order. The summary counts tubes, open samples, the row with
    // no TAG ID and the cut row separately.
    EXPECT_EQ(r.err, "5 tubes, 1 with an open sample; 1 row had no TAG ID; 1 row was skipped\n");

    r = RunProcess("quendrix-tool",
                   {"tubes", "--logs", kRecords, "--base", "Lab", "--open-older-than", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, header + t3);
    // The bound is inclusive: T-2, with exactly 13 cycles, is first, and T-3, with 25, is last.
    // T-1's 4 cycles drop it.
    r = RunProcess("quendrix-tool",
                   {"tubes", "--logs", kRecords, "--base", "Lab", "--cycles-at-least", "13"});
    EXPECT_EQ(r.out.substr(header.size(), 4), "T-2,");
    EXPECT_EQ(r.out.substr(r.out.size() - t3.size()), t3);
    // The open sample is not that old: nothing to show.
    r = RunProcess("quendrix-tool",
                   {"tubes", "--logs", kRecords, "--base", "Lab", "--open-older-than", "100000"});
    // No tube passes, so only the header is printed and the exit is 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, header);
}

// Same convention as history: 1 when nothing is found, 2 when the logs or settings cannot be read,
// 64 for a malformed command line. Invalid dates, a negative or non-numeric bound, and --tag given
// to tubes are all malformed.
TEST(ToolRecords, ExitCodesAsTheHistorys) {
    test::TempFolder dir("quendrix-records");
    const std::string missing = dir.File("missing");
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    const Case cases[] = {
        {{"samples", "--logs", kRecords, "--base", "Lab", "--tag", "T-9"}, 1},
        {{"samples", "--logs", kRecords}, 1}, // base "Tag": no such logs
        {{"tubes", "--logs", missing}, 2},
        {{"samples", "--logs", missing}, 2},
        {{"tubes", "--settings", dir.File("missing.ini")}, 2},
        {{"tubes"}, 64},
        {{"samples", "--logs", kRecords, "--settings", dir.File("q.ini")}, 64},
        {{"samples", "--logs", kRecords, "--tag", "T-1", "--tube", "A", "42"}, 64},
        {{"samples", "--logs", kRecords, "--from", "2026-13-01"}, 64},
        {{"samples", "--logs", kRecords, "--to", "9 March"}, 64},
        {{"tubes", "--logs", kRecords, "--open-older-than", "-1"}, 64},
        {{"tubes", "--logs", kRecords, "--cycles-at-least", "many"}, 64},
        {{"tubes", "--logs", kRecords, "--tag", "T-1"}, 64},
    };
    for (const Case& c : cases) {
        // The arguments are joined into one string so a failing case names itself.
        std::string words;
        for (const auto& a : c.args)
            words += a + " ";
        EXPECT_EQ(RunProcess("quendrix-tool", c.args).exitCode, c.exit) << words;
    }
}

TEST(ToolRecords, TheSettingsFileNamesTheLogs) {
    test::TempFolder dir("quendrix-records");
    const std::string settings = dir.File("Quendrix.ini");
    // LogPath is stored as an absolute path to the records folder, and the base as "Lab".
    const std::pair<std::string, std::string> stored[] = {{"Basename", "Lab"},
                                                          {"LogPath", kRecords}};
    for (const auto& [key, value] : stored)
        ASSERT_EQ(RunProcess("quendrix-tool", {"settings", "--file", settings, "set", "Logs", key,
                                               "--string", value})
                      .exitCode,
                  0);
    const auto r = RunProcess("quendrix-tool", {"samples", "--settings", settings, "--from",
                                                "2026-03-12", "--tag", "T-1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // From 12 March only kRun4 is left for T-1, which shows the stored base and folder were used.
    EXPECT_EQ(r.out, kRunsHeader + kRun4);
}

// A lab whose folder a month-first and a day-first PC share, with a log saved
// again by an editor (a byte-order mark before its header) and a sample
// cleared with Clear TAG Info, which logs no row: what the tool makes of it.
TEST(ToolRecords, AMixedLabsFolderIsReadWithoutGuesses) {
    test::TempFolder dir("quendrix-records");
    const std::string header =
        "Time,Operation,Tag Number,Tube Letter,Tube Number,Tube Type,Adsorbent Packing,"
        "Packing Date,Thermal Cycles,TD Method,Pressure Ratio,Tube Status,Sample Ref,"
        "Sample Comments,Pump Ref,Sampling Mode,Sample Start Time,Start Flow Rate,"
        "Sample End Time,End Flow Rate\r\n";
    // `before` goes ahead of the header, so one file can be given a byte-order mark.
    const auto write = [&](const std::string& name, const std::string& rows,
                           const std::string& before = {}) {
        std::ofstream(dir.File(name), std::ios::binary) << before << header << rows;
    };
    // Month first, on 1 March: its Time shows the order of its own row only.
    write("Lab_Write_20260301.csv",
          "03/01/2026 17:00:00,Write Sample End,M-1,A,1,,,,,,,,\"R-1\",\"\",P1,Pumped,"
          "03/01/2026 08:00:00,100,03/01/2026 16:00:00,100\r\n");
    // Day first, on 3 March, saved with a byte-order mark: a 24-hour run from
    // "02/03", whose order its Time (3 March, either way) cannot tell.
    write("Lab_Write_20260303.csv",
          "03/03/2026 10:05:00,Write Sample End,D-1,B,2,,,,,,,,\"R-2\",\"\",P1,Pumped,"
          "02/03/2026 10:00:00,100,03/03/2026 10:00:00,100\r\n",
          "\xEF\xBB\xBF");
    // Started on 4 March, cleared; read on the 5th with no sample on it.
    write("Lab_Write_20260304.csv",
          "04/03/2026 09:00:00,Write Sample Start,C-1,C,3,,,,,,,,\"R-3\",\"\",P1,Pumped,"
          "04/03/2026 09:00:00,100,04/03/2026 09:00:00,0\r\n");
    write("Lab_Read_20260305.csv",
          "05/03/2026 09:00:00,Read TAG,C-1,C,3,,,,,,,,\"\",\"\",,Pumped,01/01/2000 00:00:02,0,"
          "01/01/2000 00:00:02,0\r\n");

    auto r = RunProcess("quendrix-tool", {"samples", "--logs", dir.Path(), "--base", "Lab"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // M-1 is read month first: 08:00 to 16:00 is 480 min, and 100 ml/min × 480 = 48000 ml, printed
    // as 48 L. D-1's start is ambiguous, so its duration and volume stay blank. C-1 never ended,
    // so it has no line here.
    EXPECT_EQ(r.out, kRunsHeader +
                         "2026-03-01 17:00:00,M-1,A,1,\"R-1\",P1,Pumped,2026-03-01 08:00:00,"
                         "2026-03-01 16:00:00,100,100,480,48,\r\n"
                         "2026-03-03 10:05:00,D-1,B,2,\"R-2\",P1,Pumped,02/03/2026 10:00:00,"
                         "2026-03-03 10:00:00,100,100,,,\"Sample Start Time \"\"02/03/2026 "
                         "10:00:00\"\" is ambiguous (day and month)\"\r\n");

    r = RunProcess("quendrix-tool", {"tubes", "--logs", dir.Path(), "--base", "Lab"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The log's "Tag Number" header, including the one behind the byte-order mark, must never
    // become a tube in the output.
    EXPECT_EQ(r.out.find("Tag Number"), std::string::npos) << r.out;
    // C-1 is still counted as one sample, but a later Read TAG with an empty Sample Ref shows it
    // was cleared. It is therefore not open, and the note says so.
    EXPECT_NE(r.out.find("\r\nC-1,C,3,,,,,,,2026-03-04 09:00:00,2026-03-05 09:00:00,Read TAG,1,"
                         "\"R-3\",\"\",,,\"sample \"\"R-3\"\" started 04/03/2026 09:00:00 was "
                         "cleared: a later row shows no sample on the tag\"\r\n"),
              std::string::npos)
        << r.out;
    // C-1's cleared sample is not counted as open.
    EXPECT_EQ(r.err, "3 tubes, 0 with an open sample\n");
}

} // namespace
} // namespace qx
