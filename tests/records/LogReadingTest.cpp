// Reading the logs of a folder that PCs of several locales share: each row's
// date order decided by that row alone, every locale's day periods, the
// register's open sample, a byte-order mark before the header, and letters'
// case by the code page. Each folder is made by the test, a few rows each.
#include "LogFixtures.h"
#include "RegisterTestSupport.h"
#include "quendrix/log/CsvRow.h"
#include "quendrix/records/CsvHistory.h"
#include "quendrix/records/SampleRuns.h"
#include "quendrix/records/TubeRegister.h"

#include <gtest/gtest.h>
#include <map>

namespace qx {
namespace {

using test::EndRow;
using test::kGreekAm;
using test::kGreekAmCapitals;
using test::kGreekPm;
using test::kGreekPmCapitals;
using test::LogFolder;
using test::ReadRow;
using test::Row;
using test::TubeRow;
using test::WriteOpenSampleEndings;
using test::WriteTwoDateOrders;

using Texts = std::vector<std::string>;

std::vector<Texts> Runs(const RecordScanOptions& options, const RunFilter& filter = {}) {
    std::vector<Texts> rows;
    RunsScanCallbacks callbacks;
    callbacks.runs = [&](std::vector<SampleRun>& runs) {
        for (const SampleRun& run : runs)
            rows.push_back(RunTexts(run));
    };
    EXPECT_EQ(ScanSampleRuns(options, filter, callbacks).scan.status, LogScanResult::Status::Done);
    return rows;
}

std::string RunColumnText(const Texts& run, RunColumn column) {
    return run[static_cast<std::size_t>(column)];
}

// The runs' duration, volume and note, one line each.
std::vector<std::string> RunOutcomes(const RecordScanOptions& options) {
    std::vector<std::string> lines;
    for (const Texts& run : Runs(options))
        lines.push_back(RunColumnText(run, RunColumn::TagId) + " " +
                        RunColumnText(run, RunColumn::Duration) + " min " +
                        RunColumnText(run, RunColumn::Volume) + " L " +
                        RunColumnText(run, RunColumn::Note));
    return lines;
}

const RegionalFormats kDayFirst{"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}};
const RegionalFormats kMonthFirst{"MM/dd/yyyy", "HH:mm:ss", {}, {}, {}, {}};

// A month-first PC logs on 1 March, a day-first PC on 3 and 5 March. The
// run ended on 3 March (a day whose day and month are equal) started on
// "02/03/2026": the month-first rows of other days say nothing of it, and no
// order of the PC reading them may stand in for its own.
TEST(DateOrderPerRow, AStartNoAnchorSettlesGetsNoVolumeAndANoteNeverAGuess) {
    LogFolder folder;
    WriteTwoDateOrders(folder);
    const std::vector<std::string> expected = {
        "M-1 480 min 48 L ",
        "D-1  min  L Sample Start Time \"02/03/2026 10:00:00\" is ambiguous (day and month)",
        // Its Time names 5 March only day first: a 24-hour run.
        "D-2 1440 min 144 L ",
    };
    // The tool (no formats) and the window of a day-first or a month-first PC.
    for (const RegionalFormats& formats : {RegionalFormats{}, kDayFirst, kMonthFirst})
        EXPECT_EQ(RunOutcomes(folder.Options(formats)), expected) << formats.date;
}

// A text that reads as one time in every order the row leaves open is read.
TEST(DateOrderPerRow, ATextThatReadsOneWayInEveryOpenOrderIsRead) {
    LogFolder folder;
    folder.Write("Lab_Write_20260303.csv", {EndRow("03/03/2026 10:05:00", "D-1",
                                                   "13/02/2026 10:00:00", "03/03/2026 10:00:00")});
    const auto lines = RunOutcomes(folder.Options());
    EXPECT_EQ(lines, std::vector<std::string>{"D-1 25920 min 2592 L "});
}

// Every member of a run, one text.
std::string AllOf(const SampleRun& r) {
    const auto time = [](const std::optional<CivilDateTime>& t) {
        return t ? t->IsoText() : std::string("-");
    };
    std::string text = r.day.IsoDate() + "|" + r.fileName + "|" + time(r.loggedTime) + "|" +
                       time(r.start) + "|" + time(r.end) + "|" +
                       (r.durationSeconds ? std::to_string(*r.durationSeconds) : "-") + "|" +
                       (r.volumeLitres ? std::to_string(*r.volumeLitres) : "-") + "|" +
                       (r.timeNote ? "time note" : "");
    for (const std::string& t : RunTexts(r))
        text += "|" + t;
    return text;
}

// A scan reads its rows' times with what it learnt of the texts before, and
// refills the runs of the days before with the next day's: each run must be
// what its row gives read alone. Days of three, one and three runs, each
// with something the others lack (a note, a volume, a TAG ID, a time).
TEST(DateOrderPerRow, EveryRunOfAScanIsTheRunItsRowGivesReadAlone) {
    LogFolder folder;
    const std::string end(kCsvSampleEnd);
    WriteTwoDateOrders(folder);
    folder.Write("Lab_Write_20260301.csv", {EndRow("03/01/2026 17:00:00", "M-1",
                                                   "03/01/2026 08:00:00", "03/01/2026 16:00:00"),
                                            Row({{CsvTime, "03/01/2026 17:30:00"},
                                                 {CsvOperation, end},
                                                 {CsvTagNumber, "M-2"},
                                                 {CsvSamplingMode, "Pumped"},
                                                 {CsvSampleStartTime, "soon"},
                                                 {CsvSampleEndTime, "03/01/2026 17:00:00"},
                                                 {CsvStartFlowRate, "abc"}}),
                                            Row({{CsvTime, "03/01/2026 18:00:00"},
                                                 {CsvOperation, end},
                                                 {CsvSamplingMode, "Diffusive"},
                                                 {CsvSampleStartTime, "03/01/2026 9:00:00"},
                                                 {CsvSampleEndTime, "03/01/2026 17:00:00"}})});
    folder.Write(
        "Lab_Write_20260305.csv",
        {EndRow("05/03/2026 10:05:00", "D-2", "04/03/2026 10:00:00", "05/03/2026 10:00:00"),
         EndRow("05/03/2026 11:00", "D-3", "05/03/2026 12:00:00", "05/03/2026 10:00:00"),
         EndRow("5/3/2026 11:30:00", "D-4", "2026-03-05T08:00:00", "never")});
    for (const RegionalFormats& formats : {RegionalFormats{}, kDayFirst, kMonthFirst}) {
        RecordScanOptions options = folder.Options(formats);
        options.zone = SystemZoneMoment;
        std::vector<std::string> alone, scanned;
        RecordRequest request;
        const RunFilter filter;
        request.keep = [&](const LogRecord& record) { return filter.Matches(record.Row()); };
        RecordSink sink;
        sink.record = [&](const LogRecord& record) {
            LogTimeReader reader(formats);
            alone.push_back(
                AllOf(ReadSampleRun(record.File(), record.Row(), reader, options.zone)));
        };
        FolderStoreOf(options).Records(request, sink);
        RunsScanCallbacks callbacks;
        callbacks.runs = [&](std::vector<SampleRun>& runs) {
            for (const SampleRun& run : runs)
                scanned.push_back(AllOf(run));
        };
        ScanSampleRuns(options, filter, callbacks);
        ASSERT_EQ(alone.size(), 7u) << formats.date;
        EXPECT_EQ(scanned, alone) << formats.date;
    }
}

using test::Register;

std::string TagIds(const std::vector<TubeEntry>& entries) {
    std::string ids;
    for (const TubeEntry& e : entries)
        ids += "[" + e.tagId + "]";
    return ids;
}

// A file saved by an editor with a UTF-8 byte-order mark: the header is still
// the header, and a file without one still starts with its first row.
TEST(ByteOrderMark, BeforeTheHeaderOrTheFirstRowIsNoTextOfTheLog) {
    const std::string mark = "\xEF\xBB\xBF";
    LogFolder folder;
    folder.Write("Lab_Read_20260309.csv", {ReadRow("09/03/2026 08:00:00", "T-1")}, mark);
    folder.WriteBytes("Lab_Read_20260310.csv",
                      mark + ReadRow("10/03/2026 08:00:00", "T-2") + "\r\n");
    std::string summary;
    const auto entries = Register(folder.Options(), &summary);
    EXPECT_EQ(TagIds(entries), "[T-1][T-2]");
    EXPECT_EQ(summary, "2 tubes, 0 with an open sample");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].firstSeen, "2026-03-10 08:00:00");

