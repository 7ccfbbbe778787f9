// Today's record store: the folder of daily CSV files the program writes
// ("<base>_Read_YYYYMMDD.csv", "<base>_Write_YYYYMMDD.csv"), read by the scan
// of LogScan.h, which holds every CSV and regional-date rule of reading
// them back.
#pragma once

#include "quendrix/log/FileStream.h"
#include "quendrix/log/RegionalFormats.h"
#include "quendrix/records/LogScan.h"
#include "quendrix/records/RecordStore.h"

#include <string>

namespace qx {

class CsvFolderStore final : public RecordStore {
public:
    struct Place {
        std::string folder;   // file system encoding (UTF-8)
        std::string baseName; // file system encoding
        // The names of the lab's list files, for the earlier version's rows.
        KnownListNames lists;
        // The regional formats in force, for the records' date-times.
        RegionalFormats formats;
        // How each file is read; empty: from the disk, regular files only.
        FileStreamer readFile;
    };
    explicit CsvFolderStore(Place place) : place_(std::move(place)) {}

    LogScanResult Records(const RecordRequest& request, const RecordSink& sink,
                          const std::atomic<bool>* cancel = nullptr) const override;

private:
    Place place_;
};

} // namespace qx
