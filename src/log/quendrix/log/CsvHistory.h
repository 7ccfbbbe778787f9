// A tube's history: every row of the CSV operation log that belongs to one
// tube, read back from all the daily read and write files of a log folder.
// Files are streamed a block at a time and only the tube's rows are kept, so
// memory does not grow with the size of the log. Nothing here throws on bad
// input: files and rows that cannot be read are skipped and counted.
#pragma once

#include "quendrix/log/CsvRow.h"
#include "quendrix/tag/CodePage.h"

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
    // without regard to case, by the code page's letters ("ł" is "Ł" in
    // Central European); numbers of digits only compare by value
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
    // A quoted field that runs on over more line ends than this is taken for
    // a quote left open (a row cut off, a quote the earlier writer left
    // undoubled), not for a comment of many lines: the record's first line is
    // handed on as Cut and the lines after it are read again as records of
    // their own. Without this, one open quote would gather every row behind
    // it into a single record, and beyond kMaxRecordBytes drop them all.
    static constexpr std::size_t kMaxRecordLineEnds = 64;

    enum class Record { Complete, TooLong, Cut };
    struct RecordView {
        Record kind;
        // Only for Complete.
        std::span<std::string> fields;
        // The record's bytes as they stand in the file, without the line end
        // that ends it (empty for TooLong).
        std::string_view raw;
        // What the quoted fields held: a line end makes the record span
        // lines; a comma followed by 'R' or 'W' (as an operation's name
        // begins, "Read TAG", "Write Tube Info") may be the fields of another
        // row that a cut-off one ran into.
        bool lineEndInQuotes = false;
        bool operationInQuotes = false;
    };
    // Called for every record; the view is valid during the call.
    using Sink = std::function<void(const RecordView&)>;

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
    // Reads on inside a quoted field from `i`; returns where it stopped.
    std::size_t FeedQuoted(std::string_view bytes, std::size_t i);
    // Hands on the first line of a record whose quote ran on too long and
    // reads the rest again.
    void SplitRunOnRecord();
    std::string& Field();

    Sink sink_;
    std::string raw_;
    State state_ = State::FieldStart;
    // The record's fields; their strings are kept from record to record so
    // that their memory is reused. fields_[count_] is the one being read.
    std::vector<std::string> fields_;
    std::size_t count_ = 0;
    std::size_t recordBytes_ = 0;
    std::size_t quotedLineEnds_ = 0;
    bool quotedOperation_ = false;
    bool lastQuotedWasCr_ = false;
    bool lastQuotedWasComma_ = false;
    bool recordStarted_ = false;
    bool tooLong_ = false;
    bool skipLineFeed_ = false;
};

// The names the lab's four list files hold (8-bit). The earlier
// version wrote these columns unquoted, so a comma in one of them (a status
// typed into its box, a name from elsewhere) splits its field in two;
// knowing the names tells which split is the row's.
struct KnownListNames {
    std::vector<std::string> tubeTypes;
    std::vector<std::string> adsorbents;
    std::vector<std::string> methods;
    std::vector<std::string> statuses;
};

// A line as the earlier version wrote it: only the sample reference and the
// comments enclosed in quotes, with nothing inside doubled, so a comment that
// ends in a quote cannot be read by RFC 4180, and a comma in any other field
// is a field separator like any other. The split is anchored on the quoted
// pair "ref","comments" and the six fields after it; the twelve fields before
// it are taken at commas, and where there are more commas than fields, the
// commas belong to the four list names (tube type, adsorbent, method,
// status): a split is taken when it is the only one the other fields allow
// (a thermal cycles count, a pressure ratio, a packing date), or else when
// more of its four names are in `names` than of any other split's. Nothing
// when the line is not of that form or stays ambiguous.
std::optional<std::vector<std::string>> SplitEarlierVersionRow(std::string_view line,
                                                               const KnownListNames& names = {});

// The time of day in a Time column's text, in seconds, used only to merge the
// read and the write file of one day. The texts follow the user's regional
// formats; the time is the last "h:mm:ss" (or "h.mm.ss") after a blank, with
// an AM/PM marker after it honoured. A date alone is midnight (0); nothing
// when no time can be made out.
std::optional<int> TimeOfDaySeconds(std::string_view timeText);

struct HistoryRow {
    CsvFields fields; // 8-bit, as in the file
    CsvLogKind kind = CsvLogKind::Read;
    std::string fileName; // the log file's name, file system encoding
};

struct HistoryCounts {
    int logFiles = 0;        // files named as this base name's logs
    int unreadableFiles = 0; // could not be opened or read, or held no log row at all
    int otherBaseFiles = 0;  // log files of other base names, left alone
    std::int64_t rows = 0;   // well-formed rows read, of every tube
    // Rows that are not shown because they could not be read: a wrong number
    // of fields, too long, cut off (and a row that a cut one ran into), or
    // of an earlier version and ambiguous.
    std::int64_t badRows = 0;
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
// system's encoding; where the file system ignores case (Windows), names are
// matched without regard to case too. A file's columns are taken by the
// names of its header line: columns a later version added are left out and
// columns it lacks are empty; a file without a header holds the twenty
// known columns. `lists` helps read the earlier version's rows
// (SplitEarlierVersionRow). `cancel`, when given, is checked between blocks.
HistoryScanResult ScanTubeHistory(const std::string& folder, const std::string& baseName,
                                  const TubeKey& key, const KnownListNames& lists,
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
    std::string firstSeen; // Time column of the first row (8-bit)
    std::string lastSeen;
    int rows = 0;
    int samples = 0;       // "Write Sample Start" rows
    int writes = 0;        // rows of the write log
    int statusChanges = 0; // rows whose tube status differs from the row before
};
HistorySummary SummarizeHistory(const std::vector<HistoryRow>& rows);

// "First seen <time>, last seen <time>: 12 rows, 3 samples, 5 writes, 2 status
// changes", followed by "; 3 files could not be read" and "; 4 rows were
// skipped" when there were such (8-bit).
std::string HistorySummaryText(const HistorySummary& summary, const HistoryCounts& counts);

} // namespace qx
