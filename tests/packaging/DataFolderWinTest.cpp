// The per-machine data folder as the Windows Installer package sets it up:
// links from the program folder that never replace or remove a real file, and
// the data folder made the Administrators', with the Users' right to change
// it, by a walk that opens everything below the folder relative to its
// folder's handle and follows no link.
//
// What Wine (8.0) can and cannot show here: it opens entries relative to a
// folder handle, holds folders against renaming, lists folders through their
// handles, names open entries and makes hard links, so the walk's order, its
// opens and a swap in the middle of it are tested under Wine. It makes no
// junctions or symbolic links and keeps no owners or access lists on files
// (it reports success and keeps none), so the tests of links, owners and
// rights skip under Wine, saying so, and run on Windows; the acceptance list
// (docs/windows-acceptance.md) has the checks for a real PC.
#include "quendrix/datafolder/DataFolder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <winioctl.h>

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

std::string Lines(const DataFolderOutcome& outcome) {
    std::string text;
    for (const std::string& line : outcome.lines)
        text += line + "\n";
    return text;
}

// The path the system gives an entry (as the walk's record names what it
// opened), without the "\\?\" in front.
fs::path Shown(std::wstring path) {
    if (path.rfind(L"\\\\?\\", 0) == 0)
        path.erase(0, 4);
    return fs::path(path);
}

