// One pass over every row of a log folder: all the daily read and write files
// of one base name, day by day, the day's two files merged in time order. The
// tube history, the tube register and the report of sampling runs are each a
// reader of this scan. Files are streamed a block at a time; of the rows a
// reader keeps, only those of a day's write file are held, until the day's
// read file is merged with them. Nothing here throws
// on bad input: files and rows that cannot be read are skipped and counted.
#pragma once

#include "quendrix/log/CsvRow.h"
#include "quendrix/log/FileStream.h"
#include "quendrix/records/CsvRecordParser.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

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
// ends in a quote cannot be read by the quoting rules (CsvQuoting.h), and a comma in any other
// field is a field separator like any other. The split is anchored on the quoted pair
// "ref","comments" and the six fields after it; the twelve fields before it are taken at commas,
// and where there are more commas than fields, the commas belong to the four list names (tube type,
// adsorbent, method, status): a split is taken when it is the only one the other fields allow (a
// thermal cycles count, a pressure ratio, a packing date), or else when more of its four names are
// in `names` than of any other split's. Nothing when the line is not of that form or stays
// ambiguous.
std::optional<std::vector<std::string>> SplitEarlierVersionRow(std::string_view line,
                                                               const KnownListNames& names = {});

// The time of day in a Time column's text, in seconds, used only to merge the
// read and the write file of one day. The texts follow the user's regional
// formats; the time is the last "h:mm:ss" (or "h.mm.ss") after a blank, with
// an AM/PM marker after it honoured. A date alone is midnight (0); nothing
// when no time can be made out.
std::optional<int> TimeOfDaySeconds(std::string_view timeText);

// The twenty known columns of one row as views of texts held elsewhere.
using CsvFieldViews = std::array<std::string_view, CsvColumnCount>;

// One row of the log as the scan hands it on: the twenty known columns'
// texts as the file holds them (8-bit, in the code page of the PC that wrote
// them), valid only during the call that receives the row. A column that the
// file's header lacks is empty. Most rows are one plain record whose fields
// are found only when asked for, so that a reader who looks at three columns
// of every row pays for three.
class LogRow {
public:
    // The row whose columns are these texts.
    explicit LogRow(const CsvFieldViews& fields);
    // The row that one record's text holds (its bytes without the line end
    // that ends it), its fields taken as CsvRecordParser takes them; the
    // twenty known columns are its first twenty fields. For a text that is
    // exactly one record of at least twenty fields.
    static LogRow OfRecord(std::string_view text);

    // A copy finds its fields again: views into the original's own texts
    // would not outlive it.
    LogRow(const LogRow& other);
    LogRow& operator=(const LogRow& other);

    // One column's text.
    std::string_view operator[](std::size_t column) const;
    const CsvFieldViews& Fields() const;
    CsvFields Copy() const;

    // The record's text for a row of OfRecord, else empty.
    std::string_view RecordText() const { return text_; }

private:
    LogRow() = default;
    void SplitUpTo(std::size_t column) const;

    mutable CsvFieldViews fields_{};
    mutable std::size_t known_ = CsvColumnCount; // fields_[0, known_) are found
    std::string_view text_;
    mutable std::size_t next_ = 0; // where in text_ field known_ begins
    // Field texts whose doubled or undoubled quotes were undone.
    mutable std::string undone_;
};

// A copy of a row that outlives the call: its bytes, read again when asked.
class LogRowCopy {
public:
    void Assign(const LogRow& row);
    // The row, valid while this copy is neither changed nor destroyed.
    LogRow View() const;
    bool Empty() const { return empty_; }

private:
    std::string bytes_;
    bool record_ = false; // bytes_ is a record's text, else the fields one after another
    bool empty_ = true;
    std::array<std::size_t, CsvColumnCount + 1> at_{};
};

// A log file of the folder, as its name gives it.
struct LogFileInfo {
    std::string name; // the file's name, file system encoding
    std::string date; // "YYYYMMDD", the day the program logged it
    CsvLogKind kind = CsvLogKind::Read;
};

struct LogScanCounts {
    int logFiles = 0;        // files named as this base name's logs (of the days read)
    int unreadableFiles = 0; // could not be opened or read, or held no log row at all
    int otherBaseFiles = 0;  // log files of other base names, left alone
    std::int64_t rows = 0;   // well-formed rows read, kept or not
    // Rows that are not shown because they could not be read: a wrong number
    // of fields, too long, cut off (and a row that a cut one ran into), or
    // of an earlier version and ambiguous.
    std::int64_t badRows = 0;
};

struct LogScanResult {
    enum class Status { Done, FolderUnreadable, Cancelled };
    Status status = Status::Done;
    std::string reason; // why the folder could not be read (UTF-8)
    LogScanCounts counts;
};

// What a reader of the scan is told. Every member may be left empty.
struct LogScanCallbacks {
    // Which days are read, by the date in the file's name ("YYYYMMDD"); the
    // files of other days are not opened and not counted.
    std::function<bool(std::string_view date)> readDay;
    // Which rows are kept, asked of every well-formed row as its file is
    // read (so it should be quick); without it every row is kept.
    std::function<bool(const LogRow& row)> keep;
    // Bytes that the text of every row `keep` keeps holds: a row whose
    // record lacks them is counted but never offered to `keep`, which saves
    // splitting it. Empty: every row is offered.
    std::string mustHold;
    // The day's kept rows, one call each, in time order: days in date order,
    // and within a day the read and the write file merged on the rows' times
    // of day (TimeOfDaySeconds), each file keeping its own row order.
    std::function<void(const LogFileInfo& file, const LogRow& row)> row;
    // After the last row of a day that had any kept rows.
    std::function<void(std::string_view date)> dayEnd;
    // Before each file and once at the end (done == total).
    std::function<void(int filesDone, int filesTotal)> progress;
    // How each log file is read; empty: from the disk, regular files only.
    FileStreamer readFile;
};

// Reads every "<base>_Read_YYYYMMDD.csv" and "<base>_Write_YYYYMMDD.csv" in
// the folder. Folder and base name are in the file system's encoding; where
// the file system ignores case (Windows), names are matched without regard
// to case too. A file's columns are taken by the names of its header line:
// columns a later version added are left out and columns it lacks are empty;
// a file without a header holds the twenty known columns. `lists` helps read
// the earlier version's rows (SplitEarlierVersionRow). `cancel`, when given,
// is checked for every name of the folder's listing and every block read (a
// read or a listing step that the file system holds, as a stalled share
// does, is not cut short by it); the callbacks run on the calling thread.
LogScanResult ScanLogFolder(const std::string& folder, const std::string& baseName,
                            const KnownListNames& lists, const LogScanCallbacks& callbacks,
                            const std::atomic<bool>* cancel = nullptr);

namespace detail {

// The rows of one file's bytes as the scan reads them, fed block by block,
// for tests and fuzzing: `row` gets every well-formed row (header lines are
// no rows); `bad` is the number of records that were no rows. With `lineByLine`
// false every record goes through CsvRecordParser alone, without the quick
// reading of plain lines that the scan does; both must give the same rows.
struct FileRowsResult {
    std::int64_t rows = 0;
    std::int64_t bad = 0;
};
FileRowsResult ReadLogFileBytes(std::string_view bytes, std::size_t blockSize,
                                const KnownListNames& lists, bool lineByLine,
                                const std::function<void(const LogRow&)>& row);

} // namespace detail

} // namespace qx
