// Reading a tube's history from five years of a busy lab's CSV logs: two
// files a day, 3,650 files, 500,000 rows, with the quoting the program writes
// (commas, doubled quotes and line breaks in the comments) and some files of
// an earlier version (no header, quotes left undoubled). Prints the time to
// the first row, the time to the complete history and the peak memory of the
// scan, for one year and for five, to show that memory stays flat in the
// number of rows. It prints figures and never fails on time.
//
//   bench_log_history [FOLDER]   (default: a fresh temporary folder)
#include "quendrix/log/CsvHistory.h"
#include "quendrix/log/CsvLog.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTubes = 3000;
constexpr int kTargetTube = 7;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS").
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// User and system CPU time of the process so far: on a busy machine it
// shows the scan's own cost, which the wall-clock time may not.
double CpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Starts a new peak-memory measurement (Linux resets VmHWM to VmRSS).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string DateText(const QDate& d) {
    return Two(d.day()) + "/" + Two(d.month()) + "/" + std::to_string(d.year());
}

std::string TimeText(int seconds) {
    return Two(seconds / 3600) + ":" + Two(seconds / 60 % 60) + ":" + Two(seconds % 60);
}

std::string TagIdOf(int tube) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2019%04d-%04d", 101 + tube % 1200, tube);
    return buf;
}

const char* const kComments[] = {"",
                                 "north roof",
                                 "roof, by the vent",
                                 "operator said \"ok\"",
                                 "two lines\r\nof notes",
                                 "field blank, \"B\" site, wet"};

// One file's rows; `old` writes as the earlier version did.
std::string FileText(const QDate& day, qx::CsvLogKind kind, int rows, std::uint64_t& seed,
                     bool old) {
    std::string text;
    if (!old) {
        text += qx::kCsvHeader;
        text += qx::kCsvLineEnd;
    }
    const std::string date = DateText(day);
    for (int r = 0; r < rows; ++r) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto pick = static_cast<unsigned>(seed >> 33);
        const int tube = static_cast<int>(pick % kTubes);
        const int second = 7 * 3600 + r * (11 * 3600 / std::max(rows, 1));
        qx::CsvFields f;
        f[qx::CsvTime] = date + " " + TimeText(second);
        f[qx::CsvOperation] = kind == qx::CsvLogKind::Read
                                  ? (pick % 3 ? "Read TAG" : "Read Tube Info")
                                  : (pick % 3 == 0   ? "Write Tube Info"
                                     : pick % 3 == 1 ? "Write Sample Start"
                                                     : "Write Sample End");
        f[qx::CsvTagNumber] = TagIdOf(tube);
        f[qx::CsvTubeLetter] = std::string(1, static_cast<char>('A' + tube % 26));
        f[qx::CsvTubeNumber] = std::to_string(tube);
        f[qx::CsvTubeType] = "ZQ";
        f[qx::CsvAdsorbentPacking] = pick % 5 ? "Tenax TA" : "Chromosorb 106";
        f[qx::CsvPackingDate] = "01/01/2019";
        f[qx::CsvThermalCycles] = std::to_string(pick % 400);
        f[qx::CsvTdMethod] = "Single split Tenax tube desorption.mth";
        f[qx::CsvPressureRatio] = "1.250";
        f[qx::CsvTubeStatus] = pick % 4 ? "Sampled" : "Clear";
        f[qx::CsvSampleRef] = "S-" + std::to_string(pick % 100000);
        f[qx::CsvSampleComments] = kComments[(pick >> 4) % std::size(kComments)];
        f[qx::CsvPumpRef] = "P" + std::to_string(pick % 40);
        f[qx::CsvSamplingMode] = pick % 7 ? "Pumped" : "Diffusive";
        f[qx::CsvSampleStartTime] = date + " " + TimeText(second - 3600);
        f[qx::CsvStartFlowRate] = "100";
        f[qx::CsvSampleEndTime] = date + " " + TimeText(second);
        f[qx::CsvEndFlowRate] = "95";
        if (old) {
            // The earlier writer: only the sample fields quoted, nothing doubled.
            std::string row;
            for (std::size_t c = 0; c < f.size(); ++c) {
                if (c)
                    row += ',';
                const bool quoted = c == qx::CsvSampleRef || c == qx::CsvSampleComments;
                row += quoted ? "\"" + f[c] + "\"" : f[c];
            }
            text += row;
        } else {
            text += qx::CsvRowText(f);
        }
        text += qx::kCsvLineEnd;
    }
    return text;
}

struct Generated {
    int files = 0;
    long long rows = 0;
    long long bytes = 0;
};

Generated Generate(const std::string& folder, int days, long long totalRows) {
    Generated g;
    std::uint64_t seed = 20261213;
    const QDate first(2021, 1, 1);
    const int files = days * 2;
    for (int i = 0; i < files; ++i) {
        const QDate day = first.addDays(i / 2);
        const auto kind = i % 2 ? qx::CsvLogKind::Write : qx::CsvLogKind::Read;
        const int rows = static_cast<int>(totalRows / files + (i < totalRows % files ? 1 : 0));
        const bool old = day.year() == 2021 && day.month() <= 3; // before an update
        const std::string text = FileText(day, kind, rows, seed, old);
        const std::string path = qx::CsvLogPath(folder, "Tag", kind, day);
        std::ofstream(path, std::ios::binary) << text;
        ++g.files;
        g.rows += rows;
        g.bytes += static_cast<long long>(text.size());
    }
    return g;
}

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
    const Generated g = Generate(folder, days, rows);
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