// The file or folder at `path` itself, a link not followed.
HANDLE OpenEntry(const fs::path& path, DWORD access) {
    return ::CreateFileW(
        path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// `path` as the system names it when open; as given when it cannot be opened.
fs::path Canonical(const fs::path& path) {
    HANDLE h = OpenEntry(path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    wchar_t name[2048] = {};
    const DWORD n = ::GetFinalPathNameByHandleW(h, name, 2048, FILE_NAME_NORMALIZED);
    ::CloseHandle(h);
    return n > 0 && n < 2048 ? Shown(name) : path;
}

// A junction at `link` (a new folder) to the folder `target`, as any user may
// make one; false where the system makes none (Wine 8).
bool MakeJunction(const fs::path& link, const fs::path& target) {
    if (!::CreateDirectoryW(link.wstring().c_str(), nullptr))
        return false;
    HANDLE h = ::CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    bool made = false;
    if (h != INVALID_HANDLE_VALUE) {
        const std::wstring print = target.wstring();
        const std::wstring substitute = L"\\??\\" + print;
        // Tag, data length, reserved; substitute name offset and length,
        // print name offset and length; the names, each ending in a zero.
        const auto bytes = [](const std::wstring& text) {
            return static_cast<WORD>(text.size() * sizeof(wchar_t));
        };
        const WORD names = bytes(substitute) + bytes(print) + 2 * sizeof(wchar_t);
        std::vector<BYTE> data(8 + 8 + names);
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        const WORD header[] = {static_cast<WORD>(8 + names),
                               0,
                               0,
                               bytes(substitute),
                               static_cast<WORD>(bytes(substitute) + sizeof(wchar_t)),
                               bytes(print)};
        std::memcpy(data.data(), &tag, 4);
        std::memcpy(data.data() + 4, header, sizeof header);
        std::memcpy(data.data() + 16, substitute.c_str(), bytes(substitute));
        std::memcpy(data.data() + 16 + bytes(substitute) + sizeof(wchar_t), print.c_str(),
                    bytes(print));
        DWORD returned = 0;
        made = ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(),
                                 static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
        ::CloseHandle(h);
    }
    made = made && IsLink(link);
    if (!made)
        ::RemoveDirectoryW(link.wstring().c_str());
    return made;
}

// Whether the entry itself (a link: not what it leads to) belongs to the
// Administrators or SYSTEM.
bool OwnedByAdministrators(const fs::path& path) {
    HANDLE h = OpenEntry(path, READ_CONTROL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool known = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                         nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS;
    ::CloseHandle(h);
    const bool administrators = known && owner != nullptr &&
                                (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                 ::IsWellKnownSid(owner, WinLocalSystemSid));
    ::LocalFree(descriptor);
    return administrators;
}

struct Security {
    bool administratorsOwn = false;
    // Whether Users may rename, remove or change the rights of the entry
    // itself.
    bool usersMayReplace = false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    int entries = 0;
    int inheritedEntries = 0;
};

Security ReadSecurity(const fs::path& path) {
    Security security;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return security;
    security.administratorsOwn = owner && ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &security.control, &revision);
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        ::GetAce(dacl, i, &raw);
        ++security.entries;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        if (ace->Header.AceFlags & INHERITED_ACE)
            ++security.inheritedEntries;
        BYTE users[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof users;
        ::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &size);
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            !(ace->Header.AceFlags & INHERIT_ONLY_ACE) &&
            (ace->Mask & (DELETE | WRITE_DAC | WRITE_OWNER)) &&
            ::EqualSid(const_cast<DWORD*>(&ace->SidStart), users))
            security.usersMayReplace = true;
    }
    ::LocalFree(descriptor);
    return security;
}

// Whether the test runs as an elevated administrator, who (like LocalSystem,
// as which the package runs the helper) may make the Administrators an
// owner.
bool Elevated() {
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
           ::CheckTokenMembership(nullptr, administrators, &member) && member;
}

constexpr const char* kNotElevated =
    "only an elevated administrator may make the Administrators the data folder's owner, which "
    "comes before the walk";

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

    // Where the system keeps owners (Windows), the helper's first step needs
    // an elevated administrator; Wine keeps none and lets it pass.
    bool MayTakeOwnership() { return !SystemKeepsRights() || Elevated(); }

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

// Where the system keeps owners and access lists (Windows on NTFS), the data
// folder ends up the Administrators' with a protected list, and everything
// below it with the inherited list only: a user who made the folder
// beforehand keeps no right to change its rights. Wine keeps no owners or
// access lists on files, so this is shown on Windows only, in an elevated
// prompt (and on a real PC by the acceptance list's check of a data folder
// that a user made beforehand).
TEST_F(DataFolder, TheDataFolderBecomesTheAdministratorsWithAProtectedListOfRights) {
    if (!SystemKeepsRights())
        GTEST_SKIP() << "this system keeps no access lists on folders (Wine: owners and rights "
                        "are not kept, so neither can be shown here)";
    if (!Elevated())
        GTEST_SKIP() << kNotElevated;
    Write(data_ / "TagLogs" / "Tag_Read_20250101.csv", "row");
    const DataFolderOutcome first = PrepareDataFolder(data_);
    ASSERT_TRUE(first.ok) << Lines(first);
    constexpr DWORD kModify =
        FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
    for (int run = 0; run < 2; ++run) {
        const Security top = ReadSecurity(data_);
        EXPECT_TRUE(top.administratorsOwn);
        EXPECT_TRUE(top.control & SE_DACL_PROTECTED);
        EXPECT_FALSE(top.usersMayReplace);
        EXPECT_EQ(UsersEntries(data_, kModify), 1);
        // Below: the inherited entries only, none of the data folder's parent.
        const Security log = ReadSecurity(data_ / "TagLogs" / "Tag_Read_20250101.csv");
        EXPECT_FALSE(log.control & SE_DACL_PROTECTED);
        EXPECT_EQ(log.entries, 3);
        EXPECT_EQ(log.inheritedEntries, 3);
        EXPECT_TRUE(log.usersMayReplace);
        // Run again (an upgrade): the same, not a second grant.
        ASSERT_TRUE(PrepareDataFolder(data_).ok);
    }
}

TEST_F(DataFolder, ADataFolderThatIsMissingOrNotAFolderIsRefused) {
    EXPECT_FALSE(PrepareDataFolder(root_ / "nowhere").ok);
    Write(root_ / "file", "x");
    EXPECT_FALSE(PrepareDataFolder(root_ / "file").ok);
}

// The walk opens the data folder by its path and every entry below it
// relative to its folder's open handle: a name on the way can be swapped for
// a junction after it was looked at, a held handle cannot. Checked through
// the walk's own record of its opens, and against the system's name for
// each open entry: every entry of the tree is opened, once, as a child of
// the folder opened before it.
TEST_F(DataFolder, TheWalkOpensOnlyTheTopByPathAndEverythingBelowRelativeToItsFolder) {
    if (!MayTakeOwnership())
        GTEST_SKIP() << kNotElevated;
    Write(data_ / "Quendrix.ini", "settings");
    Write(data_ / "TagLogs" / "Tag_Read_20250101.csv", "row");
    fs::create_directories(data_ / "TagLogs" / "2024" / "old");
    Write(data_ / "TagLogs" / "2024" / "old" / "Tag_Read_20240101.csv", "old row");
    std::vector<std::pair<fs::path, bool>> opens;
    DataFolderWalkHooks hooks;
    hooks.opened = [&](const std::wstring& path, bool relative) {
        opens.emplace_back(Shown(path), relative);
    };
    const DataFolderOutcome outcome = PrepareDataFolder(data_, hooks);
    EXPECT_TRUE(outcome.ok) << Lines(outcome);

    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0], std::make_pair(Canonical(data_), false));
    std::set<fs::path> seen{Canonical(data_)};
    for (std::size_t i = 1; i < opens.size(); ++i) {
        EXPECT_TRUE(opens[i].second) << "opened by path: " << opens[i].first;
        EXPECT_TRUE(seen.count(opens[i].first.parent_path())) << opens[i].first;
        EXPECT_TRUE(seen.insert(opens[i].first).second) << "opened twice: " << opens[i].first;
    }
    std::set<fs::path> tree{Canonical(data_)};
    for (const auto& entry : fs::recursive_directory_iterator(data_))
        tree.insert(Canonical(entry.path()));
    EXPECT_EQ(seen, tree);
}

