// Where the lab's records come from: the one entry point of the queries
// (the tube history, the tube register, the sampling runs). Today's store is
// the folder of daily CSV files (CsvFolderStore.h); a lab-wide store would be
// another implementation of this interface, and the queries would not change.
#pragma once

#include "quendrix/records/LogRecord.h"
#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>

namespace qx {

// Which records a query wants.
struct RecordRequest {
    // The days, inclusive; a bound left empty does not limit.
    std::optional<CivilDateTime> from, to;
    // Which records are kept, asked of every record as it is read (so it
    // should be quick; the record's File() is not known yet); without it
    // every record is kept.
    std::function<bool(const LogRecord& record)> keep;
    // Bytes that the text of every record `keep` keeps holds, as far as the
    // query can tell (TubeKey::MustHold): a store may leave out a record
    // whose text lacks them without asking. Empty: nothing is known.
    std::string mustHold;
};

// What a query is told. Every member may be left empty.
struct RecordSink {
    // The kept records, one call each, in order: days in date order, and
    // within a day in time order. The record is valid during the call.
    std::function<void(const LogRecord& record)> record;
    // After the last record of a day that had any kept records.
    std::function<void(std::string_view date)> dayEnd;
    // Progress in the store's own units (files for the CSV folder), and once
    // at the end (done == total).
    std::function<void(int done, int total)> progress;
};

class RecordStore {
public:
    virtual ~RecordStore() = default;
    // The records of the request, handed to `sink` in order. `cancel`, when
    // given, stops the reading as soon as the store can tell (a read that
    // the system holds is not cut short); the result says so.
    virtual LogScanResult Records(const RecordRequest& request, const RecordSink& sink,
                                  const std::atomic<bool>* cancel = nullptr) const = 0;
};

} // namespace qx
