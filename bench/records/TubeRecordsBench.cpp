// The tube register, the report of sampling runs and a tube's history over
// the generated logs of a busy lab (GeneratedLogs.h), each against the time
// of reading the same files into memory and counting their lines: the floor
// any reader of the files pays. Prints the times, the ratios (the aim is at
// most 2) and the peak memory of each scan, for one year and for five years
// of the same tubes, so that memory can be seen not to follow the rows, and
// for a year of 29,000 tubes, so that it can be seen to grow with them. The
// CPU ratios are also given against the shell's "cat files | wc -l" over the
// same files, measured in the same run (its children's CPU time), with the
// aims beside them. It prints figures and never fails on time.
//
//   bench_log_records [FOLDER]   (default: a fresh temporary folder)
#include "GeneratedLogs.h"
#include "quendrix/records/CsvHistory.h"
#include "quendrix/records/SampleRuns.h"
#include "quendrix/records/TubeRegister.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace {

using qx::bench::Clock;
using qx::bench::CpuMs;
using qx::bench::Ms;
using qx::bench::ResetPeak;
using qx::bench::StatusKiB;

struct Measured {
    double ms = 0;
    double cpuMs = 0;
    long peakKiB = 0;
    long growthKiB = 0;
};

Measured Measure(const std::function<void()>& work) {
    ResetPeak();
    const long rssBefore = StatusKiB("VmRSS");
    const double cpuStart = CpuMs();
    const auto start = Clock::now();
    work();
    Measured m;
    m.ms = Ms(Clock::now() - start);
    m.cpuMs = CpuMs() - cpuStart;
    m.peakKiB = StatusKiB("VmHWM");
    m.growthKiB = m.peakKiB - rssBefore;
    return m;
}

// Every file of the folder read whole into memory, its lines counted.
long long ReadAndCountLines(const std::string& folder) {
    long long lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        for (const char c : bytes)
            lines += c == '\n';
    }
    return lines;
}

double ChildrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// "cat <files> | wc -l" in the shell: its wall time and the CPU time of the
// shell, cat and wc together.
Measured CatWcPipeline(const std::string& folder) {
    const std::string command = "cat '" + folder + "'/*.csv | wc -l > /dev/null";
    const double cpuStart = ChildrenCpuMs();
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::printf("  (cat | wc -l failed)\n");
    Measured m;
    m.ms = Ms(Clock::now() - start);
    m.cpuMs = ChildrenCpuMs() - cpuStart;
    return m;
}

void Print(const char* what, const Measured& m, const Measured& floor, const Measured& pipeline,
           const std::string& aim, const std::string& result) {
    std::printf("  %-24s %10.1f %8.1f %7.2f %7.2f %8.2f %5s %9ld %10ld  %s\n", what, m.ms, m.cpuMs,
                m.ms / floor.ms, m.cpuMs / floor.cpuMs, m.cpuMs / pipeline.cpuMs, aim.c_str(),
                m.peakKiB, m.growthKiB, result.c_str());
}

struct Aims {
    const char* reg = "";
    const char* runs = "";
    const char* history = "";
};

