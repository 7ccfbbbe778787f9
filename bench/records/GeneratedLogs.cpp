/*
 * Writes the synthetic CSV logs the record benchmarks scan and supplies the timing and memory
 * helpers they print with. Generate walks the days two files at a time, splits the total rows over
 * all files and has FileText build each file in memory from one pseudo-random sequence whose seed
 * carries from file to file, so the same arguments always yield the same bytes. FileText fills
 * every column of a row from one 31-bit pick, then joins the fields either through the program's
 * own CSV writer or, for the earliest files, by the older unescaped rule. The measurement helpers
 * read Linux's /proc and getrusage.
 */
#include "GeneratedLogs.h"

#include "quendrix/log/CsvLog.h"

#include <QDate>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>

namespace qx::bench {

namespace {

// Zero-pads to two digits, e.g. 7 gives "07".
std::string Two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// Day, month, year with slashes, matching the "dd/MM/yyyy" format the benchmarks pass to the
// scanners.
std::string DateText(const QDate& d) {
    return Two(d.day()) + "/" + Two(d.month()) + "/" + std::to_string(d.year());
}

// Seconds since midnight as hours, minutes and seconds, e.g. 25200 gives "07:00:00".
std::string TimeText(int seconds) {
    return Two(seconds / 3600) + ":" + Two(seconds / 60 % 60) + ":" + Two(seconds % 60);
}

// Index 4 puts a line break inside a field and indexes 3 and 5 put quotes inside one, which the
// old writer leaves undoubled.
const char* const kComments[] = {"",
                                 "north roof",
                                 "roof, by the vent",
                                 "operator said \"ok\"",
                                 "two lines\r\nof notes",
                                 "field blank, \"B\" site, wet"};

// One file's rows; `old` writes as the earlier version did.
std::string FileText(const QDate& day, qx::CsvLogKind kind, int rows, int tubes,
                     std::uint64_t& seed, bool old) {
    std::string text;
    if (!old) {
        text += qx::kCsvHeader;
        text += qx::kCsvLineEnd;
    }
    const std::string date = DateText(day);
    for (int r = 0; r < rows; ++r) {
        // A 64-bit linear congruential step; the seed is a reference, so the sequence runs on
        // across files and rows.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 31 bits, the better mixed ones of such a generator, drive every column choice
        // below.
        const auto pick = static_cast<unsigned>(seed >> 33);
        const int tube = static_cast<int>(pick % static_cast<unsigned>(tubes));
        // Spreads the rows over eleven hours from seven o'clock: with 137 rows the step is 39600 /
        // 137 = 289 s, so the last row falls at 64504 s, 17:55:04, and the sample start an hour
        // earlier never goes below six o'clock.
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
        // Shifted by four so the comment does not follow the same low bits as the pick % 3, % 4
        // and % 5 choices.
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
                // Only these two fields get quotes, and their text goes in as it is, so an
                // embedded quote or CRLF stays raw.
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

} // namespace

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Returns the number after "Field:" on the matching line; stol skips the spaces and stops at the "
// kB" unit. Gives -1 when the field or the file is absent.
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

double CpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // User plus system time, seconds and microseconds each converted to milliseconds.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string TagIdOf(int tube) {
    char buf[32];
    // Tube 7 gives "20190108-0007": the first part is 101 plus the tube modulo 1200, the second
    // the tube itself.
    std::snprintf(buf, sizeof buf, "2019%04d-%04d", 101 + tube % 1200, tube);
    return buf;
}

Generated Generate(const std::string& folder, int days, long long totalRows, int tubes) {
    Generated g;
    // A fixed seed keeps every run of a benchmark on identical files.
    std::uint64_t seed = 20261213;
    const QDate first(2021, 1, 1);
    const int files = days * 2;
    for (int i = 0; i < files; ++i) {
        // Files come in pairs per day: even indexes are the read log, odd the write log.
        const QDate day = first.addDays(i / 2);
        const auto kind = i % 2 ? qx::CsvLogKind::Write : qx::CsvLogKind::Read;
        // Spreads the remainder over the first files: 100000 rows over 730 files is 136 each with
        // 720 left, so files 0 to 719 get 137 and the last ten 136.
        const int rows = static_cast<int>(totalRows / files + (i < totalRows % files ? 1 : 0));
        const bool old = day.year() == 2021 && day.month() <= 3; // before an update
        const std::string text = FileText(day, kind, rows, tubes, seed, old);
        const std::string path = qx::CsvLogPath(folder, "Tag", kind, day);
        // Binary mode keeps the CRLF line ends byte for byte.
        std::ofstream(path, std::ios::binary) << text;
        ++g.files;
        g.rows += rows;
        g.bytes += static_cast<long long>(text.size());
    }
    return g;
}

} // namespace qx::bench
