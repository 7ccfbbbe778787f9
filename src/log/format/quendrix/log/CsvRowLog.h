// Where the CSV log's rows go: the day's files (CsvFileLog, CsvLog.h), or a
// test's fake that keeps them.
#pragma once

#include "quendrix/base/CivilTime.h"
#include "quendrix/log/CsvFormat.h"

#include <string>

namespace qx {

// How the event log's line for a row that was not written begins; where and
// why follow.
inline constexpr const char* kCsvNotWritten = ": CSV log not written: ";

class ICsvRowLog {
public:
    virtual ~ICsvRowLog() = default;
    // Appends `row` to the day of `now`'s read or write log. A row that cannot
    // be written is dropped; the result is then the event log's outcome text
    // saying where and why (beginning with ": ", in the system's encoding),
    // and empty when the row was written.
    virtual std::string Append(CsvLogKind kind, const CivilDateTime& now, const CsvFields& row) = 0;
};

} // namespace qx
