// A tube's history: every row of the CSV operation log that belongs to one
// tube, read back from all the daily read and write files of a log folder by
// the scan of LogScan.h. Only the tube's rows are kept, so memory does not
// grow with the size of the log. Nothing here throws on bad input: files and
// rows that cannot be read are skipped and counted.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/log/CsvRow.h"
#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"
#include "quendrix/records/RecordStore.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Which tube's rows to keep. Texts are 8-bit, as the log holds them.
struct TubeKey {
    enum class By { TagId, LetterNumber };
    By by = By::TagId;
    std::string tagId;
    std::string letter;
    std::string number;
    // The code page whose letters' case a tube letter ignores.
    std::optional<CodePage> codePage;

    static TubeKey ForTag(std::string tagId);
    static TubeKey ForTube(std::string letter, std::string number, const CodePage& codePage);

    // False when there is nothing to look for (no TAG ID, or no tube number).
    bool Valid() const;
    // TAG IDs compare as texts without surrounding blanks. Letters compare
    // without regard to case, by the code page's letters (CaseFolded: "ł" is
    // "Ł" in Central European, "i" is "\u0130" in Turkish); numbers of digits only compare by value
    // ("0042" is tube 42, which the tag stores as a number).
    bool Matches(const CsvFields& row) const;
    bool Matches(std::span<const std::string> row) const;
    bool Matches(const LogRow& row) const;
    // Bytes that the text of every row it matches holds (for
    // RecordRequest::mustHold): the TAG ID, or the tube number's digits
    // from the first that is not a leading zero; empty where a quote in
    // them may stand doubled in the text.
    std::string MustHold() const;
};

struct HistoryRow {
    CsvFields fields; // 8-bit, as in the file
    CsvLogKind kind = CsvLogKind::Read;
    std::string fileName; // the log file's name, file system encoding
    std::string fileDate; // "YYYYMMDD", the day its file's name gives
};

// The counts of the scan (LogScan.h), by the names the history has used.
using HistoryCounts = LogScanCounts;
using HistoryScanResult = LogScanResult;

struct HistoryScanCallbacks {
    // The tube's rows of one day, in time order; days come in date order.
    std::function<void(std::vector<HistoryRow>& dayRows)> rows;
    // Before each file and once at the end (done == total).
    std::function<void(int filesDone, int filesTotal)> progress;
    // How each log file is read; empty: from the disk, regular files only.
    FileStreamer readFile;
};

// Scans the folder's logs (ScanLogFolder) and hands on the tube's rows, day
// by day, in time order. `cancel`, when given, is checked for every name of
// the folder's listing and every block read; a read or a listing step that
// the file system holds (a stalled share) is not cut short by it.
HistoryScanResult ScanTubeHistory(const std::string& folder, const std::string& baseName,
                                  const TubeKey& key, const KnownListNames& lists,
                                  const HistoryScanCallbacks& callbacks,
                                  const std::atomic<bool>* cancel = nullptr);
// The tube's records of `store` (its callbacks' readFile is the store's).
HistoryScanResult ScanTubeHistory(const RecordStore& store, const TubeKey& key,
                                  const HistoryScanCallbacks& callbacks,
                                  const std::atomic<bool>* cancel = nullptr);

// The same, gathering every row.
struct TubeHistory {
    HistoryScanResult result;
    std::vector<HistoryRow> rows;
};
TubeHistory ReadTubeHistory(const std::string& folder, const std::string& baseName,
                            const TubeKey& key, const KnownListNames& lists = {});

// What the rows add up to, for the summary line.
struct HistorySummary {
    // The Time column of the first and the last row as RecordTimeText gives
    // it (ISO 8601 where it was read, else as logged; 8-bit), so that a
    // folder of several PCs' locales gives one form.
    std::string firstSeen;
    std::string lastSeen;
    int rows = 0;
    int samples = 0;       // "Write Sample Start" rows
    int writes = 0;        // rows of the write log
    int statusChanges = 0; // rows whose tube status differs from the row before
};
// `formats`: the regional formats in force (RecordScanOptions::formats).
HistorySummary SummarizeHistory(const std::vector<HistoryRow>& rows,
                                const RegionalFormats& formats = {});

// "First seen <time>, last seen <time>: 12 rows, 3 samples, 5 writes, 2 status
// changes", followed by "; 3 files could not be read" and "; 4 rows were
// skipped" when there were such (8-bit).
std::string HistorySummaryText(const HistorySummary& summary, const HistoryCounts& counts);

} // namespace qx
