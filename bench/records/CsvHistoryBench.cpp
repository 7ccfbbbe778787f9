// Reading a tube's history from five years of a busy lab's CSV logs: two
// files a day, 3,650 files, 500,000 rows, with the quoting the program writes
// (commas, doubled quotes and line breaks in the comments) and some files of
// an earlier version (no header, quotes left undoubled). Prints the time to
// the first row, the time to the complete history and the peak memory of the
// scan, for one year and for five, to show that memory stays flat in the
// number of rows. It prints figures and never fails on time.
//
//   bench_log_history [FOLDER]   (default: a fresh temporary folder)
#include "GeneratedLogs.h"
#include "quendrix/records/CsvHistory.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

using qx::bench::Clock;
using qx::bench::CpuMs;
using qx::bench::Generated;
using qx::bench::Ms;
using qx::bench::ResetPeak;
using qx::bench::StatusKiB;
using qx::bench::TagIdOf;

constexpr int kTargetTube = 7;

void Scan(const char* what, const std::string& folder, const qx::TubeKey& key) {
    ResetPeak();
    const long rssBefore = StatusKiB("VmRSS");
    const double cpuStart = CpuMs();
    const auto start = Clock::now();
    double firstRowMs = -1;
    long long found = 0;
    qx::HistoryScanCallbacks callbacks;
    callbacks.rows = [&](std::vector<qx::HistoryRow>& day) {
        if (firstRowMs < 0)
            firstRowMs = Ms(Clock::now() - start);
        found += static_cast<long long>(day.size());
    };
    const qx::HistoryScanResult result = qx::ScanTubeHistory(folder, "Tag", key, {}, callbacks);
    const double totalMs = Ms(Clock::now() - start);
    const double cpuMs = CpuMs() - cpuStart;
    const long peak = StatusKiB("VmHWM");
    std::printf("  %-26s %9.1f %12.1f %8.1f %9lld %10lld %9ld %11ld\n", what, firstRowMs, totalMs,
                cpuMs, found, static_cast<long long>(result.counts.rows), peak, peak - rssBefore);
}

void Run(const char* label, const std::string& folder, int days, long long rows) {
    QDir().mkpath(QString::fromStdString(folder));
    const auto genStart = Clock::now();
    const Generated g = qx::bench::Generate(folder, days, rows);
    std::printf("%s: %d files, %lld rows, %.1f MB, generated in %.1f s\n", label, g.files, g.rows,
                static_cast<double>(g.bytes) / 1e6, Ms(Clock::now() - genStart) / 1000);
    std::printf("  %-26s %9s %12s %8s %9s %10s %9s %11s\n", "tube", "first ms", "complete ms",
                "cpu ms", "its rows", "rows read", "peak KiB", "growth KiB");
    Scan("by TAG ID", folder, qx::TubeKey::ForTag(TagIdOf(kTargetTube)));
    Scan("by letter and number", folder,
         qx::TubeKey::ForTube(std::string(1, static_cast<char>('A' + kTargetTube % 26)),
                              std::to_string(kTargetTube), qx::CodePage(qx::CodePage::kWestern)));
    Scan("never logged (full scan)", folder, qx::TubeKey::ForTag("none"));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp;
    const std::string root = argc > 1 ? argv[1] : temp.path().toStdString();
    std::printf("Tube history from generated logs in %s (files in the page cache)\n", root.c_str());
    Run("one year", root + "/one-year", 365, 100000);
    Run("five years", root + "/five-years", 1825, 500000);
    return 0;
}
