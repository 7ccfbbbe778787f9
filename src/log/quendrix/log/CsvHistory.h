// A tube's history: every row of the CSV operation log that belongs to one
// tube, read back from all the daily read and write files of a log folder.
// Files are streamed a block at a time and only the tube's rows are kept, so
// memory does not grow with the size of the log. Nothing here throws on bad
// input: files and rows that cannot be read are skipped and counted.
#pragma once

#include "quendrix/log/CsvRow.h"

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

// Which tube's rows to keep. Texts are Windows-1252, as the log holds them.
struct TubeKey {
    enum class By { TagId, LetterNumber };
    By by = By::TagId;
    std::string tagId;
    std::string letter;
    std::string number;

    static TubeKey ForTag(std::string tagId);
    static TubeKey ForTube(std::string letter, std::string number);

    // False when there is nothing to look for (no TAG ID, or no tube number).
    bool Valid() const;
    // TAG IDs compare as texts without surrounding blanks. Letters compare
    // without regard to case; numbers of digits only compare by value
    // ("0042" is tube 42, which the tag stores as a number).
    bool Matches(const CsvFields& row) const;
    bool Matches(std::span<const std::string> row) const;
};

// The RFC 4180 reader of one log file's bytes, fed block by block. Fields may
// be quoted (quotes inside doubled) or not; a quote inside a field that the
// earlier writer left undoubled is taken as a plain character. CR LF, LF and
// CR alone all end a record; empty lines are no records.
class CsvRecordParser {
public:
    // A record longer than this is dropped whole (counted as bad): a file
    // without line ends must not be gathered into memory.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;
    // Likewise a record of more fields than any log row (a file of commas).
    static constexpr std::size_t kMaxFields = 1024;

    enum class Record { Complete, TooLong, Cut };
    // Called for every record; `fields` is only given for Complete, and `raw`
    // holds the record's bytes as they stand in the file (without the line
    // end that ends it; empty for TooLong). Both are valid during the call.
    using Sink = std::function<void(Record, std::span<std::string> fields, std::string_view raw)>;

    explicit CsvRecordParser(Sink sink);
    void Feed(std::string_view bytes);
    // The end of the file: a record still open is handed on, as Cut when it
    // ends inside a quoted field (a row still being written), else as it is.
    void Finish();

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    void EndField();
    void EndRecord();
    void Reset();
    void MarkTooLong();
    void Append(std::string_view text);
    void Raw(std::string_view bytes);
    std::string& Field();

    Sink sink_;
    std::string raw_;
    State state_ = State::FieldStart;
    // The record's fields; their strings are kept from record to record so
    // that their memory is reused. fields_[count_] is the one being read.
    std::vector<std::string> fields_;
    std::size_t count_ = 0;
    std::size_t recordBytes_ = 0;
    bool recordStarted_ = false;
    bool tooLong_ = false;
    bool skipLineFeed_ = false;
};

// A line as the earlier version wrote it: only the sample reference and the
// comments enclosed in quotes, with nothing inside doubled, so a comment that
// ends in a quote cannot be read by RFC 4180. The first twelve and the last
// six fields are split at commas, the two quoted ones at the first '","'
// between them. Nothing when the line is not of that form.
std::optional<std::vector<std::string>> SplitEarlierVersionRow(std::string_view line);

// The time of day in a Time column's text, in seconds, used only to merge the
// read and the write file of one day. The texts follow the user's regional
// formats; the time is the last "h:mm:ss" (or "h.mm.ss") after a blank, with
// an AM/PM marker after it honoured. A date alone is midnight (0); nothing
// when no time can be made out.
std::optional<int> TimeOfDaySeconds(std::string_view timeText);

struct HistoryRow {
    CsvFields fields; // Windows-1252, as in the file
    CsvLogKind kind = CsvLogKind::Read;
    std::string fileName; // the log file's name, file system encoding
};

struct HistoryCounts {
    int logFiles = 0;         // files named as this base name's logs
    int unreadableFiles = 0;  // could not be opened or read, or held no log row at all
    int otherBaseFiles = 0;   // log files of other base names, left alone
    std::int64_t rows = 0;    // well-formed rows read, of every tube
    std::int64_t badRows = 0; // wrong number of fields, too long, or cut off
};

struct HistoryScanResult {
    enum class Status { Done, FolderUnreadable, Cancelled };
    Status status = Status::Done;
    std::string reason; // why the folder could not be read (UTF-8)
    HistoryCounts counts;
};

struct HistoryScanCallbacks {
    // The tube's rows of one day, in time order; days come in date order.
    std::function<void(std::vector<HistoryRow>& dayRows)> rows;
    // Before each file and once at the end (done == total).
    std::function<void(int filesDone, int filesTotal)> progress;
};

// Reads every "<base>_Read_YYYYMMDD.csv" and "<base>_Write_YYYYMMDD.csv" in
// the folder and hands on the tube's rows, ordered by the file's date and,
// within a day, by merging the day's two files on their times of day (each
// file keeps its own row order). Folder and base name are in the file
// system's encoding. `cancel`, when given, is checked between blocks.
HistoryScanResult ScanTubeHistory(const std::string& folder, const std::string& baseName,
                                  const TubeKey& key, const HistoryScanCallbacks& callbacks,
                                  const std::atomic<bool>* cancel = nullptr);

// The same, gathering every row.
struct TubeHistory {
    HistoryScanResult result;
    std::vector<HistoryRow> rows;
};
TubeHistory ReadTubeHistory(const std::string& folder, const std::string& baseName,
                            const TubeKey& key);

// What the rows add up to, for the summary line.
struct HistorySummary {
    std::string firstSeen; // Time column of the first row (Windows-1252)
    std::string lastSeen;
    int rows = 0;
    int samples = 0;       // "Write Sample Start" rows
    int writes = 0;        // rows of the write log
    int statusChanges = 0; // rows whose tube status differs from the row before
};
HistorySummary SummarizeHistory(const std::vector<HistoryRow>& rows);

// "First seen <time>, last seen <time>: 12 rows, 3 samples, 5 writes, 2 status
// changes", followed by "; 3 files could not be read" and "; 4 rows were
// skipped" when there were such (Windows-1252).
std::string HistorySummaryText(const HistorySummary& summary, const HistoryCounts& counts);

} // namespace qx
