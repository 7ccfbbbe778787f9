// The tube register of a folder as the tests read it.
#pragma once

#include "quendrix/records/TubeRegister.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace qx::test {

// Every tube's final entry, by TAG ID, as the scan handed them on; the
// summary line in `summary` when given.
inline std::vector<TubeEntry> Register(const RecordScanOptions& options,
                                       std::string* summary = nullptr) {
    std::map<std::string, TubeEntry> latest;
    RegisterScanCallbacks callbacks;
    callbacks.tubes = [&](std::vector<TubeEntry>& changed) {
        for (TubeEntry& entry : changed)
            latest[entry.tagId] = entry;
    };
    const RegisterScanResult result = ScanTubeRegister(options, callbacks);
    EXPECT_EQ(result.scan.status, LogScanResult::Status::Done);
    if (summary)
        *summary = RegisterSummaryText(result.summary, result.scan.counts);
    std::vector<TubeEntry> entries;
    for (auto& [tag, entry] : latest)
        entries.push_back(entry);
    return entries;
}

} // namespace qx::test