    // However the file's bytes come in blocks, by both ways of reading them;
    // bytes that only begin like a mark are kept.
    const std::string header = std::string(kCsvHeader) + "\r\n";
    const std::string row = ReadRow("09/03/2026 08:00:00", "T-1") + "\r\n";
    for (const std::string& bytes :
         {mark + header + row, mark + row, header + row, std::string("\xEF") + row}) {
        for (const std::size_t block : {1u, 2u, 4u, 4096u}) {
            for (const bool lineByLine : {true, false}) {
                std::vector<std::string> times;
                const auto result =
                    detail::ReadLogFileBytes(bytes, block, {}, lineByLine, [&](const LogRow& r) {
                        times.emplace_back(r[CsvTime]);
                    });
                const std::string first = bytes.starts_with("\xEF\xBB") ? "09/03/2026 08:00:00"
                                          : bytes.starts_with("\xEF")   ? "\xEF"
                                                                          "09/03/2026 08:00:00"
                                                                        : "09/03/2026 08:00:00";
                EXPECT_EQ(times, std::vector<std::string>{first}) << block << lineByLine;
                EXPECT_EQ(result.bad, 0) << block << lineByLine;
            }
        }
    }
}

TEST(RegisterOpenSample, IsClosedByWhatLaterRowsShowAndEveryLooseEndIsNoted) {
    LogFolder folder;
    WriteOpenSampleEndings(folder);
    std::string summary;
    const auto entries = Register(folder.Options(), &summary);
    std::vector<Texts> shown;
    for (const TubeEntry& e : entries)
        shown.push_back({e.tagId, e.open ? "open " + e.openSampleRef : "closed", e.note});
    const std::vector<Texts> expected = {
        {"T-1", "closed",
         "sample \"S-1\" started 09/03/2026 08:00:00 was cleared: a later row shows no sample "
         "on the tag"},
        {"T-2", "closed",
         "sample \"S-2\" started 09/03/2026 08:10:00 was abandoned: started again before an "
         "end"},
        {"T-3", "closed",
         "sample \"S-4\" started 09/03/2026 08:30:00 was closed: the tag was rewritten as tube "
         "B 7"},
        {"T-4", "closed",
         "the end's Sample Ref \"S-9\" differs from its start's \"S-5\"; the end's Sample "
         "Start Time \"09/03/2026 08:45:00\" differs from its start's \"09/03/2026 "
         "08:40:00\""},
        {"T-5", "open S-6", ""},
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(summary, "5 tubes, 1 with an open sample");
}

// The same start, logged by PCs of the two date orders, is the same time.
TEST(RegisterOpenSample, AnEndOfAnotherPcsFormatIsItsStartsEnd) {
    LogFolder folder;
    folder.Write("Lab_Write_20260309.csv", {TubeRow("09/03/2026 08:00:00", kCsvSampleStart, "T-1",
                                                    "S-1", "09/03/2026 08:00:00")});
    folder.Write("Lab_Write_20260310.csv", {TubeRow("3/10/2026 9:00:00 AM", kCsvSampleEnd, "T-1",
                                                    "S-1", "3/9/2026 8:00:00 AM")});
    const auto entries = Register(folder.Options());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].open);
    EXPECT_EQ(entries[0].note, "");
}

