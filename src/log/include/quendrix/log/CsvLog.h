// The CSV operation log on disk: one file per day for reads and one for
// writes, in the log folder. Appending a row never raises; a row that cannot
// be written is dropped, and the caller learns where and why.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/log/CsvRow.h"
#include "quendrix/log/CsvRowLog.h"

#include <QDate>
#include <QDateTime>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qx {

struct CsvLogResult {
    enum class Status {
        Written,
        NoFolder, // the log folder text is empty: nothing was attempted
        Failed,   // the folder or file could not be created, opened, locked or written
    };
    Status status = Status::Written;
    // The file's path as the program names it (8-bit text); empty for NoFolder.
    std::string path;
    // Why the row was not written, in the system's words and encoding.
    std::string reason;

    bool Written() const { return status == Status::Written; }
};

// The day's file: folder, "/", base name, "_Read_" or "_Write_", the year,
// two-digit month and day, ".csv". A folder that already ends in "/" gets a
// second one, which the file system ignores.
std::string CsvLogPath(std::string_view folder, std::string_view baseName, CsvLogKind kind,
                       const QDate& date);

// How long a row waits for another writer's lock on the file before it is
// dropped. Other writers hold it only for one row, so this is only reached
// when a program keeps the file locked.
inline constexpr std::chrono::milliseconds kCsvLockWait{2000};

// Appends one row to the day's file for `now`, creating the folder with its
// parents and, when the file does not exist yet, the file with the header as
// its first line. Folder and base name are 8-bit text in `codePage` and are
// handed to the file system as UTF-8. The row goes to the end of the file in one write under
// an exclusive advisory lock, so that several programs (or several machines
// on a shared folder) can append to the same file without mixing rows; the
// file is created with its header in one atomic step, so it never gets two.
// An existing file is only appended to: its first line is never examined.
CsvLogResult AppendCsvRow(std::string_view folder, std::string_view baseName, CsvLogKind kind,
                          const QDateTime& now, const CsvFields& fields, const CodePage& codePage,
                          std::chrono::milliseconds lockWait = kCsvLockWait) noexcept;

// The event-log outcome text for a row that was not written, beginning with
// ": " (": CSV log not written: <path>: <reason>"); empty when it was written.
// It is in the system's encoding, the path as the file system names it (the
// result's path decoded by `codePage`), since the system's words may hold
// characters that the code page has not.
std::string CsvNotWrittenText(const CsvLogResult& result, const CodePage& codePage);

// Where the rows go: the log folder and the base name (8-bit text in the
// code page).
struct CsvLogPlace {
    std::string folder;
    std::string baseName;
    CodePage codePage;
};

// The day's files in the place that `place` gives at each row, so that a
// folder changed in the settings takes effect at the next row.
class CsvFileLog final : public ICsvRowLog {
public:
    explicit CsvFileLog(std::function<CsvLogPlace()> place) : place_(std::move(place)) {}
    std::string Append(CsvLogKind kind, const CivilDateTime& now, const CsvFields& row) override;

private:
    std::function<CsvLogPlace()> place_;
};

} // namespace qx
