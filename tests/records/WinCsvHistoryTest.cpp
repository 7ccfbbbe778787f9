// The tube history on Windows: file names are matched as the file system
// matches them, without regard to case.
#include "quendrix/records/CsvHistory.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace qx {
namespace {

namespace fs = std::filesystem;

TEST(WinCsvHistory, LogNamesAndTheirExtensionMatchWithoutRegardToCase) {
    std::random_device random;
    const fs::path folder =
        fs::temp_directory_path() / ("quendrix-history-" + std::to_string(random()));
    fs::create_directories(folder);
    const std::string header = std::string(kCsvHeader) + "\r\n";
    auto Write = [&](const std::string& name, const std::string& time) {
        CsvFields row{};
        row[CsvTime] = time;
        row[CsvOperation] = kCsvReadTag;
        row[CsvTagNumber] = "T-1";
        std::ofstream(folder / name, std::ios::binary) << header << CsvRowText(row) << "\r\n";
    };
    // Written while the base name was "Tag", and Windows kept appending to
    // them after it became "tag"; one renamed by hand.
    Write("Tag_Read_20260309.csv", "3/9/2026 9:00:00 AM");
    Write("TAG_write_20260310.CSV", "3/10/2026 9:00:00 AM");
    Write("Other_Read_20260311.csv", "3/11/2026 9:00:00 AM");

    const TubeHistory history = ReadTubeHistory(folder.string(), "tag", TubeKey::ForTag("T-1"));
    ASSERT_EQ(history.rows.size(), 2u);
    EXPECT_EQ(history.rows[0].fileName, "Tag_Read_20260309.csv");
    EXPECT_EQ(history.rows[1].fileName, "TAG_write_20260310.CSV");
    EXPECT_EQ(history.rows[1].kind, CsvLogKind::Write);
    EXPECT_EQ(history.result.counts.logFiles, 2);
    EXPECT_EQ(history.result.counts.otherBaseFiles, 1);

    std::error_code ec;
    fs::remove_all(folder, ec);
}

} // namespace
} // namespace qx
