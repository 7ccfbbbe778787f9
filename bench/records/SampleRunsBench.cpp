// The sampling runs' own cost over five years of generated logs: the report
// of runs against a scan of the same store that keeps the same rows and does
// nothing with them. The difference is what reading the runs (their times,
// flows, notes and texts) adds to reading the files, whatever the read path
// costs. Alternates the two, several rounds, and prints each round's CPU
// milliseconds and the lowest of each; it never fails on time.
//
//   bench_sample_runs [FOLDER [ROUNDS]]   (default: a fresh temporary folder, 5)
#include "GeneratedLogs.h"
#include "quendrix/records/CsvFolderStore.h"
#include "quendrix/records/SampleRuns.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using qx::bench::CpuMs;

// The CPU milliseconds `work` takes.
template <class Work> double CpuMsOf(Work&& work) {
    const double start = CpuMs();
    work();
    return CpuMs() - start;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp;
    const std::string root = argc > 1 ? argv[1] : temp.path().toStdString();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string folder = root + "/five-years";
    QDir().mkpath(QString::fromStdString(folder));
    const qx::bench::Generated g = qx::bench::Generate(folder, 1825, 500000);
    std::printf("five years: %d files, %lld rows, %.1f MB\n", g.files, g.rows,
                static_cast<double>(g.bytes) / 1e6);

    qx::RecordScanOptions options;
    options.folder = folder;
    options.baseName = "Tag";
    options.formats = {"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}};
    options.now = {2026, 1, 1, 12, 0, 0};
    options.zone = qx::SystemZoneMoment; // as the window and the tool read them
    const qx::CsvFolderStore store = qx::FolderStoreOf(options);
    const qx::RunFilter filter;

    // The same rows kept, handed on and dropped.
    long long kept = 0;
    auto emptyScan = [&] {
        qx::RecordRequest request{filter.from, filter.to, {}, {}};
        request.keep = [&filter](const qx::LogRecord& record) {
            return filter.Matches(record.Row());
        };
        request.mustHold = qx::kCsvSampleEnd; // as the runs ask

        qx::RecordSink sink;
        sink.record = [&kept](const qx::LogRecord&) { ++kept; };
        sink.dayEnd = [](std::string_view) {};
        store.Records(request, sink);
    };
    qx::RunsScanResult runs;
    auto runsScan = [&] {
        qx::RunsScanCallbacks callbacks;
        callbacks.runs = [](std::vector<qx::SampleRun>&) {};
        runs = qx::ScanSampleRuns(store, options, filter, callbacks);
    };
    emptyScan(); // the files in the page cache for both alike

    double lowestEmpty = std::numeric_limits<double>::max();
    double lowestRuns = lowestEmpty;
    std::printf("  %-6s %18s %18s %14s\n", "round", "empty scan cpu ms", "runs cpu ms",
                "difference");
    for (int r = 0; r < rounds; ++r) {
        kept = 0;
        const double empty = CpuMsOf(emptyScan);
        const double run = CpuMsOf(runsScan);
        lowestEmpty = std::min(lowestEmpty, empty);
        lowestRuns = std::min(lowestRuns, run);
        std::printf("  %-6d %18.1f %18.1f %14.1f\n", r + 1, empty, run, run - empty);
    }
    std::printf("  %-6s %18.1f %18.1f %14.1f\n", "lowest", lowestEmpty, lowestRuns,
                lowestRuns - lowestEmpty);
    std::printf("  %lld rows kept; %s\n", kept,
                qx::RunsSummaryText(runs.summary, runs.scan.counts).c_str());
    return 0;
}
