// The register's entries as its two kinds of reader get them: a window,
// handed the changed entries while the scan runs, and a reader that waits for
// the end. Both must end with the same entries, whatever texts the tubes
// share.
#include "LogFixtures.h"
#include "quendrix/records/TubeRegister.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace qx {
namespace {

using test::LogFolder;
using test::Row;

using Texts = std::vector<std::string>;

// Everything an entry holds, as texts.
Texts AllOf(const TubeEntry& e) {
    Texts texts = RegisterTexts(e);
    const auto time = [](const std::optional<CivilDateTime>& t) {
        return t ? t->IsoText() : std::string("-");
    };
    for (const std::string& more :
         {time(e.firstSeenTime), time(e.lastSeenTime), time(e.openStart), e.firstDay.IsoText(),
          e.lastDay.IsoText(), e.open ? e.openLoggedDay.IsoText() : std::string("-"),
          std::string(e.timeNote ? "time note" : "-")})
        texts.push_back(more);
    return texts;
}

struct HandOns {
    std::vector<std::vector<TubeEntry>> batches;
    std::vector<int> filesDoneAt; // the files read when each batch came
    int filesTotal = 0;
    std::string summary;
};

HandOns Scan(const RecordScanOptions& options, bool atEndOnly) {
    HandOns got;
    int done = 0;
    RegisterScanCallbacks callbacks;
    callbacks.atEndOnly = atEndOnly;
    callbacks.progress = [&](int filesDone, int filesTotal) {
        done = filesDone;
        got.filesTotal = filesTotal;
    };
    callbacks.tubes = [&](std::vector<TubeEntry>& entries) {
        got.batches.push_back(entries);
        got.filesDoneAt.push_back(done);
    };
    const RegisterScanResult result = ScanTubeRegister(options, callbacks);
    EXPECT_EQ(result.scan.status, LogScanResult::Status::Done);
    got.summary = RegisterSummaryText(result.summary, result.scan.counts);
    return got;
}

// Sixty-four days of forty tubes that start, end, leave and clear samples,
// are rewritten as other tubes and share packing dates, logged by a day-first
// and a month-first PC, a few with times no order settles.
void WriteBusyMonths(const LogFolder& folder) {
    const char* const operations[] = {kCsvSampleStart, kCsvSampleEnd, "Read TAG", "Write Tube Info",
                                      kCsvSampleStart};
    for (int d = 0; d < 64; ++d) {
        const CivilDateTime day = CivilDateTime::FromDays(CivilDateTime{2026, 1, 1}.Days() + d);
        const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
        std::vector<std::string> rows;
        for (int k = 0; k < 6; ++k) {
            const int tube = (d * 7 + k * 13) % 40;
            const bool monthFirst = (d + k) % 3 == 0;
            const std::string date = monthFirst ? two(day.month) + "/" + two(day.day) + "/2026"
                                                : two(day.day) + "/" + two(day.month) + "/2026";
            const std::string time = date + " " + two(8 + k) + ":00:00";
            const std::string operation = operations[(d + tube) % 5];
            const bool sample = operation != "Read TAG" || (d + k) % 2 == 0;
            const std::string ref = sample ? "S-" + std::to_string(d * 10 + k % 2) : "";
            rows.push_back(Row({{CsvTime, time},
                                {CsvOperation, operation},
                                {CsvTagNumber, "T-" + std::to_string(tube)},
                                {CsvTubeLetter, d % 17 == 0 ? "B" : "A"},
                                {CsvTubeNumber, std::to_string(tube)},
                                {CsvPackingDate, tube % 2 ? "03/04/2025" : "05/06/2025"},
                                {CsvThermalCycles, std::to_string(d)},
                                {CsvSampleRef, ref},
                                {CsvPumpRef, sample ? "P1" : ""},
                                {CsvSampleStartTime, sample ? time : ""},
                                {CsvStartFlowRate, sample ? "100" : "0"}}));
        }
        folder.Write(
            "Lab_Write_" + std::to_string(day.year) + two(day.month) + two(day.day) + ".csv", rows);
    }
}

TEST(RegisterEntries, HandedOnWhileScanningTheyEndAsTheEntriesAtTheEnd) {
    LogFolder folder;
    WriteBusyMonths(folder);
    for (const RegionalFormats& formats :
         {RegionalFormats{}, RegionalFormats{"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}}}) {
        const HandOns window = Scan(folder.Options(formats), false);
        const HandOns atEnd = Scan(folder.Options(formats), true);

        // The window fills while the scan runs: its first entries come before
        // half the files are read.
        ASSERT_GE(window.batches.size(), 2u);
        EXPECT_LT(2 * window.filesDoneAt.front(), window.filesTotal);
        // Each hand-on names a tube once, by TAG ID; the latest entry of each
        // tube is the one the reader at the end gets.
        std::map<std::string, Texts> latest;
        for (const auto& batch : window.batches) {
            for (std::size_t i = 1; i < batch.size(); ++i)
                EXPECT_LT(batch[i - 1].tagId, batch[i].tagId);
            for (const TubeEntry& e : batch)
                latest[e.tagId] = AllOf(e);
        }
        ASSERT_EQ(atEnd.batches.size(), 1u);
        std::map<std::string, Texts> final;
        for (std::size_t i = 0; i < atEnd.batches[0].size(); ++i) {
            const TubeEntry& e = atEnd.batches[0][i];
            if (i > 0) {
                EXPECT_LT(atEnd.batches[0][i - 1].tagId, e.tagId);
            }
            final[e.tagId] = AllOf(e);
        }
        EXPECT_EQ(latest, final);
        EXPECT_EQ(window.summary, atEnd.summary);
        EXPECT_EQ(final.size(), 40u);
    }
}

// Tubes packed on one day share their Packing Date's text, but each row's
// Time says how that row's dates read: the text is read for each way, never
// taken from a tube whose row read it otherwise.
TEST(RegisterEntries, ASharedPackingDateIsReadTheWayEachTubesRowReads) {
    LogFolder folder;
    const auto row = [](const std::string& time, const std::string& tag) {
        return Row({{CsvTime, time},
                    {CsvOperation, "Read TAG"},
                    {CsvTagNumber, tag},
                    {CsvPackingDate, "03/04/2025"}});
    };
    folder.Write("Lab_Read_20260303.csv", {row("03/03/2026 08:00:00", "T-3")});
    folder.Write("Lab_Read_20260309.csv",
                 {row("09/03/2026 08:00:00", "T-1"), row("03/09/2026 08:10:00", "T-2"),
                  row("09/03/2026 08:20:00", "T-4")});
    for (const bool atEndOnly : {false, true}) {
        const HandOns got = Scan(folder.Options(), atEndOnly);
        std::map<std::string, std::string> packed;
        for (const auto& batch : got.batches) {
            for (const TubeEntry& e : batch)
                packed[e.tagId] = e.packingDate;
        }
        const std::map<std::string, std::string> expected = {
            {"T-1", "2025-04-03"}, // day first
            {"T-2", "2025-03-04"}, // month first
            {"T-3", "03/04/2025"}, // 3 March: either order, so not read
            {"T-4", "2025-04-03"},
        };
        EXPECT_EQ(packed, expected) << atEndOnly;
    }
}

} // namespace
} // namespace qx