// An end's Sample Start Time is its start's where the two read as one time,
// each the way its own row's Time shows: one text, read by PCs of the two
// date orders, is two times.
TEST(RegisterOpenSample, AnEndsStartTimeIsItsStartsWhereBothReadAsOneTime) {
    struct Case {
        std::string endTime, endStart, note;
    };
    const std::string differs = "the end's Sample Start Time \"04/03/2026 08:00:00\" differs from "
                                "its start's \"04/03/2026 08:00:00\"";
    const Case cases[] = {
        {"10/03/2026 09:00:00", "04/03/2026 08:00:00", ""},      // the start's PC
        {"3/10/2026 9:00:00 AM", "3/4/2026 8:00:00 AM", ""},     // another PC, its own text
        {"03/10/2026 09:00:00", "04/03/2026 08:00:00", differs}, // another PC: 3 April
        {"10/03/2026 09:00:00", "04/03/2026 08:00:01",
         "the end's Sample Start Time "
         "\"04/03/2026 08:00:01\" differs from its "
         "start's \"04/03/2026 08:00:00\""},
    };
    for (const Case& c : cases) {
        LogFolder folder;
        folder.Write("Lab_Write_20260309.csv", {TubeRow("09/03/2026 08:00:00", kCsvSampleStart,
                                                        "T-1", "S-1", "04/03/2026 08:00:00")});
        folder.Write("Lab_Write_20260310.csv",
                     {TubeRow(c.endTime, kCsvSampleEnd, "T-1", "S-1", c.endStart)});
        const auto entries = Register(folder.Options());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].note, c.note) << c.endTime << " " << c.endStart;
    }
}

