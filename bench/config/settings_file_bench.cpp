// Settings file figures on a file of 1,000 records: a lookup (the last
// record, so the scan crosses the whole file, and a key that is absent) and
// the replacement of the first record, which rewrites the whole file. Prints
// the median, the 90th percentile and the slowest of each; nothing here fails on a slow machine.
#include "quendrix/config/DataFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 1000;

struct Figures {
    double median;
    double p90;
    double slowest;
};

Figures Measure(int runs, const std::function<void()>& body) {
    std::vector<double> micros;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 9 / 10], micros.back()};
}

void Print(const char* what, const Figures& f) {
    std::printf("%-46s median %8.1f us   90%% %8.1f us   slowest %8.1f us\n", what, f.median, f.p90,
                f.slowest);
}

std::string Name(const char* stem, int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%04d", stem, i);
    return buffer;
}

} // namespace

int main() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quendrix-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    const std::string path = pattern + "/Quendrix.ini";
    const qx::CodePage western(qx::CodePage::kWestern);
    {
        qx::TDataFile file(path, western, qx::DataFileSync::NoFlush);
        for (int i = 0; i < kRecords; ++i)
            file.WriteString(Name("Section", i), Name("Key", i), "/opt/quendrix/TagLogs");
    }
    std::printf("settings file of %d records, %ju bytes\n", kRecords,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)));

    std::string sink;
    int next = 0;
    for (const auto sync : {qx::DataFileSync::FlushToDisk, qx::DataFileSync::NoFlush}) {
        qx::TDataFile file(path, western, sync);
        const bool flush = sync == qx::DataFileSync::FlushToDisk;
        if (flush) {
            const std::string last = Name("Section", kRecords - 1);
            Print("lookup of the last record", Measure(2000, [&] {
                      sink = file.ReadString(last, Name("Key", kRecords - 1), "");
                  }));
            Print("lookup of an absent key",
                  Measure(2000, [&] { sink = file.ReadString("Section", "Absent", ""); }));
        }
        // Each run replaces the record that is first at that moment: the
        // previous run moved its record to the end, so they come in turn.
        Print(flush ? "replace of the first record (flushed to disk)"
                    : "replace of the first record (not flushed)",
              Measure(flush ? 200 : 1000, [&] {
                  const int i = next++ % kRecords;
                  file.WriteString(Name("Section", i), Name("Key", i), "/srv/lab/TagLogs");
              }));
    }
    std::filesystem::remove_all(pattern);
    return 0;
}
