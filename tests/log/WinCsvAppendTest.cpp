// Appending CSV rows on Windows: rows from several handles (several PCs on a
// shared folder) stay whole, a held lock makes a row wait and then drop.
#include "quendrix/log/CsvRow.h"
#include "quendrix/log/LogFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <windows.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temp directory, which SetUp only names and never
// creates, so the first Append has to make it; TearDown removes it with everything written there.
class WinCsvAppend : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number in the name keeps this test's folder apart from other runs in the same
        // temp directory.
        folder_ = fs::temp_directory_path() / ("quendrix-csv-" + std::to_string(random()));
    }
    void TearDown() override {
        // The error_code overload keeps TearDown from throwing when the folder was never made or
        // cannot be removed.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string Folder() const { return folder_.string(); }
    std::string Path() const { return (folder_ / kName).string(); }
    // The header with its line end is exactly the bytes a new log file must start with.
    static std::string Header() { return std::string(kCsvHeader) + std::string(kCsvLineEnd); }
    // Append returns nullopt when the row was written and a message when it was not; the default
    // five second wait is how long a row may wait for the lock.
    std::optional<std::string> Append(const std::string& line,
                                      std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        return detail::AppendLogLine(Folder(), kName, Path(), Header(), line, wait);
    }

    // Another PC's writer in the middle of its row: it holds the log's lock
    // until the handle is closed or unlocked.
    HANDLE HoldLogLock() const {
        // OPEN_EXISTING fails when the log does not exist yet, so each test appends a row before
        // taking the lock; sharing read, write and delete lets this handle sit beside the writer's
        // own handles.
        const HANDLE other = ::CreateFileW(fs::path(Path()).wstring().c_str(), GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (other == INVALID_HANDLE_VALUE)
            return other;
        // The lock covers one byte at OffsetHigh 0x40000000, that is 0x40000000 × 2^32 = 2^62, far
        // past any row, so writers exclude one another without locking the bytes a reader reads.
        OVERLAPPED lockAt{};
        lockAt.OffsetHigh = kLockOffsetHigh;
        if (!::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockAt)) {
            ::CloseHandle(other);
            return INVALID_HANDLE_VALUE;
        }
        return other;
    }

    // Where every writer of the log takes its lock.
    static constexpr DWORD kLockOffsetHigh = 0x40000000;
    static constexpr const char* kName = "Tag_Read_20260309.csv";
    fs::path folder_;
};

TEST_F(WinCsvAppend, TheFirstRowMakesTheFolderAndTheHeader) {
    // The first Append creates the folder and the file with the header; the second only adds its
    // row.
    ASSERT_EQ(Append("a,b\r\n"), std::nullopt);
    ASSERT_EQ(Append("c,d\r\n"), std::nullopt);
    // Binary mode keeps each "\r\n" as written, so the comparison is byte for byte.
    std::ifstream in(Path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), Header() + "a,b\r\nc,d\r\n");
}

// Four threads each append 150 rows of over 3000 bytes at the same time; every row must land in
// one piece, and the header must appear only once.
TEST_F(WinCsvAppend, RowsFromManyWritersAtOnceStayWholeAndGetOneHeader) {
    constexpr int kWriters = 4;
    constexpr int kRows = 150;
    // Long rows, so that a row written in pieces would show.
    const std::string filler(3000, 'x');
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRows; ++r) {
                const std::string line =
                    std::to_string(w) + "," + std::to_string(r) + "," + filler + "\r\n";
                // Failures are counted here and checked after the join, so that no thread stops
                // part way.
                if (Append(line))
                    ++failures;
            }
        });
    }
    for (auto& writer : writers)
        writer.join();
    EXPECT_EQ(failures.load(), 0);

    std::ifstream in(Path(), std::ios::binary);
    std::string line;
    // getline splits only at '\n', so the header line keeps its '\r' and needs just the '\n' added
    // back to equal Header().
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line + "\n", Header());
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        // A row that another row cut into would lose its '\r' here, or would fail the filler check
        // below.
        ASSERT_EQ(line.back(), '\r');
        const auto first = line.find(',');
        const auto second = line.find(',', first + 1);
        ASSERT_NE(second, std::string::npos) << line.substr(0, 40);
        EXPECT_EQ(line.substr(second + 1), filler + "\r");
        // The key "writer,row" must be new each time: a row written twice fails here, and the
        // count below catches lost rows, since 4 × 150 = 600 keys must be seen.
        EXPECT_TRUE(seen.insert(line.substr(0, second)).second) << line.substr(0, second);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kRows));
}

TEST_F(WinCsvAppend, ARowWaitsForAHeldLockAndIsDroppedWhenItStaysHeld) {
    // This first row creates the file, which HoldLogLock needs to open it.
    ASSERT_EQ(Append("first\r\n"), std::nullopt);
    const HANDLE other = HoldLogLock();
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    // With the lock held for the whole 100 ms wait, the row is given up and the message says why.
    const auto dropped = Append("second\r\n", std::chrono::milliseconds(100));
    ASSERT_TRUE(dropped.has_value());
    EXPECT_NE(dropped->find("locked"), std::string::npos) << *dropped;

    // The lock is released after 200 ms, well inside the five second wait of the third row, so
    // that row waits and is then written.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        ::UnlockFileEx(other, 0, 1, 0, &at);
    });
    EXPECT_EQ(Append("third\r\n", std::chrono::seconds(5)), std::nullopt);
    release.join();
    ::CloseHandle(other);

    std::ifstream in(Path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The dropped second row is never written later: only the first and third follow the header.
    EXPECT_EQ(text.str(), Header() + "first\r\nthird\r\n");
}

TEST_F(WinCsvAppend, AReaderIsNotStoppedByAWritersLock) {
    ASSERT_EQ(Append("row\r\n"), std::nullopt);
    const HANDLE writer = HoldLogLock();
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::string read;
    // StreamRegularFile hands the file over in pieces to the callback, and returning true asks it
    // to go on to the end.
    const auto outcome = detail::StreamRegularFile(Path(), [&](std::string_view bytes) {
        read += bytes;
        return true;
    });
    ::CloseHandle(writer);
    // The reader finishes and gets every byte even though the writer's lock is still held.
    EXPECT_EQ(outcome, detail::StreamOutcome::Done);
    EXPECT_EQ(read, Header() + "row\r\n");
}

} // namespace
} // namespace qx