// A Greek PC read a tube at 11 in the morning and wrote it at 1 in the
// afternoon: the day's two files are merged on those times, whichever case
// the day periods were written in, by the tool and by a Greek PC's window.
TEST(DayPeriods, GreekTimesAreReadAndMergeTheDaysFilesInTheirOrder) {
    const RegionalFormats greek{"d/M/yyyy", "h:mm:ss AP", {}, {}, kGreekAm, kGreekPm};
    for (const bool capitals : {true, false}) {
        const std::string am = capitals ? kGreekAmCapitals : kGreekAm;
        const std::string pm = capitals ? kGreekPmCapitals : kGreekPm;
        LogFolder folder;
        folder.Write("Lab_Read_20260309.csv", {Row({{CsvTime, "9/3/2026 11:00:00 " + am},
                                                    {CsvOperation, "Read TAG"},
                                                    {CsvTagNumber, "T-1"},
                                                    {CsvTubeStatus, "Clean"}})});
        folder.Write("Lab_Write_20260309.csv", {Row({{CsvTime, "9/3/2026 1:00:00 " + pm},
                                                     {CsvOperation, "Write Tube Info"},
                                                     {CsvTagNumber, "T-1"},
                                                     {CsvTubeStatus, "Sampled"}})});
        for (const RegionalFormats& formats : {RegionalFormats{}, greek}) {
            const auto entries = Register(folder.Options(formats));
            ASSERT_EQ(entries.size(), 1u);
            const TubeEntry& e = entries[0];
            EXPECT_EQ(e.firstSeen + " | " + e.lastSeen + " | " + e.lastOperation + " | " + e.status,
                      "2026-03-09 11:00:00 | 2026-03-09 13:00:00 | Write Tube Info | Sampled")
                << capitals << " " << formats.date;
            EXPECT_EQ(e.note, "");
        }
    }
}

