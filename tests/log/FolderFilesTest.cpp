// The files of one folder read by their names in the folder that resolved
// once give what reading each by its whole path gives: the same bytes of a
// regular file however many blocks it takes, the same refusal of what is no
// regular file (a FIFO is refused without waiting on it), and a link judged
// by the same rules.
#include "quendrix/log/LogFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

struct Read {
    StreamOutcome outcome;
    std::string bytes;
    bool operator==(const Read&) const = default;
};

template <class Streamer> Read ReadWith(Streamer&& stream) {
    Read read{StreamOutcome::Failed, {}};
    read.outcome = stream([&read](std::string_view block) {
        read.bytes += block;
        return true;
    });
    return read;
}

TEST(FolderFiles, ReadEachNameAsItsWholePathReads) {
    const fs::path folder =
        fs::temp_directory_path() / ("folder-files-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "a folder.csv");
    std::string big;
    for (std::size_t i = 0; big.size() < 3 * detail::kStreamBlockBytes + 5; ++i)
        big += "row " + std::to_string(i) + "\r\n";
    std::ofstream(folder / "big.csv", std::ios::binary) << big;
    std::ofstream(folder / "small.csv", std::ios::binary) << "one row\r\n";
    std::ofstream(folder / "empty.csv", std::ios::binary);
    fs::create_symlink("small.csv", folder / "link.csv");
    fs::create_symlink("nowhere.csv", folder / "dangling.csv");
    ASSERT_EQ(::mkfifo((folder / "fifo.csv").c_str(), 0600), 0);

    const detail::FolderFiles files(folder.string());
    const detail::FolderFiles missingFolder((folder / "gone").string());
    for (const char* name : {"big.csv", "small.csv", "empty.csv", "link.csv", "dangling.csv",
                             "fifo.csv", "a folder.csv", "missing.csv"}) {
        const std::string path = (folder / name).string();
        std::vector<char> buffer;
        const Read byPath = ReadWith(
            [&](const auto& sink) { return detail::StreamRegularFile(path, buffer, sink); });
        const Read byName =
            ReadWith([&](const auto& sink) { return files.Stream(name, path, buffer, sink); });
        EXPECT_EQ(byName, byPath) << name;
        const Read inMissing = ReadWith([&](const auto& sink) {
            return missingFolder.Stream(name, (folder / "gone" / name).string(), buffer, sink);
        });
        EXPECT_EQ(inMissing.outcome, StreamOutcome::NotOpened) << name;
    }
    std::vector<char> buffer;
    EXPECT_EQ(ReadWith([&](const auto& sink) {
                  return files.Stream("big.csv", (folder / "big.csv").string(), buffer, sink);
              }),
              (Read{StreamOutcome::Done, big}));
    EXPECT_EQ(ReadWith([&](const auto& sink) {
                  return files.Stream("link.csv", (folder / "link.csv").string(), buffer, sink);
              }),
              (Read{StreamOutcome::Done, "one row\r\n"}));
    EXPECT_EQ(ReadWith([&](const auto& sink) {
                  return files.Stream("fifo.csv", (folder / "fifo.csv").string(), buffer, sink);
              }).outcome,
              StreamOutcome::NotOpened);
    fs::remove_all(folder);
}

} // namespace
} // namespace qx
