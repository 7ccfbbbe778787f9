// The settings and list files on Windows: how the settings file is shared,
// that a save replaces the whole file, and where the program's folder is.
#include "quendrix/config/DataFile.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/ProgramFolder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <windows.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

class WinFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        folder_ = fs::temp_directory_path() / ("quendrix-win-" + std::to_string(random()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

TEST_F(WinFiles, AnExistingSettingsFileIsSharedByEveryOpener) {
    const std::string path = File("Quendrix.ini");
    {
        TDataFile creator(path, CodePage(1252));
        creator.WriteInteger("Communications", "QXComPort", 7);
    }
    TDataFile first(path, CodePage(1252));
    TDataFile second(path, CodePage(1252));
    EXPECT_EQ(second.ReadInteger("Communications", "QXComPort", 1), 7);
    // A save by one opener is seen by the other, which still holds the
    // file it opened before the replacement.
    first.WriteString("Logs", "Basename", "Shared");
    EXPECT_EQ(second.ReadString("Logs", "Basename", "Tag"), "Shared");
    second.WriteInteger("Communications", "QXComPort", 9);
    EXPECT_EQ(first.ReadInteger("Communications", "QXComPort", 1), 9);
    EXPECT_EQ(first.ReadString("Logs", "Basename", "Tag"), "Shared");
}

TEST_F(WinFiles, AFileThisProgramCreatedIsItsAloneForTheRun) {
    const std::string path = File("Quendrix.ini");
    TDataFile creator(path, CodePage(1252));
    try {
        TDataFile other(path, CodePage(1252));
        ADD_FAILURE() << "a second opener got the file its creator holds";
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file"), std::string::npos) << e.what();
    }
    // The creator's own saves keep it held.
    creator.WriteString("Logs", "Basename", "Mine");
    EXPECT_THROW((TDataFile{path, CodePage(1252)}), EFOpenError);
    EXPECT_EQ(creator.ReadString("Logs", "Basename", ""), "Mine");
}

// The file's identity on its volume: a new file has a new one.
std::uint64_t FileIndex(const std::string& path) {
    const HANDLE h = ::CreateFileW(fs::path(path).wstring().c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = h != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h, &info);
    if (h != INVALID_HANDLE_VALUE)
        ::CloseHandle(h);
    return known ? (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow : 0;
}

TEST_F(WinFiles, ASaveByTheOnlyHolderPutsANewFileInPlace) {
    // The new contents go into a new file that takes the old one's name, so
    // a failure part-way never leaves the settings cut short.
    const std::string path = File("Quendrix.ini");
    {
        TDataFile creator(path, CodePage(1252));
        creator.WriteInteger("Communications", "QXComPort", 7);
    }
    for (const bool created : {false, true}) {
        if (created)
            fs::remove(path);
        TDataFile file(path, CodePage(1252));
        const std::uint64_t before = FileIndex(path);
        ASSERT_NE(before, 0u);
        file.WriteString("Logs", "Basename", created ? "Second" : "First");
        EXPECT_NE(FileIndex(path), before) << (created ? "created" : "opened");
        // The object goes on with the new file, held as before.
        EXPECT_EQ(file.ReadString("Logs", "Basename", ""), created ? "Second" : "First");
        if (created)
            EXPECT_THROW((TDataFile{path, CodePage(1252)}), EFOpenError);
        else
            EXPECT_NO_THROW((TDataFile{path, CodePage(1252)}));
    }
}

TEST_F(WinFiles, ASaveLeavesNoTemporaryFileBehind) {
    const std::string path = File("Quendrix.ini");
    {
        TDataFile file(path, CodePage(1252));
        file.WriteString("Logs", "Basename", "One");
        file.WriteString("Logs", "Basename", "Two");
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Quendrix.ini"});
    TDataFile again(path, CodePage(1252));
    EXPECT_EQ(again.ReadString("Logs", "Basename", ""), "Two");
}

// Puts itself in the state a save leaves it in when neither rename could
// put the new file in place and the old one could not be opened again: its
// own file let go of. (Only a race with another program gets there for real.)
class FileLetGo : public TDataFile {
public:
    using TDataFile::LetGoOfFile;
    using TDataFile::TDataFile;
};

std::vector<std::string> Keys(TDataFile& file) {
    std::vector<std::string> keys;
    file.EnumerateRecords([&](const TDataFile::Record& r) { keys.push_back(r.key); });
    return keys;
}

TEST_F(WinFiles, AFileLetGoByAFailedSaveIsHeldAgainBeforeTheNextReadOrSave) {
    const std::string path = File("Quendrix.ini");
    {
        TDataFile file(path, CodePage(1252));
        file.WriteInteger("Communications", "QXComPort", 3);
        file.WriteString("Logs", "Basename", "Lab");
        file.WriteString("Logs", "LogPath", "C:\\TagLogs");
    }
    FileLetGo file(path, CodePage(1252));
    file.LetGoOfFile();
    EXPECT_EQ(file.ReadString("Logs", "Basename", "Tag"), "Lab");
    file.LetGoOfFile();
    file.WriteInteger("Communications", "QXComPort", 4);
    EXPECT_EQ(Keys(file), (std::vector<std::string>{"Basename", "LogPath", "QXComPort"}));

    // While it cannot be opened again, nothing is saved in its place.
    file.LetGoOfFile();
    const std::string away = File("elsewhere.ini");
    ASSERT_TRUE(::MoveFileW(fs::path(path).wstring().c_str(), fs::path(away).wstring().c_str()));
    try {
        file.WriteString("Logs", "Basename", "New");
        ADD_FAILURE() << "saved while the file was not held";
    } catch (const EFWriteError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be opened again"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(::MoveFileW(fs::path(away).wstring().c_str(), fs::path(path).wstring().c_str()));
    file.WriteString("Logs", "Basename", "New");
    EXPECT_EQ(Keys(file), (std::vector<std::string>{"LogPath", "QXComPort", "Basename"}));
}

TEST_F(WinFiles, AListThatCannotBeReplacedKeepsItsOldContents) {
    const std::string path = File("tagmethods.txt");
    ASSERT_TRUE(WriteListFile(path, {{"1", "Old", false}}).ok);
    // Another program holds the file open without sharing it: the new file
    // cannot take its place, and the old one stays whole.
    const HANDLE held = ::CreateFileW(fs::path(path).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ListWriteResult result = WriteListFile(path, {{"1", "New", false}, {"2", "More", true}});
    ::CloseHandle(held);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(Contents(path), "1,Old,N\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WinFiles, NamesOutsideTheAnsiCodePageReachTheFileSystem) {
    // Greek and CJK letters fit no Western code page: a path squeezed
    // through one would lose them.
    const std::string name = "\xCE\xA9\xE6\xB8\xAC"; // U+03A9 U+6E2C
    const fs::path onDisk = folder_ / fs::path(std::u8string(name.begin(), name.end()));
    const auto folderText = folder_.u8string();
    const std::string utf8 = std::string(folderText.begin(), folderText.end()) + "/" + name;
    {
        TDataFile file(utf8 + ".ini", CodePage(1252));
        file.WriteInteger("Communications", "QXComPort", 3);
    }
    EXPECT_TRUE(fs::exists(fs::path(onDisk).concat(".ini")));
    ASSERT_TRUE(WriteListFile(utf8 + ".txt", {{"1", "A", false}}).ok);
    EXPECT_TRUE(fs::exists(fs::path(onDisk).concat(".txt")));
    EXPECT_EQ(ReadListFile(utf8 + ".txt").entries.size(), 1u);
}

TEST_F(WinFiles, TheProgramFolderHoldsThisExecutable) {
    const std::string folder = ProgramFolder();
    const fs::path here(std::u8string(folder.begin(), folder.end()));
    EXPECT_TRUE(here.is_absolute()) << folder;
    EXPECT_TRUE(fs::exists(here / "config_win_tests.exe")) << folder;
}

bool IsSymbolicLink(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A symbolic link at `link` holding `target` as given; false when this system
// made none (without the right to make links, or under Wine 8, which reports
// success and makes nothing).
bool MakeLink(const fs::path& link, const std::wstring& target) {
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (!::CreateSymbolicLinkW(link.wstring().c_str(), target.c_str(), kUnprivileged))
        ::CreateSymbolicLinkW(link.wstring().c_str(), target.c_str(), 0);
    return IsSymbolicLink(link);
}

TEST_F(WinFiles, SavesThroughALinkLandWhereItPoints) {
    // A per-machine install: the program folder holds links to the data
    // folder, which is where the files must be made and replaced.
    const fs::path program = folder_ / "program";
    const fs::path data = folder_ / "data";
    fs::create_directories(program);
    fs::create_directories(data);
    // Absolute to a file that does not exist yet; relative to one that does.
    if (!MakeLink(program / "Quendrix.ini", (data / "Quendrix.ini").wstring()))
        GTEST_SKIP() << "this system makes no symbolic links here";
    ASSERT_TRUE(WriteListFile((data / "tagmethods.txt").string(), {{"1", "Old", false}}).ok);
    ASSERT_TRUE(MakeLink(program / "tagmethods.txt", L"..\\data\\tagmethods.txt"));

    for (const char* value : {"First", "Second"}) {
        TDataFile file((program / "Quendrix.ini").string(), CodePage(1252));
        file.WriteString("Logs", "Basename", value);
    }
    EXPECT_TRUE(IsSymbolicLink(program / "Quendrix.ini"));
    EXPECT_EQ(TDataFile((data / "Quendrix.ini").string(), CodePage(1252))
                  .ReadString("Logs", "Basename", ""),
              "Second");

    ASSERT_TRUE(WriteListFile((program / "tagmethods.txt").string(), {{"2", "New", false}}).ok);
    EXPECT_TRUE(IsSymbolicLink(program / "tagmethods.txt"));
    const auto entries = ReadListFile((data / "tagmethods.txt").string()).entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "New");
    // Nothing was made beside the links.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(program))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Quendrix.ini", "tagmethods.txt"}));
}

} // namespace
} // namespace qx
