// Small log folders the record tests write: a folder removed at the end, and
// rows as this version writes them, with only the columns a case needs.
#pragma once

#include "quendrix/log/CsvRow.h"
#include "quendrix/records/TubeRecords.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace qx::test {

// A folder of log files, removed at the end.
class LogFolder {
public:
    LogFolder() {
        static std::atomic<int> count{0};
        path_ = std::filesystem::temp_directory_path() /
                ("quendrix-reading-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(count++));
        std::filesystem::create_directories(path_);
    }
    ~LogFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    // "Lab_Write_20260303.csv": the header, then the rows, each ended by CR LF.
    void Write(const std::string& name, const std::vector<std::string>& rows,
               const std::string& before = {}) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out << before << kCsvHeader << "\r\n";
        for (const std::string& row : rows)
            out << row << "\r\n";
    }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }

    const std::filesystem::path& Path() const { return path_; }

    RecordScanOptions Options(RegionalFormats formats = {},
                              CivilDateTime now = {2026, 3, 20, 10, 0, 0}) const {
        RecordScanOptions options;
        options.folder = path_.string();
        options.baseName = "Lab";
        options.formats = std::move(formats);
        options.now = now;
        return options;
    }

private:
    std::filesystem::path path_;
};

// A row of the log as this version writes it: the columns not given are empty.
inline std::string Row(const std::map<CsvColumn, std::string>& given) {
    CsvFields fields;
    for (const auto& [column, text] : given)
        fields[column] = text;
    return CsvRowText(fields);
}

// A "Write Sample End" row of a pumped run at 100 ml/min.
inline std::string EndRow(const std::string& time, const std::string& tag, const std::string& start,
                          const std::string& end) {
    return Row({{CsvTime, time},
                {CsvOperation, std::string(kCsvSampleEnd)},
                {CsvTagNumber, tag},
                {CsvSampleRef, "R-" + tag},
                {CsvSamplingMode, "Pumped"},
                {CsvSampleStartTime, start},
                {CsvStartFlowRate, "100"},
                {CsvSampleEndTime, end},
                {CsvEndFlowRate, "100"}});
}

// A month-first PC's run of 1 March (M-1, 8 hours) and a day-first PC's of
// 3 March, started on "02/03/2026" (D-1), and 5 March (D-2, 24 hours).
inline void WriteTwoDateOrders(const LogFolder& folder) {
    folder.Write("Lab_Write_20260301.csv", {EndRow("03/01/2026 17:00:00", "M-1",
                                                   "03/01/2026 08:00:00", "03/01/2026 16:00:00")});
    folder.Write("Lab_Write_20260303.csv", {EndRow("03/03/2026 10:05:00", "D-1",
                                                   "02/03/2026 10:00:00", "03/03/2026 10:00:00")});
    folder.Write("Lab_Write_20260305.csv", {EndRow("05/03/2026 10:05:00", "D-2",
                                                   "04/03/2026 10:00:00", "05/03/2026 10:00:00")});
}

// A "Read TAG" row of this TAG ID.
inline std::string ReadRow(const std::string& time, const std::string& tag) {
    return Row({{CsvTime, time}, {CsvOperation, "Read TAG"}, {CsvTagNumber, tag}});
}

// A row of tube A 1 (or the letter and number given) with these sample fields.
inline std::string TubeRow(const std::string& time, const std::string& operation,
                           const std::string& tag, const std::string& ref, const std::string& start,
                           const std::string& letter = "A", const std::string& number = "1") {
    const bool sample = !ref.empty();
    return Row({{CsvTime, time},
                {CsvOperation, operation},
                {CsvTagNumber, tag},
                {CsvTubeLetter, letter},
                {CsvTubeNumber, number},
                {CsvSampleRef, ref},
                {CsvPumpRef, sample ? "P1" : ""},
                {CsvSamplingMode, "Pumped"},
                {CsvSampleStartTime, start},
                {CsvStartFlowRate, sample ? "100" : "0"},
                {CsvEndFlowRate, sample ? "100" : "0"}});
}

// Tubes T-1 to T-4 whose samples end every way but by their own End row
// (cleared, abandoned, the tag rewritten as another tube, an End row not its
// start's), and T-5 whose sample is still open, over 9 and 10 March.
inline void WriteOpenSampleEndings(const LogFolder& folder) {
    const std::string start = kCsvSampleStart, end = kCsvSampleEnd;
    folder.Write("Lab_Write_20260309.csv",
                 {
                     // Cleared with Clear TAG Info (no row); a read later shows no sample.
                     TubeRow("09/03/2026 08:00:00", start, "T-1", "S-1", "09/03/2026 08:00:00"),
                     // Two starts before one end: the first was abandoned.
                     TubeRow("09/03/2026 08:10:00", start, "T-2", "S-2", "09/03/2026 08:10:00"),
                     TubeRow("09/03/2026 08:20:00", start, "T-2", "S-3", "09/03/2026 08:20:00"),
                     // The tag given to another tube.
                     TubeRow("09/03/2026 08:30:00", start, "T-3", "S-4", "09/03/2026 08:30:00"),
                     // An end whose reference and start time are not its start's.
                     TubeRow("09/03/2026 08:40:00", start, "T-4", "S-5", "09/03/2026 08:40:00"),
                     // Still open: a read that shows the sample on the tag keeps it so.
                     TubeRow("09/03/2026 08:50:00", start, "T-5", "S-6", "09/03/2026 08:50:00"),
                 });
    folder.Write(
        "Lab_Read_20260310.csv",
        {
            TubeRow("10/03/2026 09:00:00", "Read TAG", "T-1", "", "01/01/2000 00:00:02"),
            TubeRow("10/03/2026 09:10:00", "Read TAG", "T-5", "S-6", "09/03/2026 08:50:00"),
        });
    folder.Write("Lab_Write_20260310.csv",
                 {
                     TubeRow("10/03/2026 09:20:00", end, "T-2", "S-3", "09/03/2026 08:20:00"),
                     TubeRow("10/03/2026 09:30:00", "Write Tube Info", "T-3", "S-4",
                             "09/03/2026 08:30:00", "B", "7"),
                     TubeRow("10/03/2026 09:40:00", end, "T-4", "S-9", "09/03/2026 08:45:00"),
                 });
}

// Greek in Windows-1253: "\u03c0.\u03bc." and "\u03bc.\u03bc." (before and after noon).
inline const std::string kGreekAm = "\xF0.\xEC.", kGreekPm = "\xEC.\xEC.";
inline const std::string kGreekAmCapitals = "\xD0.\xCC.", kGreekPmCapitals = "\xCC.\xCC.";

} // namespace qx::test
