// One record of the lab's log, as every query over a RecordStore sees it:
// the operation, the tube's key (TAG ID, letter and number), the row's
// date-time, every field, and the source row and file for display.
#pragma once

#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"

#include <optional>
#include <string_view>

namespace qx {

class LogRecord {
public:
    // The record of `row` in `file`; `times` reads its date-time when asked
    // (nothing: it has none that can be read). The columns are found when
    // asked, so that a filter that looks at one pays for one.
    LogRecord(const LogFileInfo& file, const LogRow& row, LogTimeReader* times = nullptr);

    // The Operation column ("Write Sample Start", ...), without surrounding
    // blanks. Texts are 8-bit as the log holds them and valid while the
    // record is.
    std::string_view Operation() const;
    // The tube's key: its TAG ID, letter and number, without surrounding
    // blanks.
    std::string_view TagId() const;
    std::string_view TubeLetter() const;
    std::string_view TubeNumber() const;
    // The row's date-time (its Time column), read by the regional formats in
    // force, ISO 8601, or the date order the row shows against its file's
    // day; nothing where it cannot be read or stays ambiguous. Read when
    // first asked, since most queries need it for few rows.
    std::optional<CivilDateTime> At() const;
    // The day its file's name gives.
    std::optional<CivilDateTime> Day() const;

    // Every field, as the file holds them (the row the window and the tool
    // show), and the file it stands in.
    const LogRow& Row() const { return row_; }
    const LogFileInfo& File() const { return file_; }

private:
    const LogFileInfo& file_;
    const LogRow& row_;
    LogTimeReader* times_;
};

} // namespace qx
