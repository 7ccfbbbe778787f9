#include "quendrix/records/CsvFolderStore.h"

namespace qx {

LogScanResult CsvFolderStore::Records(const RecordRequest& request, const RecordSink& sink,
                                      const std::atomic<bool>* cancel) const {
    // One reader per reading: what a row's Time column teaches of the date
    // orders holds for this folder's rows.
    LogTimeReader times(place_.formats);
    LogScanCallbacks scan;
    if (request.from || request.to) {
        scan.readDay = [&request](std::string_view date) {
            const auto day = CivilDateTime::FromFileDate(date);
            return day && (!request.from || request.from->Date() <= day->Date()) &&
                   (!request.to || day->Date() <= request.to->Date());
        };
    }
    // The scan asks which rows to keep before it hands on their file: a
    // filter sees a record without one.
    const LogFileInfo noFile;
    if (request.keep) {
        scan.keep = [&](const LogRow& row) { return request.keep(LogRecord(noFile, row, &times)); };
    }
    if (sink.record) {
        scan.row = [&](const LogFileInfo& file, const LogRow& row) {
            sink.record(LogRecord(file, row, &times));
        };
    }
    scan.mustHold = request.mustHold;
    scan.dayEnd = sink.dayEnd;
    scan.progress = sink.progress;
    scan.readFile = place_.readFile;
    return ScanLogFolder(place_.folder, place_.baseName, place_.lists, scan, cancel);
}

} // namespace qx