// A folder that the walk has listed is swapped in the middle of the walk: the
// folder being walked is renamed away (refused: the walk holds it, sharing no
// deletion), and a subfolder not yet opened is moved out of the data folder
// and replaced by a junction to a folder elsewhere (where this system makes
// junctions; under Wine, which makes none, by a plain folder). The walk never
// opens anything outside the data folder: not the moved folder, not where
// the junction leads.
TEST_F(DataFolder, AFolderSwappedInTheMiddleOfTheWalkNeverLeadsItOutOfTheDataFolder) {
    if (!MayTakeOwnership())
        GTEST_SKIP() << kNotElevated;
    const fs::path logs = data_ / "TagLogs";
    fs::create_directories(logs / "sub");
    Write(logs / "sub" / "kept.csv", "row");
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    Write(elsewhere / "target.txt", "not the data's");
    const fs::path movedOut = root_ / "moved-out";

    bool swapped = false;
    bool junction = false;
    DWORD renameError = ERROR_SUCCESS;
    std::vector<fs::path> opened;
    DataFolderWalkHooks hooks;
    hooks.opened = [&](const std::wstring& path, bool) { opened.push_back(Shown(path)); };
    hooks.betweenLevels = [&](const fs::path& folder) {
        if (swapped || folder != logs)
            return;
        swapped = true;
        // The folder being walked: held, so it keeps its name.
        if (::MoveFileW(logs.wstring().c_str(), (root_ / "logs-moved").wstring().c_str()))
            renameError = ERROR_SUCCESS;
        else
            renameError = ::GetLastError();
        // Its subfolder, listed but not yet opened.
        ASSERT_TRUE(::MoveFileW((logs / "sub").wstring().c_str(), movedOut.wstring().c_str()));
        junction = MakeJunction(logs / "sub", elsewhere);
        if (!junction) {
            fs::create_directories(logs / "sub");
            Write(logs / "sub" / "swapped-in.csv", "row");
        }
    };
    const DataFolderOutcome outcome = PrepareDataFolder(data_, hooks);
    ASSERT_TRUE(swapped);

    EXPECT_NE(renameError, static_cast<DWORD>(ERROR_SUCCESS))
        << "the folder being walked was renamed away";
    EXPECT_TRUE(fs::exists(logs / "sub"));
    const fs::path inside = Canonical(data_);
    for (const fs::path& path : opened) {
        const bool within =
            std::mismatch(inside.begin(), inside.end(), path.begin(), path.end()).first ==
            inside.end();
        EXPECT_TRUE(within) << "opened outside the data folder: " << path;
    }
    const auto wasOpened = [&](const fs::path& path) {
        return std::find(opened.begin(), opened.end(), Canonical(path)) != opened.end();
    };
    EXPECT_FALSE(wasOpened(movedOut / "kept.csv"));
    EXPECT_FALSE(wasOpened(elsewhere / "target.txt"));
    if (junction) {
        // The junction itself is opened, never entered; the test's user made
        // it, so unless that is the Administrators the walk refuses it.
        EXPECT_TRUE(wasOpened(logs / "sub"));
        EXPECT_EQ(outcome.ok, OwnedByAdministrators(logs / "sub")) << Lines(outcome);
    } else {
        EXPECT_TRUE(wasOpened(logs / "sub" / "swapped-in.csv"));
        EXPECT_TRUE(outcome.ok) << Lines(outcome);
    }
}

