// The tube letters and numbers the logs show, from the tube register: each
// tag's latest state (its last row). One scan of the log folder per Read.
//
// Answers ITubeNumberLookup for the operations, and lists the letters and
// numbers that more than one tag holds (quendrix-tool tubes --duplicates).
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/log/TubeNumberLookup.h"
#include "quendrix/records/LogScan.h"
#include "quendrix/records/TubeRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace qx {

// One tag's latest letter and number.
struct TubeNumberHolder {
    std::string letter;
    std::string number;
    TubeHolder holder;
};

class RegisterTubeLookup final : public ITubeNumberLookup {
public:
    // `options` is asked at each Read, so that a log folder changed in the
    // preferences counts from the next Read on. A Read that takes longer
    // than `waitMs` (a stalled share) answers that the logs could not be
    // read; the scan is let go on its own thread.
    static constexpr int kWaitMs = 10000;
    RegisterTubeLookup(std::function<RecordScanOptions()> options, CodePage codePage,
                       int waitMs = kWaitMs);

    bool Read() override;
    std::vector<TubeHolder> Holders(const std::string& letter,
                                    const std::string& number) const override;

    // Why the last Read failed (UTF-8, the system's words); empty when it did not.
    const std::string& Failure() const { return failure_; }
    // The last Read's scan: its status and counts.
    const LogScanResult& Scan() const { return scan_; }
    // Every tag's latest letter and number of the last Read, by TAG ID.
    const std::vector<TubeNumberHolder>& Tags() const { return tags_; }
    // The letters and numbers of the last Read that more than one tag holds:
    // one group per tube, its tags seen last first; groups by letter, then
    // number.
    std::vector<std::vector<TubeNumberHolder>> Duplicates() const;

private:
    bool SameTube(const TubeNumberHolder& a, const std::string& letter,
                  const std::string& number) const;

    std::function<RecordScanOptions()> options_;
    CodePage codePage_;
    std::vector<TubeNumberHolder> tags_;
    int waitMs_;
    std::string failure_;
    LogScanResult scan_;
};

} // namespace qx
