#include "quendrix/base/WinHandle.h"
#include "quendrix/base/WinText.h"
#include "quendrix/base/WinTrustedPath.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/datafolder/DataFolder.h"

#include <cstddef>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h:
#include <winternl.h>

namespace qx {

namespace {

namespace fs = std::filesystem;

// icacls' "M": read, write, run and delete.
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;

std::string Show(const fs::path& path) {
    return WideToUtf8(path.wstring());
}

std::string Failure(const std::string& what, const fs::path& path, DWORD error) {
    return what + " " + Show(path) + ": " + WinErrorText(error);
}

DWORD Attributes(const fs::path& path) {
    // Of a link itself, not of what it leads to.
    return ::GetFileAttributesW(path.wstring().c_str());
}

bool IsLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// As deep as the walk goes below the data folder.
constexpr int kMaxDepth = 64;

struct Sid {
    BYTE bytes[SECURITY_MAX_SID_SIZE] = {};
    PSID Get() { return bytes; }
};

Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
    Sid sid;
    DWORD size = sizeof sid.bytes;
    ::CreateWellKnownSid(type, nullptr, sid.bytes, &size);
    return sid;
}

// As LocalSystem the helper holds these: taking ownership, and opening for
// backup and restore whatever the entry's own rights say. Not held (a test
// run as an ordinary user), the walk does what that user may.
void EnablePrivileges() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    for (const wchar_t* name : {SE_TAKE_OWNERSHIP_NAME, SE_RESTORE_NAME, SE_BACKUP_NAME}) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
            ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    ::CloseHandle(token);
}

enum class Level { DataFolder, FolderBelow, FileBelow };

// The data folder's rights: SYSTEM and the Administrators all, inherited by
// everything made in it. The Users change everything below the data folder,
// but on the folder itself only read, pass and add: they cannot rename it
// away and put a folder of their own (or a link) in its place, nor change
// its rights. Below it, the same entries marked as inherited.
std::vector<BYTE> RightsList(Level level) {
    Sid system = WellKnown(WinLocalSystemSid);
    Sid administrators = WellKnown(WinBuiltinAdministratorsSid);
    Sid users = WellKnown(WinBuiltinUsersSid);
    constexpr BYTE kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const BYTE below = level == Level::FolderBelow ? kInherit | INHERITED_ACE : INHERITED_ACE;
    struct Entry {
        PSID sid;
        DWORD mask;
        BYTE flags;
    };
    std::vector<Entry> entries;
    if (level == Level::DataFolder) {
        entries = {{system.Get(), FILE_ALL_ACCESS, kInherit},
                   {administrators.Get(), FILE_ALL_ACCESS, kInherit},
                   {users.Get(), FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE, 0},
                   {users.Get(), kModify, kInherit | INHERIT_ONLY_ACE}};
    } else {
        entries = {{system.Get(), FILE_ALL_ACCESS, below},
                   {administrators.Get(), FILE_ALL_ACCESS, below},
                   {users.Get(), kModify, below}};
    }
    DWORD size = sizeof(ACL);
    for (const Entry& entry : entries)
        size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(entry.sid);
    std::vector<BYTE> list(size);
    auto* acl = reinterpret_cast<ACL*>(list.data());
    ::InitializeAcl(acl, size, ACL_REVISION);
    for (const Entry& entry : entries)
        ::AddAccessAllowedAceEx(acl, ACL_REVISION, entry.flags, entry.mask, entry.sid);
    return list;
}

// Sets the open entry's owner or list of rights as given, on that entry
// alone: unlike SetSecurityInfo, which then walks everything below by path.
DWORD SetSecurity(HANDLE h, SECURITY_INFORMATION what, PSID owner, std::vector<BYTE>* dacl,
                  SECURITY_DESCRIPTOR_CONTROL control) {
    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    if (owner)
        ::SetSecurityDescriptorOwner(&descriptor, owner, FALSE);
    if (dacl) {
        ::SetSecurityDescriptorDacl(&descriptor, TRUE, reinterpret_cast<ACL*>(dacl->data()), FALSE);
        ::SetSecurityDescriptorControl(&descriptor, control, control);
    }
    return ::SetKernelObjectSecurity(h, what, &descriptor) ? ERROR_SUCCESS : ::GetLastError();
}

