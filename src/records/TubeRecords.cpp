/*
 * Builds a folder store from a record scan's options, and shows a time or date reading as text:
 * its ISO form when the reading succeeded, else the logged text unchanged.
 */
#include "quendrix/records/TubeRecords.h"

namespace qx {

CsvFolderStore FolderStoreOf(const RecordScanOptions& options) {
    return CsvFolderStore({options.folder, options.baseName, options.lists, options.formats, {}});
}

std::string RecordTimeText(const TimeReading& reading, std::string_view logged) {
    std::string text;
    PutRecordTimeText(reading, logged, text);
    return text;
}

// Fills the caller's string, so a caller can reuse one buffer across many rows; RecordTimeText
// wraps this for a fresh string.
void PutRecordTimeText(const TimeReading& reading, std::string_view logged, std::string& into) {
    if (reading.outcome == TimeReading::Outcome::Read)
        reading.value.PutIsoText(into);
    else
        into.assign(logged);
}

std::string RecordDateText(const TimeReading& reading, std::string_view logged) {
    if (reading.outcome == TimeReading::Outcome::Read)
        return reading.value.IsoDate();
    return std::string(logged);
}

} // namespace qx
