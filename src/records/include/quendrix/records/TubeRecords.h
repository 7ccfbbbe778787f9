// What both record scans share: where the logs are, how their times are
// read, and the texts of a row's times and notes.
#pragma once

#include "quendrix/records/CsvFolderStore.h"
#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"

#include <string>

namespace qx {

struct RecordScanOptions {
    // Where today's store (CsvFolderStore) finds the logs: the queries over a
    // RecordStore of their own read only what follows.
    std::string folder;   // the log folder, file system encoding (UTF-8)
    std::string baseName; // file system encoding
    // The names of the lab's list files, for the earlier version's rows.
    KnownListNames lists;
    // The regional formats in force: the program passes its DateTimeText's
    // patterns; the tool has none (empty) and reads every row by the order
    // its Time column shows.
    RegionalFormats formats;
    // The moment the ages are counted to (local time).
    CivilDateTime now;
    // The time zone the logs' times were kept in, for the durations of the
    // sampling runs: the program and the tool give the system's. Empty: the
    // clocks never changed, and a duration is the difference of the times.
    LocalZone zone;
};

// Today's store of the folder and base name `options` give.
CsvFolderStore FolderStoreOf(const RecordScanOptions& options);

// A time's text in a table: ISO 8601 ("2026-03-09 14:05:09") for a text that
// was read, else the text as the log holds it.
std::string RecordTimeText(const TimeReading& reading, std::string_view logged);
// The same into `into`, in the memory it holds.
void PutRecordTimeText(const TimeReading& reading, std::string_view logged, std::string& into);
// A date's text (the Packing Date, which the log holds in the regional form
// of the PC that logged it) in the same form: ISO 8601 ("2025-01-31") for a
// date that was read, else the text as the log holds it.
std::string RecordDateText(const TimeReading& reading, std::string_view logged);

} // namespace qx