// Whether the open entry belongs to the Administrators or SYSTEM; its owner's
// name for a message.
bool OwnedByAdministrators(HANDLE h, std::string& ownerName) {
    ownerName = "an unknown user";
    DWORD size = 0;
    ::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (size == 0 ||
        !::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, buffer.data(), size, &size) ||
        !::GetSecurityDescriptorOwner(buffer.data(), &owner, &defaulted) || owner == nullptr)
        return false;
    ownerName = win::OwnerName(owner);
    return ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
           ::IsWellKnownSid(owner, WinLocalSystemSid);
}

struct Listed {
    std::wstring name;
    bool folder;
};

// What the open folder holds, read through its handle.
DWORD List(HANDLE folder, std::vector<Listed>& entries) {
    std::vector<std::byte> buffer(64 * 1024);
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;;
         kind = FileIdBothDirectoryInfo) {
        if (!::GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                            static_cast<DWORD>(buffer.size()))) {
            const DWORD error = ::GetLastError();
            return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
        }
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back(
                    {std::move(name), (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

// Opens `name` in the open folder `parent`, relative to that handle (so
// whatever became of the path to it), never through a link, for its rights
// and, when a folder, its listing. A folder is held without sharing deletion,
// so that it keeps its place while what it holds is walked; a file shares
// everything, as the program's own open files may ask.
DWORD OpenRelative(HANDLE parent, const std::wstring& name, bool folder, HANDLE& opened) {
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK status{};
    const ACCESS_MASK access = READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES | SYNCHRONIZE |
                               (folder ? FILE_LIST_DIRECTORY | FILE_TRAVERSE : 0);
    const ULONG share = folder ? FILE_SHARE_READ | FILE_SHARE_WRITE : win::kShareAll;
    const ULONG options = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                          FILE_SYNCHRONOUS_IO_NONALERT |
                          (folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    opened = INVALID_HANDLE_VALUE;
    const NTSTATUS result = ::NtCreateFile(&opened, access, &attributes, &status, nullptr, 0, share,
                                           FILE_OPEN, options, nullptr, 0);
    if (result < 0) {
        opened = INVALID_HANDLE_VALUE;
        return ::RtlNtStatusToDosError(result);
    }
    return ERROR_SUCCESS;
}

class Walk {
public:
    Walk(const DataFolderWalkHooks& hooks, DataFolderOutcome& outcome)
        : hooks_(hooks), outcome_(outcome) {}

    // Everything below the open folder `folder` (shown as `shown`), which is
    // held open by the caller, as are the folders above it.
    void Below(HANDLE folder, const fs::path& shown, int depth) {
        if (depth > kMaxDepth)
            return Refuse("The data folder goes deeper than " + std::to_string(kMaxDepth) +
                          " folders at " + Show(shown) + "; nothing below it was changed.");
        std::vector<Listed> entries;
        if (const DWORD error = List(folder, entries); error != ERROR_SUCCESS)
            return Refuse(Failure("Cannot look through", shown, error));
        if (hooks_.betweenLevels)
            hooks_.betweenLevels(shown);
        for (const Listed& listed : entries) {
            const fs::path path = shown / listed.name;
            HANDLE raw = INVALID_HANDLE_VALUE;
            DWORD error = OpenRelative(folder, listed.name, listed.folder, raw);
            // A folder where a file was listed, or the other way round: what
            // is there now, judged as it is.
            // (NtCreateFile's "not a directory" and "is a directory".)
            if (error == ERROR_DIRECTORY || error == ERROR_ACCESS_DENIED)
                if (OpenRelative(folder, listed.name, !listed.folder, raw) == ERROR_SUCCESS)
                    error = ERROR_SUCCESS;
            if (error == ERROR_FILE_NOT_FOUND)
                continue; // gone since it was listed
            if (error != ERROR_SUCCESS) {
                Refuse(Failure("Cannot open", path, error));
                continue;
            }
            win::Handle entry(raw);
            if (hooks_.opened)
                hooks_.opened(win::FinalPath(entry.Get()), true);
            Entry(entry.Get(), path, depth);
        }
    }

private:
    void Entry(HANDLE entry, const fs::path& path, int depth) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(entry, &info))
            return Refuse(Failure("Cannot examine", path, ::GetLastError()));
        const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            std::string owner;
            if (OwnedByAdministrators(entry, owner)) {
                outcome_.lines.push_back("Kept the link " + Show(path) + " of " + owner +
                                         " as it is, without entering it");
                return;
            }
            return Refuse("The data folder holds a link or junction, " + Show(path) + ", that " +
                          owner + " made; it was neither entered nor changed. Remove it and " +
                          "install again.");
        }
        if (!folder && info.nNumberOfLinks > 1)
            return Refuse("The data folder holds a file with " +
                          std::to_string(info.nNumberOfLinks) + " names (hard links), " +
                          Show(path) + "; its rights were not changed. Remove it and install " +
                          "again.");
        std::vector<BYTE> rights = RightsList(folder ? Level::FolderBelow : Level::FileBelow);
        if (const DWORD error = SetSecurity(
                entry, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                &rights, SE_DACL_AUTO_INHERITED);
            error != ERROR_SUCCESS)
            return Refuse(Failure("Cannot change the rights of", path, error));
        if (folder)
            Below(entry, path, depth + 1);
    }

    void Refuse(std::string line) {
        outcome_.ok = false;
        outcome_.lines.push_back(std::move(line));
    }

    const DataFolderWalkHooks& hooks_;
    DataFolderOutcome& outcome_;
};

// The folder at `path` itself, never through a link, held open sharing no
// deletion: nobody can rename it and put a link in its place meanwhile. (A
// handle for attributes or rights alone would deny nothing: the system
// weighs sharing only for reading, writing, running and deleting.)
HANDLE OpenHeldFolder(const fs::path& path, DWORD access) {
    return ::CreateFileW(path.wstring().c_str(), access | FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Refuses a folder open at `h` that is a link, or not a folder.
bool IsPlainFolder(HANDLE h, const std::string& what, const fs::path& path,
                   DataFolderOutcome& outcome) {
    BY_HANDLE_FILE_INFORMATION info;
    std::string refusal;
    if (!::GetFileInformationByHandle(h, &info))
        refusal = Failure("Cannot examine the " + what, path, ::GetLastError());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refusal = "The " + what + " " + Show(path) + " is a link or junction; remove it and " +
                  "install again.";
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        refusal = "The " + what + " " + Show(path) + " is not a folder.";
    if (refusal.empty())
        return true;
    outcome.ok = false;
    outcome.lines.push_back(std::move(refusal));
    return false;
}

} // namespace

std::vector<DataFolderName> DataFolderNames() {
    std::vector<DataFolderName> names{{PreferenceValues::kSettingsFileName, false}};
    for (const ListDescription& list : kListDescriptions)
        names.push_back({std::string(list.fileName), false});
    names.push_back({PreferenceValues::kDefaultLogFolderName, true});
    return names;
}

DataFolderOutcome PrepareDataFolder(const fs::path& dataDir, const DataFolderWalkHooks& hooks) {
    DataFolderOutcome outcome;
    auto refuse = [&outcome](std::string line) {
        outcome.ok = false;
        outcome.lines.push_back(std::move(line));
        return outcome;
    };
    EnablePrivileges();
    win::Handle folder(OpenHeldFolder(dataDir, READ_CONTROL | WRITE_DAC | WRITE_OWNER |
                                                   FILE_READ_ATTRIBUTES | SYNCHRONIZE));
    if (!folder.Valid())
        return refuse(Failure("Cannot open the data folder", dataDir, ::GetLastError()));
    if (hooks.opened)
        hooks.opened(win::FinalPath(folder.Get()), false);
    if (!IsPlainFolder(folder.Get(), "data folder", dataDir, outcome))
        return outcome;

    // The owner first: until then a user who made the folder may change its
    // rights whatever they say.
    Sid administrators = WellKnown(WinBuiltinAdministratorsSid);
    if (const DWORD error =
            SetSecurity(folder.Get(), OWNER_SECURITY_INFORMATION, administrators.Get(), nullptr, 0);
        error != ERROR_SUCCESS)
        return refuse(Failure("Cannot make the Administrators the owner of", dataDir, error));
    outcome.lines.push_back("The Administrators own " + Show(dataDir));
    // Protected: what ProgramData passes down (the creator's full control
    // among it) no longer reaches the data.
    std::vector<BYTE> rights = RightsList(Level::DataFolder);
    if (const DWORD error = SetSecurity(
            folder.Get(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
            &rights, SE_DACL_PROTECTED);
        error != ERROR_SUCCESS)
        return refuse(Failure("Cannot change the rights of", dataDir, error));
    Walk(hooks, outcome).Below(folder.Get(), dataDir, 1);
    if (outcome.ok)
        outcome.lines.push_back("Users may now change everything in " + Show(dataDir));
    return outcome;
}

DataFolderOutcome LinkDataFolder(const fs::path& programDir, const fs::path& dataDir) {
    DataFolderOutcome outcome;
    const win::Handle held(OpenHeldFolder(programDir, FILE_READ_ATTRIBUTES));
    if (!held.Valid()) {
        outcome.ok = false;
        outcome.lines.push_back(
            Failure("Cannot open the program folder", programDir, ::GetLastError()));
        return outcome;
    }
    if (!IsPlainFolder(held.Get(), "program folder", programDir, outcome))
        return outcome;
    for (const DataFolderName& entry : DataFolderNames()) {
        const fs::path name = Utf8ToWide(entry.name);
        const fs::path link = programDir / name;
        const fs::path target = dataDir / name;
        if (Attributes(link) != INVALID_FILE_ATTRIBUTES) {
            outcome.lines.push_back("Kept " + Show(link) + " (there already)");
            continue;
        }
        const DWORD flags = entry.folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
        if (::CreateSymbolicLinkW(link.wstring().c_str(), target.wstring().c_str(), flags)) {
            outcome.lines.push_back("Linked " + Show(link) + " to " + Show(target));
        } else {
            outcome.ok = false;
            outcome.lines.push_back(Failure("Cannot make the link", link, ::GetLastError()));
        }
    }
    return outcome;
}

DataFolderOutcome UnlinkDataFolder(const fs::path& programDir) {
    DataFolderOutcome outcome;
    const win::Handle held(OpenHeldFolder(programDir, FILE_READ_ATTRIBUTES));
    if (!held.Valid()) {
        // Nothing to remove links from.
        outcome.lines.push_back(
            Failure("Cannot open the program folder", programDir, ::GetLastError()));
        return outcome;
    }
    if (!IsPlainFolder(held.Get(), "program folder", programDir, outcome))
        return outcome;
    for (const DataFolderName& entry : DataFolderNames()) {
        const fs::path path = programDir / fs::path(Utf8ToWide(entry.name));
        const DWORD attributes = Attributes(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        if (!IsLink(attributes)) {
            outcome.lines.push_back("Kept " + Show(path) + " (not a link)");
            continue;
        }
        // Both remove the link itself: a folder link (or junction) with
        // RemoveDirectory, a file link with DeleteFile.
        const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY)
                                 ? ::RemoveDirectoryW(path.wstring().c_str())
                                 : ::DeleteFileW(path.wstring().c_str());
        if (removed) {
            outcome.lines.push_back("Removed the link " + Show(path));
        } else {
            outcome.ok = false;
            outcome.lines.push_back(Failure("Cannot remove the link", path, ::GetLastError()));
        }
    }
    return outcome;
}

} // namespace qx
