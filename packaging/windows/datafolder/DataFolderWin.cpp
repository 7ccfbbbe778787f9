#include "quendrix/base/WinText.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/datafolder/DataFolder.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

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

// The first link (or junction, or other reparse point) in or below `dir`;
// an empty path when there is none. Never enters one.
fs::path FindLinkBelow(const fs::path& dir, DWORD& error) {
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW((dir / L"*").wstring().c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return {};
    }
    fs::path found;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            found = dir / name;
        else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            found = FindLinkBelow(dir / name, error);
    } while (found.empty() && error == ERROR_SUCCESS && ::FindNextFileW(find, &entry));
    if (found.empty() && error == ERROR_SUCCESS && ::GetLastError() != ERROR_NO_MORE_FILES)
        error = ::GetLastError();
    ::FindClose(find);
    return found;
}

// Whether `dacl` lets `sid` change everything in the folder and below it.
bool Grants(const ACL* dacl, PSID sid) {
    if (dacl == nullptr)
        return true; // no list at all: everyone may do everything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(const_cast<ACL*>(dacl), i, &raw))
            continue;
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        const BYTE flags = ace->Header.AceFlags;
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (ace->Mask & kModify) == kModify &&
            (flags & OBJECT_INHERIT_ACE) && (flags & CONTAINER_INHERIT_ACE) &&
            !(flags & INHERIT_ONLY_ACE) && ::EqualSid(const_cast<DWORD*>(&ace->SidStart), sid))
            return true;
    }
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

DataFolderOutcome PrepareDataFolder(const fs::path& dataDir) {
    DataFolderOutcome outcome;
    auto refuse = [&outcome](std::string line) {
        outcome.ok = false;
        outcome.lines.push_back(std::move(line));
        return outcome;
    };
    // Not shared for deletion: while it is open, nobody can rename the folder
    // and put a link in its place.
    HANDLE folder = ::CreateFileW(
        dataDir.wstring().c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return refuse(Failure("Cannot open the data folder", dataDir, ::GetLastError()));
    struct Closer {
        HANDLE handle;
        ~Closer() { ::CloseHandle(handle); }
    } closer{folder};

    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(folder, &info))
        return refuse(Failure("Cannot examine the data folder", dataDir, ::GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return refuse("The data folder " + Show(dataDir) +
                      " is a link or junction; remove it and install again.");
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse("The data folder " + Show(dataDir) + " is not a folder.");
    DWORD error = ERROR_SUCCESS;
    const fs::path link = FindLinkBelow(dataDir, error);
    if (error != ERROR_SUCCESS)
        return refuse(Failure("Cannot look through the data folder", dataDir, error));
    if (!link.empty())
        return refuse("The data folder holds a link or junction, " + Show(link) +
                      "; remove it and install again.");

    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    error = ::GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return refuse(Failure("Cannot read the rights of", dataDir, error));
    BYTE users[SECURITY_MAX_SID_SIZE];
    DWORD usersSize = sizeof users;
    if (!::CreateWellKnownSid(WinBuiltinUsersSid, nullptr, users, &usersSize)) {
        error = ::GetLastError();
        ::LocalFree(descriptor);
        return refuse(Failure("Cannot name the Users group for", dataDir, error));
    }
    if (Grants(dacl, users)) {
        ::LocalFree(descriptor);
        outcome.lines.push_back("Users may already change everything in " + Show(dataDir));
        return outcome;
    }
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = kModify;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(users);
    PACL changed = nullptr;
    error = ::SetEntriesInAclW(1, &access, dacl, &changed);
    ::LocalFree(descriptor);
    if (error != ERROR_SUCCESS)
        return refuse(Failure("Cannot add the Users' right to", dataDir, error));
    // Only the list of rights: the folder keeps inheriting from ProgramData,
    // and what is in it already inherits the new right too.
    error = ::SetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              changed, nullptr);
    ::LocalFree(changed);
    if (error != ERROR_SUCCESS)
        return refuse(Failure("Cannot change the rights of", dataDir, error));
    outcome.lines.push_back("Users may now change everything in " + Show(dataDir));
    return outcome;
}

DataFolderOutcome LinkDataFolder(const fs::path& programDir, const fs::path& dataDir) {
    DataFolderOutcome outcome;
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