void Run(const char* label, const std::string& folder, int days, long long rows, int tubes,
         const Aims& aims) {
    QDir().mkpath(QString::fromStdString(folder));
    const auto genStart = Clock::now();
    const qx::bench::Generated g = qx::bench::Generate(folder, days, rows, tubes);
    std::printf("%s: %d files, %lld rows, %.1f MB, %d tubes, generated in %.1f s\n", label, g.files,
                g.rows, static_cast<double>(g.bytes) / 1e6, tubes,
                Ms(Clock::now() - genStart) / 1000);
    std::printf("  %-24s %10s %8s %7s %7s %8s %5s %9s %10s  %s\n", "", "wall ms", "cpu ms",
                "x wall", "x cpu", "x cat|wc", "aim", "peak KiB", "growth KiB", "result");

    long long lines = 0;
    ReadAndCountLines(folder); // the files in the page cache for every reader alike
    const Measured floor = Measure([&] { lines = ReadAndCountLines(folder); });
    CatWcPipeline(folder);
    const Measured pipeline = CatWcPipeline(folder);
    Print("cat | wc -l", pipeline, floor, pipeline, "", "the shell's pipeline");
    Print("read files, count lines", floor, floor, pipeline, "", std::to_string(lines) + " lines");

    qx::RecordScanOptions options;
    options.folder = folder;
    options.baseName = "Tag";
    options.formats = {"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}};
    options.now = {2026, 1, 1, 12, 0, 0};
    // As the window and the tool read them: durations in the system's zone.
    options.zone = qx::SystemZoneMoment;

    // The records read and handed on to a reader that does nothing with
    // them: what every query pays before its own work, so that a query's own
    // share is its time less this one.
    long long records = 0;
    const Measured readTime = Measure([&] {
        qx::RecordSink sink;
        sink.record = [&records](const qx::LogRecord&) { ++records; };
        sink.dayEnd = [](std::string_view) {};
        qx::FolderStoreOf(options).Records({}, sink);
    });
    Print("records, nothing done", readTime, floor, pipeline, "",
          std::to_string(records) + " records");

    qx::RegisterScanResult reg;
    std::size_t entries = 0;
    const Measured regTime = Measure([&] {
        qx::RegisterScanCallbacks callbacks;
        callbacks.tubes = [&](std::vector<qx::TubeEntry>& changed) { entries += changed.size(); };
        reg = qx::ScanTubeRegister(options, callbacks);
    });
    Print("tube register", regTime, floor, pipeline, aims.reg,
          qx::RegisterSummaryText(reg.summary, reg.scan.counts) + " (" + std::to_string(entries) +
              " entries handed on)");
    // As the tool reads it: the entries at the end only.
    std::size_t final = 0;
    const Measured regAtEndTime = Measure([&] {
        qx::RegisterScanCallbacks callbacks;
        callbacks.atEndOnly = true;
        callbacks.tubes = [&](std::vector<qx::TubeEntry>& all) { final += all.size(); };
        reg = qx::ScanTubeRegister(options, callbacks);
    });
    Print("tube register, at end", regAtEndTime, floor, pipeline, aims.reg,
          qx::RegisterSummaryText(reg.summary, reg.scan.counts) + " (" + std::to_string(final) +
              " entries handed on)");

    qx::RunsScanResult runs;
    const Measured runTime = Measure([&] {
        qx::RunsScanCallbacks callbacks;
        callbacks.runs = [](std::vector<qx::SampleRun>&) {};
        runs = qx::ScanSampleRuns(options, {}, callbacks);
    });
    Print("sampling runs", runTime, floor, pipeline, aims.runs,
          qx::RunsSummaryText(runs.summary, runs.scan.counts));

    long long found = 0;
    const Measured historyTime = Measure([&] {
        qx::HistoryScanCallbacks callbacks;
        callbacks.rows = [&](std::vector<qx::HistoryRow>& day) {
            found += static_cast<long long>(day.size());
        };
        qx::ScanTubeHistory(folder, "Tag", qx::TubeKey::ForTag(qx::bench::TagIdOf(7)), {},
                            callbacks);
    });
    Print("tube history", historyTime, floor, pipeline, aims.history,
          std::to_string(found) + " rows of one tube");
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temp;
    const std::string root = argc > 1 ? argv[1] : temp.path().toStdString();
    std::printf("Tube records from generated logs in %s (files in the page cache; x = time over "
                "reading the files and counting their lines)\n",
                root.c_str());
    // The same tubes over one year and five: the peaks should stay level.
    // 29,000 tubes in one year: the register's peak should rise.
    Run("one year", root + "/one-year", 365, 100000, qx::bench::kTubes, {});
    Run("five years", root + "/five-years", 1825, 500000, qx::bench::kTubes, {"1.5", "1.2", "1"});
    Run("one year, more tubes", root + "/more-tubes", 365, 100000, 29000, {"2", "", ""});
    return 0;
}
