// The per-machine data folder as the Windows Installer package sets it up:
// links from the program folder that never replace or remove a real file, and
// the Users' right to change the data, refused where a link would lead it
// elsewhere.
#include "quendrix/datafolder/DataFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <windows.h>
// After windows.h:
#include <aclapi.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

bool IsLink(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Whether Users hold, on `folder` itself, an allowing entry inherited by
// everything below with at least `mask`; how many such entries there are.
int UsersEntries(const fs::path& folder, DWORD mask) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return -1;
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof users;
    ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
    int count = 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        ::GetAce(dacl, i, &raw);
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        const BYTE inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            (ace->Header.AceFlags & inherit) == inherit && (ace->Mask & mask) == mask &&
            ::EqualSid(const_cast<DWORD*>(&ace->SidStart), users))
            ++count;
    }
    ::LocalFree(descriptor);
    return count;
}

class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("quendrix-datafolder-" + std::to_string(random()));
        program_ = root_ / "Program Files" / "Quendrix";
        data_ = root_ / "ProgramData" / "Quendrix";
        fs::create_directories(program_);
        fs::create_directories(data_ / "TagLogs");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Whether this system makes symbolic links here (as administrator on
    // Windows; Wine 8 reports success and makes none).
    bool SystemMakesLinks() {
        const fs::path probe = root_ / "probe";
        ::CreateSymbolicLinkW(probe.wstring().c_str(), (data_ / "TagLogs").wstring().c_str(),
                              SYMBOLIC_LINK_FLAG_DIRECTORY);
        const bool made = IsLink(probe);
        ::RemoveDirectoryW(probe.wstring().c_str());
        return made;
    }

    // Whether this system keeps an access list given to a folder (Windows on
    // NTFS; Wine 8 turns it into Unix permissions and hands back none).
    bool SystemKeepsRights() {
        const fs::path probe = root_ / "rights-probe";
        fs::create_directories(probe);
        BYTE users[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof users;
        ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
        EXPLICIT_ACCESSW access{};
        access.grfAccessPermissions = FILE_GENERIC_WRITE;
        access.grfAccessMode = GRANT_ACCESS;
        access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(users);
        PACL acl = nullptr;
        if (::SetEntriesInAclW(1, &access, nullptr, &acl) != ERROR_SUCCESS)
            return false;
        ::SetNamedSecurityInfoW(const_cast<wchar_t*>(probe.wstring().c_str()), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
        ::LocalFree(acl);
        return UsersEntries(probe, FILE_GENERIC_WRITE) == 1;
    }

    fs::path root_;
    fs::path program_;
    fs::path data_;
};

TEST_F(DataFolder, RealFilesAndFoldersOfTheDataNamesAreNeitherReplacedNorRemoved) {
    // What a program folder holds where no links could be made, or where an
    // administrator keeps the data beside the program.
    for (const DataFolderName& entry : DataFolderNames()) {
        if (entry.folder) {
            fs::create_directories(program_ / entry.name);
            Write(program_ / entry.name / "Tag_Read_20250101.csv", "row of " + entry.name);
        } else {
            Write(program_ / entry.name, "own " + entry.name);
        }
    }
    const DataFolderOutcome linked = LinkDataFolder(program_, data_);
    EXPECT_TRUE(linked.ok);
    const DataFolderOutcome unlinked = UnlinkDataFolder(program_);
    EXPECT_TRUE(unlinked.ok);
    for (const DataFolderName& entry : DataFolderNames()) {
        EXPECT_FALSE(IsLink(program_ / entry.name)) << entry.name;
        if (entry.folder)
            EXPECT_EQ(Contents(program_ / entry.name / "Tag_Read_20250101.csv"),
                      "row of " + entry.name);
        else
            EXPECT_EQ(Contents(program_ / entry.name), "own " + entry.name);
    }
}

TEST_F(DataFolder, LinksLeadIntoTheDataFolderAndGoWithoutIt) {
    if (!SystemMakesLinks())
        GTEST_SKIP() << "this system makes no symbolic links here";
    Write(data_ / "tagmethods.txt", "1,Method,N\r\n");
    Write(data_ / "TagLogs" / "Tag_Read_20250101.csv", "row");
    // An administrator's own status list stays a file.
    Write(program_ / "tagstatus.txt", "own");

    const DataFolderOutcome linked = LinkDataFolder(program_, data_);
    ASSERT_TRUE(linked.ok);
    for (const DataFolderName& entry : DataFolderNames())
        EXPECT_EQ(IsLink(program_ / entry.name), entry.name != "tagstatus.txt") << entry.name;
    EXPECT_EQ(Contents(program_ / "tagmethods.txt"), "1,Method,N\r\n");
    EXPECT_EQ(Contents(program_ / "TagLogs" / "Tag_Read_20250101.csv"), "row");
    // A link to a file not yet made (the settings before the first start)
    // creates it in the data folder.
    Write(program_ / "Quendrix.ini", "settings");
    EXPECT_EQ(Contents(data_ / "Quendrix.ini"), "settings");
    // A second install keeps the links it finds.
    EXPECT_TRUE(LinkDataFolder(program_, data_).ok);

    ASSERT_TRUE(UnlinkDataFolder(program_).ok);
    for (const DataFolderName& entry : DataFolderNames())
        EXPECT_FALSE(IsLink(program_ / entry.name)) << entry.name;
    EXPECT_EQ(Contents(program_ / "tagstatus.txt"), "own");
    EXPECT_EQ(Contents(data_ / "Quendrix.ini"), "settings");
    EXPECT_EQ(Contents(data_ / "tagmethods.txt"), "1,Method,N\r\n");
    EXPECT_EQ(Contents(data_ / "TagLogs" / "Tag_Read_20250101.csv"), "row");
}

TEST_F(DataFolder, UsersMayChangeTheDataOnceGrantedAndTheGrantIsNotRepeated) {
    if (!SystemKeepsRights())
        GTEST_SKIP() << "this system keeps no access lists on folders";
    constexpr DWORD kModify =
        FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    ASSERT_EQ(UsersEntries(data_, kModify), 0);
    const DataFolderOutcome first = PrepareDataFolder(data_);
    ASSERT_TRUE(first.ok) << (first.lines.empty() ? "" : first.lines.back());
    EXPECT_EQ(UsersEntries(data_, kModify), 1);
    const DataFolderOutcome again = PrepareDataFolder(data_);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(UsersEntries(data_, kModify), 1);
    ASSERT_EQ(again.lines.size(), 1u);
    EXPECT_NE(again.lines[0].find("already"), std::string::npos) << again.lines[0];
}

TEST_F(DataFolder, ADataFolderThatIsMissingOrNotAFolderIsRefused) {
    EXPECT_FALSE(PrepareDataFolder(root_ / "nowhere").ok);
    Write(root_ / "file", "x");
    EXPECT_FALSE(PrepareDataFolder(root_ / "file").ok);
}

TEST_F(DataFolder, ALinkPlantedInTheDataFolderIsRefusedBeforeAnyRightIsGiven) {
    if (!SystemMakesLinks())
        GTEST_SKIP() << "this system makes no symbolic links here";
    // A link planted below the data folder, and the data folder itself a link.
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path planted = data_ / "TagLogs" / "planted";
    ASSERT_TRUE(::CreateSymbolicLinkW(planted.wstring().c_str(), elsewhere.wstring().c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY));
    const DataFolderOutcome below = PrepareDataFolder(data_);
    EXPECT_FALSE(below.ok);
    ASSERT_FALSE(below.lines.empty());
    EXPECT_NE(below.lines.back().find("planted"), std::string::npos) << below.lines.back();

    const fs::path linked = root_ / "linked";
    ASSERT_TRUE(::CreateSymbolicLinkW(linked.wstring().c_str(), elsewhere.wstring().c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY));
    EXPECT_FALSE(PrepareDataFolder(linked).ok);

    constexpr DWORD kWrite = FILE_GENERIC_WRITE;
    EXPECT_EQ(UsersEntries(data_, kWrite), 0);
    EXPECT_EQ(UsersEntries(elsewhere, kWrite), 0);
}

} // namespace
} // namespace qx