// The day periods of any locale, in either case, with or without their dots,
// and as a 12-hour time's end in every way the logs are read.
TEST(DayPeriods, EveryLocalesWordsInEitherCase) {
    struct Case {
        std::string text;
        int period;
    };
    const Case cases[] = {
        {"AM", 1},
        {"pm", 2},
        {"a.m.", 1},
        {"P.M.", 2},
        {kGreekAm, 1},
        {kGreekPmCapitals, 2},
        {"\xF0\xEC", 1},              // Greek without dots
        {"\xD6\xD6", 1},              // Turkish "\u00d6\u00d6" (1254)
        {"\xF6s", 2},                 // and "\u00f6s"
        {"dop.", 1},                  // Czech
        {"ODP.", 2},                  // in capitals
        {"\xE4\xEF \xEF\xE5\xE4", 0}, // Russian "\u0434\u043e \u043f\u0435\u0434": no day period
        {"", 0},
        {"XM", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayPeriodOf(c.text), c.period) << c.text;

    // The merge of a day's two files reads them too.
    EXPECT_EQ(TimeOfDaySeconds("9/3/2026 1:00:00 " + kGreekPmCapitals), 13 * 3600);
    EXPECT_EQ(TimeOfDaySeconds("9/3/2026 12:30:00 " + kGreekAm), 30 * 60);
    EXPECT_EQ(TimeOfDaySeconds("9/3/2026 11:00:00 \xD6\xD6"), 11 * 3600);

    const LogTimeReader reader;
    const CivilDateTime day{2026, 3, 9};
    for (const std::string& pm : {kGreekPm, kGreekPmCapitals, std::string("\xEC\xEC")}) {
        const std::string time = "9/3/2026 1:05:00 " + pm;
        const TimeReading reading = reader.Read(time, reader.Row(time, day));
        ASSERT_EQ(reading.outcome, TimeReading::Outcome::Read) << pm;
        EXPECT_EQ(reading.value.IsoText(), "2026-03-09 13:05:00");
    }
}

// Texts the user looks for without regard to case, by the code page's
// letters: Greek's in 1253, and Turkish's two i's in 1254.
TEST(CaseFolding, TheRegisterAndTheRunsFindTheCodePagesLettersInEitherCase) {
    LogFolder folder;
    // "\u0394\u0395\u0399\u0393\u039c\u0391-1" in 1253; Turkish "\u0130Z\u0130" in 1254.
    const std::string greekRef = "\xC4\xC5\xC9\xC3\xCC\xC1-1", turkishRef = "\xDDZ\xDD";
    folder.Write(
        "Lab_Write_20260309.csv",
        {TubeRow("09/03/2026 08:00:00", kCsvSampleEnd, "T-1", greekRef, "09/03/2026 07:00:00"),
         TubeRow("09/03/2026 08:10:00", kCsvSampleEnd, "T-2", turkishRef, "09/03/2026 07:00:00")});
    const CivilDateTime now{2026, 3, 20, 10, 0, 0};
    const auto entries = Register(folder.Options());
    auto found = [&](const CodePage& codePage, const std::string& search) {
        RegisterFilter filter;
        filter.search = search;
        filter.codePage = codePage;
        std::string tags;
        for (const TubeEntry& e : entries)
            if (filter.Matches(e, now))
                tags += e.tagId + " ";
        RunFilter runs;
        runs.sampleRef = search;
        runs.codePage = codePage;
        std::string runTags;
        for (const Texts& run : Runs(folder.Options(), runs))
            runTags += RunColumnText(run, RunColumn::TagId) + " ";
        return tags + "| " + runTags;
    };
    const CodePage greek(1253), turkish(1254);
    // "\u03b4\u03b5\u03b9\u03b3\u03bc\u03b1-1": the search finds the reference in capitals.
    EXPECT_EQ(found(greek, "\xE4\xE5\xE9\xE3\xEC\xE1-1"), "T-1 | T-1 ");
    // Turkish: "iz\u0130" is "\u0130Z\u0130"; "\u0131z\u0131" and "IZI" are another word.
    EXPECT_EQ(found(turkish, "iz\xDD"), "T-2 | T-2 ");
    EXPECT_EQ(found(turkish, "\xFDz\xFD"), "| ");
    EXPECT_EQ(found(turkish, "IZI"), "| ");

    // The letters of the code page itself.
    EXPECT_EQ(turkish.CaseFolded("i"), turkish.CaseFolded("\xDD"));
    EXPECT_EQ(turkish.CaseFolded("I"), turkish.CaseFolded("\xFD"));
    EXPECT_NE(turkish.CaseFolded("i"), turkish.CaseFolded("I"));
    EXPECT_EQ(CodePage(1252).CaseFolded("i"), CodePage(1252).CaseFolded("I"));
    EXPECT_EQ(greek.CaseFolded("\xF3"), greek.CaseFolded("\xD3")); // sigma
}

// A tube's letter as Turkish writes it: "\u0131 12" is "I 12", "i 12" is "\u0130 12".
TEST(CaseFolding, ATurkishTubeLetterFindsItsOwnLetterInEitherCase) {
    const CodePage turkish(1254);
    auto letters = [&](const std::string& letter) {
        const TubeKey key = TubeKey::ForTube(letter, "12", turkish);
        std::string found;
        for (const std::string row : {"i", "I", "\xFD", "\xDD"}) {
            CsvFields fields;
            fields[CsvTubeLetter] = row;
            fields[CsvTubeNumber] = "12";
            if (key.Matches(fields))
                found += row + " ";
        }
        return found;
    };
    EXPECT_EQ(letters("\xFD"), "I \xFD ");
    EXPECT_EQ(letters("I"), "I \xFD ");
    EXPECT_EQ(letters("i"), "i \xDD ");
    EXPECT_EQ(letters("\xDD"), "i \xDD ");
}

} // namespace
} // namespace qx
