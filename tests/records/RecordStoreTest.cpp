// The one entry point of the records: today's store over a folder of CSV
// files, and a query over a store of another kind.
#include "quendrix/records/CsvFolderStore.h"
#include "quendrix/records/TubeRegister.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace qx {
namespace {

const std::string kRecords = std::string(QX_RECORDS_TEST_DATA) + "/records";
const RegionalFormats kDayFirst{"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}};

struct Seen {
    std::string file;
    std::string operation;
    std::string tagId;
    std::string at; // ISO, or "?" for a time not read
};

std::vector<Seen> Read(const RecordStore& store, const RecordRequest& request,
                       LogScanResult* result = nullptr) {
    std::vector<Seen> seen;
    RecordSink sink;
    sink.record = [&](const LogRecord& record) {
        const auto at = record.At();
        seen.push_back({record.File().name, std::string(record.Operation()),
                        std::string(record.TagId()), at ? at->IsoText() : "?"});
    };
    const LogScanResult scanned = store.Records(request, sink);
    if (result)
        *result = scanned;
    return seen;
}

// Two PCs' files (day-first and month-first dates), a day's read and write
// files merged on time: every record's operation, TAG ID and date-time.
TEST(CsvFolderStore, HandsOnTypedRecordsInOrderOfTheirDateTimes) {
    // Options hold the records folder, the base name "Lab" and day-first formats; files from a
    // month-first PC are expected to read correctly as well.
    const CsvFolderStore store({kRecords, "Lab", {}, kDayFirst, {}});
    std::vector<std::string> seen;
    // The expected list runs across several files merged on date-time, and the last record has an
    // empty TAG ID, which is why its text ends with a trailing space.
    for (const Seen& record : Read(store, {}))
        seen.push_back(record.at + " " + record.operation + " " + record.tagId);
    const std::vector<std::string> expected = {
        "2026-03-03 12:00:00 Write Sample End T-5",   "2026-03-09 08:00:00 Read TAG T-1",
        "2026-03-09 09:00:00 Write Sample Start T-1", "2026-03-09 09:30:00 Write Sample Start T-2",
        "2026-03-10 16:15:00 Write Sample End T-1",   "2026-03-10 17:00:00 Write Sample End T-2",
        "2026-03-11 10:00:00 Write Sample Start T-3", "2026-03-11 11:00:00 Write Tube Info T-2",
        "2026-03-12 08:00:00 Write Sample Start T-1", "2026-03-12 12:00:00 Write Sample End T-1",
        "2026-03-12 13:00:00 Write Sample End T-4",   "2026-03-12 14:00:00 Read TAG ",
    };
    EXPECT_EQ(seen, expected);
}

TEST(CsvFolderStore, ReadsOnlyTheDaysAskedForAndWhatTheFilterKeeps) {
    const CsvFolderStore store({kRecords, "Lab", {}, kDayFirst, {}});
    // Both ends of the request are inclusive, so only records from files named for 10 or 11 March
    // may come back.
    RecordRequest request{CivilDateTime{2026, 3, 10}, CivilDateTime{2026, 3, 11}, {}, {}};
    const std::vector<Seen> days = Read(store, request);
    ASSERT_FALSE(days.empty());
    for (const Seen& record : days)
        EXPECT_TRUE(record.file.find("20260310") != std::string::npos ||
                    record.file.find("20260311") != std::string::npos)
            << record.file;

    // The request is reset so that only the keep filter limits the second read, which covers every
    // day.
    request = {};
    request.keep = [](const LogRecord& record) { return record.TagId() == "T-1"; };
    const std::vector<Seen> one = Read(store, request);
    ASSERT_FALSE(one.empty());
    for (const Seen& record : one)
        EXPECT_EQ(record.tagId, "T-1");
}

TEST(CsvFolderStore, ACancelledReadSaysSoAndHandsOnNothing) {
    const CsvFolderStore store({kRecords, "Lab", {}, kDayFirst, {}});
    // The flag is already set before the read starts, so the store must check it before it hands
    // on any record and report Cancelled.
    const std::atomic<bool> cancel{true};
    int records = 0;
    RecordSink sink;
    sink.record = [&](const LogRecord&) { ++records; };
    EXPECT_EQ(store.Records({}, sink, &cancel).status, LogScanResult::Status::Cancelled);
    EXPECT_EQ(records, 0);
}

// A store of another kind (records held in memory, as a lab-wide store would
// hand them on): the register is a query over the interface alone.
class MemoryStore final : public RecordStore {
public:
    // Every added row gets the file name "memory", the given date and the Write kind, so each row
    // stands as a one-row file of that day.
    void Add(const std::string& date, const CsvFields& fields) {
        rows_.push_back({{"memory", date, CsvLogKind::Write}, fields});
    }

    LogScanResult Records(const RecordRequest& request, const RecordSink& sink,
                          const std::atomic<bool>* cancel) const override {
        LogScanResult result;
        LogTimeReader times;
        for (const auto& [file, fields] : rows_) {
            // Cancellation is checked before each row, so a set flag stops the scan before the
            // next record is handed on.
            if (cancel && *cancel) {
                result.status = LogScanResult::Status::Cancelled;
                return result;
            }
            CsvFieldViews views;
            std::copy(fields.begin(), fields.end(), views.begin());
            const LogRow row(views);
            // One LogTimeReader is passed to every record of the scan, so its state is shared
            // across rows rather than reset for each one.
            const LogRecord record(file, row, &times);
            const auto day = record.Day();
            // Only dates strictly before from or after to are dropped, so both ends are inclusive;
            // the keep filter runs last, on rows inside the range.
            if ((request.from && *day < request.from->Date()) ||
                (request.to && request.to->Date() < *day) ||
                (request.keep && !request.keep(record)))
                continue;
            // Only kept rows are counted; rows skipped by the range or the filter add nothing.
            ++result.counts.rows;
            if (sink.record)
                sink.record(record);
            // dayEnd follows every kept row with that row's file date, since here each row is its
            // own day's file.
            if (sink.dayEnd)
                sink.dayEnd(file.date);
        }
        return result;
    }

private:
    std::vector<std::pair<LogFileInfo, CsvFields>> rows_;
};

// Every sample row is the same tube T-9 (A 9) with ref S-9 and one start time; only the row's time
// and operation differ.
CsvFields SampleRow(const char* time, std::string_view operation) {
    CsvFields fields;
    fields[CsvTime] = time;
    fields[CsvOperation] = operation;
    fields[CsvTagNumber] = "T-9";
    fields[CsvTubeLetter] = "A";
    fields[CsvTubeNumber] = "9";
    fields[CsvTubeStatus] = "Sampling";
    fields[CsvSampleRef] = "S-9";
    fields[CsvSampleStartTime] = "2026-01-01 09:00:00";
    return fields;
}

TEST(RecordStore, TheRegisterIsAQueryOverAnyStore) {
    MemoryStore store;
    // A Sample Start on 1 January followed by a Sample End on 2 January should give one tube with
    // one closed sample.
    store.Add("20260101", SampleRow("2026-01-01 09:00:00", kCsvSampleStart));
    store.Add("20260102", SampleRow("2026-01-02 09:00:00", kCsvSampleEnd));
    RecordScanOptions options;
    // A fixed now keeps the register from depending on the clock.
    options.now = {2026, 1, 10, 12, 0, 0};
    std::vector<TubeEntry> entries;
    RegisterScanCallbacks callbacks;
    // The callback may run more than once, so entries are appended and back() is taken as the
    // tube's latest state.
    callbacks.tubes = [&](std::vector<TubeEntry>& changed) {
        entries.insert(entries.end(), changed.begin(), changed.end());
    };
    const RegisterScanResult result = ScanTubeRegister(store, options, callbacks);
    ASSERT_EQ(result.scan.status, LogScanResult::Status::Done);
    EXPECT_EQ(result.summary.tubes, 1);
    ASSERT_FALSE(entries.empty());
    const TubeEntry& tube = entries.back();
    EXPECT_EQ(tube.tagId, "T-9");
    EXPECT_EQ(tube.firstSeen, "2026-01-01 09:00:00");
    EXPECT_EQ(tube.lastSeen, "2026-01-02 09:00:00");
    EXPECT_EQ(tube.lastOperation, kCsvSampleEnd);
    EXPECT_EQ(tube.samples, 1);
    EXPECT_EQ(tube.lastSampleRef, "S-9");
    // The tube is not open because its last operation, the Sample End, closed the sample that the
    // Start opened.
    EXPECT_FALSE(tube.open);
}

} // namespace
} // namespace qx
