// Appending rows to the CSV operation log: the time per row, and whether it
// grows with the size of the file. Every row opens, locks, appends and closes
// the file, so the cost must stay flat however big the day's file is.
//
//   bench_log_csv [FOLDER]   (default: a fresh temporary folder)
#include "quendrix/log/CsvLog.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

qx::CsvFields TypicalRow(int index) {
    return {"06/12/2026 12:22:56",
            "Write Sample Start",
            "04A1B2C3",
            "A",
            std::to_string(index),
            "ZQ",
            "Tenax TA",
            "01/01/2000",
            "12",
            "Method 1",
            "1.250",
            "Sampled",
            "S-0042",
            "north roof, by the vent",
            "P01",
            "Pumped",
            "06/12/2026 09:30:00",
            "100",
            "06/12/2026",
            "95"};
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Appends `rows` rows and prints the mean time per row for every 1,000.
// Returns all single-row times.
std::vector<double> AppendRows(const std::string& folder, const std::string& base, int rows,
                               const std::string& path) {
    const QDateTime now(QDate(2026, 12, 6), QTime(12, 0, 0));
    const qx::CodePage western(qx::CodePage::kWestern);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(rows));
    // The median shows the steady cost even when a busy machine preempts a
    // few rows (those show in the mean and the maximum).
    std::printf("  rows          median us/row   mean   max us   file size at end\n");
    for (int block = 0; block < rows / 1000; ++block) {
        double sum = 0, worst = 0;
        std::vector<double> blockTimes;
        for (int i = 0; i < 1000; ++i) {
            const qx::CsvFields fields = TypicalRow(block * 1000 + i);
            const auto start = Clock::now();
            const qx::CsvLogResult r =
                qx::AppendCsvRow(folder, base, qx::CsvLogKind::Write, now, fields, western);
            const double us = Micros(Clock::now() - start);
            if (!r.Written()) {
                std::fprintf(stderr, "%s\n", qx::CsvNotWrittenText(r, western).c_str());
                std::exit(1);
            }
            times.push_back(us);
            blockTimes.push_back(us);
            sum += us;
            worst = std::max(worst, us);
        }
        std::nth_element(blockTimes.begin(), blockTimes.begin() + 500, blockTimes.end());
        std::printf("  %5d-%5d   %12.2f   %6.2f   %6.0f   %10lld bytes\n", block * 1000 + 1,
                    block * 1000 + 1000, blockTimes[500], sum / 1000, worst, FileSize(path));
    }
    return times;
}

void Summary(const char* label, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("  %s: mean %.2f us/row, median %.2f, p99 %.2f, max %.0f\n", label,
                sum / static_cast<double>(times.size()), times[times.size() / 2],
                times[times.size() * 99 / 100], times.back());
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir temporary;
    const std::string folder = argc > 1 ? argv[1] : temporary.path().toStdString();
    constexpr int kRows = 10000;
    std::printf("CSV log append benchmark in %s\n\n", folder.c_str());

    // 1. A new day's file: the first row creates it with its header.
    const std::string freshPath = folder + "/BenchFresh_Write_20261206.csv";
    QDir().remove(QString::fromStdString(freshPath));
    std::printf("New file, %d rows:\n", kRows);
    const std::vector<double> fresh = AppendRows(folder, "BenchFresh", kRows, freshPath);
    std::printf("  first row (creates the file and its header): %.2f us\n", fresh.front());
    Summary("all rows", fresh);

    // 2. The same on a file that already holds about 64 MB of rows.
    const std::string bigPath = folder + "/BenchBig_Write_20261206.csv";
    {
        std::ofstream big(bigPath, std::ios::binary | std::ios::trunc);
        big << qx::kCsvHeader << qx::kCsvLineEnd;
        const std::string row = qx::CsvRowText(TypicalRow(0)) + std::string(qx::kCsvLineEnd);
        while (static_cast<long long>(big.tellp()) < 64LL * 1024 * 1024)
            big << row;
    }
    std::printf("\nFile already holding %lld bytes, %d more rows:\n", FileSize(bigPath), kRows);
    const std::vector<double> grown = AppendRows(folder, "BenchBig", kRows, bigPath);
    Summary("all rows", grown);

    std::vector<double> a = fresh, b = grown;
    std::nth_element(a.begin(), a.begin() + a.size() / 2, a.end());
    std::nth_element(b.begin(), b.begin() + b.size() / 2, b.end());
    std::printf("\nMedian per row: new file %.2f us, 64 MB file %.2f us (ratio %.2f)\n",
                a[a.size() / 2], b[b.size() / 2], b[b.size() / 2] / a[a.size() / 2]);

    QDir().remove(QString::fromStdString(freshPath));
    QDir().remove(QString::fromStdString(bigPath));
    return 0;
}