// A file with a second name (a hard link, which a user may make to a file
// elsewhere on the drive) is refused and its rights left alone; the rest of
// the data folder is walked.
TEST_F(DataFolder, AHardLinkedFileIsRefusedAndTheRestIsWalked) {
    if (!MayTakeOwnership())
        GTEST_SKIP() << kNotElevated;
    const fs::path elsewhere = root_ / "elsewhere.txt";
    Write(elsewhere, "another user's");
    const fs::path linked = data_ / "TagLogs" / "Tag_Read_20250101.csv";
    if (!::CreateHardLinkW(linked.wstring().c_str(), elsewhere.wstring().c_str(), nullptr))
        GTEST_SKIP() << "this system makes no hard links here";
    Write(data_ / "tagmethods.txt", "1,Method,N\r\n");
    std::vector<fs::path> opened;
    DataFolderWalkHooks hooks;
    hooks.opened = [&](const std::wstring& path, bool) { opened.push_back(Shown(path)); };
    const DataFolderOutcome outcome = PrepareDataFolder(data_, hooks);
    EXPECT_FALSE(outcome.ok);
    const std::string lines = Lines(outcome);
    EXPECT_NE(lines.find("Tag_Read_20250101.csv"), std::string::npos) << lines;
    EXPECT_NE(lines.find("hard links"), std::string::npos) << lines;
    EXPECT_NE(std::find(opened.begin(), opened.end(), Canonical(data_ / "tagmethods.txt")),
              opened.end());
}

// A link planted below the data folder is never entered, and refused unless
// the Administrators or SYSTEM own it; a data folder or program folder that
// is itself a link is refused. Nothing a link leads to gets a right.
TEST_F(DataFolder, ALinkPlantedInTheDataFolderIsNeitherEnteredNorGivenRights) {
    if (!MayTakeOwnership())
        GTEST_SKIP() << kNotElevated;
    if (!SystemMakesLinks())
        GTEST_SKIP() << "this system makes no symbolic links here (Wine 8 reports them made "
                        "and makes none)";
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(elsewhere);
    Write(elsewhere / "target.txt", "not the data's");
    const fs::path planted = data_ / "TagLogs" / "planted";
    ASSERT_TRUE(::CreateSymbolicLinkW(planted.wstring().c_str(), elsewhere.wstring().c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY));
    std::vector<fs::path> opened;
    DataFolderWalkHooks hooks;
    hooks.opened = [&](const std::wstring& path, bool) { opened.push_back(Shown(path)); };
    const DataFolderOutcome below = PrepareDataFolder(data_, hooks);
    // The test's user made it: refused, unless that user's links belong to
    // the Administrators (an elevated administrator's do).
    EXPECT_EQ(below.ok, OwnedByAdministrators(planted)) << Lines(below);
    EXPECT_NE(Lines(below).find("planted"), std::string::npos) << Lines(below);
    EXPECT_EQ(std::find(opened.begin(), opened.end(), Canonical(elsewhere / "target.txt")),
              opened.end());
    EXPECT_EQ(UsersEntries(elsewhere, FILE_GENERIC_WRITE), 0);

    const fs::path linked = root_ / "linked";
    ASSERT_TRUE(::CreateSymbolicLinkW(linked.wstring().c_str(), elsewhere.wstring().c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY));
    EXPECT_FALSE(PrepareDataFolder(linked).ok);
    EXPECT_FALSE(LinkDataFolder(linked, data_).ok);
    EXPECT_EQ(UsersEntries(elsewhere, FILE_GENERIC_WRITE), 0);
    for (const DataFolderName& entry : DataFolderNames())
        EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere / entry.name))) << entry.name;
}

} // namespace
} // namespace qx
