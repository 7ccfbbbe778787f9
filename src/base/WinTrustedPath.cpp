#include "quendrix/base/WinTrustedPath.h"

#include "quendrix/base/TrustedLinks.h"
#include "quendrix/base/WinHandle.h"
#include "quendrix/base/WinText.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <lm.h>
#include <sddl.h>
#include <winioctl.h>

namespace qx::win {

namespace {

// As many links as one path may lead through.
constexpr int kMaxLinks = 40;
// How often a walk starts again when a name changed under it.
constexpr int kAttempts = 3;
// NT SERVICE\TrustedInstaller, which owns the system's own links.
constexpr const wchar_t* kTrustedInstaller =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    return full;
}

// Where the root of an absolute path ends: after "C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\" or "\\?\Volume{...}\"; 0 for none.
std::size_t RootLength(const std::wstring& path) {
    const auto after = [&](std::size_t from) {
        const std::size_t slash = path.find(L'\\', from);
        return slash == std::wstring::npos ? path.size() : slash + 1;
    };
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return after(after(8));
    if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0)
        return after(4);
    if (path.rfind(L"\\\\", 0) == 0)
        return after(after(2));
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return 3;
    return 0;
}

std::vector<std::wstring> Components(const std::wstring& rest) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos)
            end = rest.size();
        if (end > start && rest.compare(start, end - start, L".") != 0)
            parts.emplace_back(rest, start, end - start);
        start = end + 1;
    }
    return parts;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
    if (path.size() > 1 && path.back() == L'\\' && path.size() > RootLength(path))
        path.pop_back();
    return path;
}

bool SameSid(PSID a, const wchar_t* text) {
    PSID b = nullptr;
    if (!::ConvertStringSidToSidW(text, &b))
        return false;
    const bool same = ::EqualSid(a, b) != 0;
    ::LocalFree(b);
    return same;
}

bool IsThisUser(PSID sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::byte> buffer(size);
    const bool same = size > 0 &&
                      ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
                      ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
    ::CloseHandle(token);
    return same;
}

// A member of the Administrators group: what an administrator makes belongs
// to the account itself where the PC's policy makes the creator the owner.
bool IsAdministrator(PSID account) {
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    if (!::LookupAccountSidW(nullptr, account, name, &nameSize, domain, &domainSize, &use) ||
        use != SidTypeUser)
        return false;
    const std::wstring user = std::wstring(domain) + L"\\" + name;
    LOCALGROUP_USERS_INFO_0* groups = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    if (::NetUserGetLocalGroups(nullptr, user.c_str(), 0, LG_INCLUDE_INDIRECT,
                                reinterpret_cast<LPBYTE*>(&groups), MAX_PREFERRED_LENGTH, &read,
                                &total) != NERR_Success)
        return false;
    bool administrator = false;
    for (DWORD i = 0; i < read && !administrator; ++i) {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD sidSize = sizeof sid;
        wchar_t groupDomain[256] = {};
        DWORD groupDomainSize = 256;
        SID_NAME_USE groupUse{};
        administrator = ::LookupAccountNameW(nullptr, groups[i].lgrui0_name, sid, &sidSize,
                                             groupDomain, &groupDomainSize, &groupUse) &&
                        ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
    }
    ::NetApiBufferFree(groups);
    return administrator;
}

bool TrustedOwner(PSID owner) {
    return owner && ::IsValidSid(owner) &&
           (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
            ::IsWellKnownSid(owner, WinLocalSystemSid) || SameSid(owner, kTrustedInstaller) ||
            IsThisUser(owner) || IsAdministrator(owner));
}

// The reparse data of a symbolic link or junction: tag, data length,
// reserved, the offsets and lengths (in bytes) of the substitute and the
// print name, for a symbolic link its flags, then the names.
struct LinkHeader {
    DWORD tag;
    USHORT dataLength, reserved;
    USHORT substituteOffset, substituteLength, printOffset, printLength;
};

// Where the link open at `link` leads, and whether that is relative to the
// link's folder.
bool LinkTarget(HANDLE link, std::wstring& target, bool& relative) {
    std::vector<std::byte> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!::DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &size, nullptr))
        return false;
    LinkHeader header{};
    if (size < sizeof header)
        return false;
    std::memcpy(&header, data.data(), sizeof header);
    std::size_t names = sizeof header;
    ULONG flags = 0;
    if (header.tag == IO_REPARSE_TAG_SYMLINK) {
        if (size < names + sizeof flags)
            return false;
        std::memcpy(&flags, data.data() + names, sizeof flags);
        names += sizeof flags;
    } else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
        return false;
    }
    // The print name is the path as it was given ("C:\ProgramData\..." or
    // "..\x"); the substitute name is the NT form ("\??\C:\...").
    const bool printed = header.printLength != 0;
    const std::size_t offset = printed ? header.printOffset : header.substituteOffset;
    const std::size_t length = printed ? header.printLength : header.substituteLength;
    if (names + offset + length > size)
        return false;
    target.assign(length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data.data() + names + offset, length);
    if (target.rfind(L"\\??\\UNC\\", 0) == 0)
        target = L"\\\\" + target.substr(8);
    else if (target.rfind(L"\\??\\Volume{", 0) == 0)
        target = L"\\\\?\\" + target.substr(4);
    else if (target.rfind(L"\\??\\", 0) == 0)
        target.erase(0, 4);
    relative = header.tag == IO_REPARSE_TAG_SYMLINK && (flags & 1) != 0; // SYMLINK_FLAG_RELATIVE
    return !target.empty();
}

enum class Want { File, Folder, CreatedFolder };

bool SameText(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether the open file lies in the open folder; true when it cannot be told.
bool InFolder(HANDLE file, HANDLE folder) {
    const std::wstring filePath = FinalPath(file);
    const std::wstring folderPath = FinalPath(folder);
    if (filePath.empty() || folderPath.empty())
        return true;
    const std::size_t slash = filePath.find_last_of(L'\\');
    return slash != std::wstring::npos &&
           SameText(WithoutTrailingSeparator(filePath.substr(0, slash + 1)), folderPath);
}

} // namespace

std::wstring FinalPath(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED);
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n + 1);
    }
    return WithoutTrailingSeparator(path);
}

std::string OwnerName(PSID owner) {
    if (!owner)
        return "an unknown user";
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, owner, name, &nameSize, domain, &domainSize, &use))
        return WideToUtf8(domainSize > 0 ? std::wstring(domain) + L"\\" + name : name);
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(owner, &text))
        return "an unknown user";
    std::string sid = WideToUtf8(text);
    ::LocalFree(text);
    return sid;
}

class TrustedWalk {
public:
    explicit TrustedWalk(const TrustedPlace::LevelHook& betweenLevels)
        : betweenLevels_(betweenLevels) {}

    TrustedPlace Run(const std::string& path, Want want) {
        std::wstring full = FullPath(Utf8ToWide(path));
        int links = 0;
        for (int attempt = 1;;) {
            std::wstring next;
            TrustedPlace place = Once(full, want, next);
            if (next.empty())
                return place;
            if (++links > kMaxLinks)
                return Failed(ERROR_CANT_RESOLVE_FILENAME);
            // The same path again: a name changed between the look and the
            // hold.
            if (next == full && ++attempt > kAttempts)
                return Failed(ERROR_CANT_RESOLVE_FILENAME);
            full = std::move(next);
        }
    }

private:
    // Walks `full` from its root. Sets `next` to the path to walk instead
    // when a link was followed.
    TrustedPlace Once(const std::wstring& full, Want want, std::wstring& next) {
        const std::size_t rootLength = RootLength(full);
        if (rootLength == 0)
            return Failed(ERROR_INVALID_NAME);
        std::wstring current = full.substr(0, rootLength);
        const std::vector<std::wstring> parts = Components(full.substr(rootLength));
        int creations = 0;
        // Every folder walked through so far, held open sharing no deletion
        // until the walk ends: none of them can be renamed and replaced by a
        // junction between its look and the next one.
        std::deque<Handle> levels;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::wstring& name = parts[i];
            const bool last = i + 1 == parts.size();
            const std::wstring candidate = current + name;
            // Never through a link: the link itself, and its owner. A folder
            // is held with the right to pass through it: a handle for its
            // attributes alone would deny no other program anything. One
            // that this user may not pass, or that another program holds for
            // deleting, is only looked at; the file at the end is not held.
            const bool held = !(last && want == Want::File);
            const auto look = [&](DWORD access) {
                const auto open = [&](DWORD rights, DWORD share) {
                    return ::CreateFileW(candidate.c_str(), rights, share, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr);
                };
                if (!held)
                    return open(access, kShareAll);
                HANDLE h = open(access | FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE);
                if (h == INVALID_HANDLE_VALUE && (::GetLastError() == ERROR_SHARING_VIOLATION ||
                                                  ::GetLastError() == ERROR_ACCESS_DENIED))
                    h = open(access, kShareAll);
                return h;
            };
            HANDLE opened = look(FILE_READ_ATTRIBUTES | READ_CONTROL);
            if (opened == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
                opened = look(FILE_READ_ATTRIBUTES);
            Handle entry(opened);
            if (!entry.Valid()) {
                const DWORD error = ::GetLastError();
                if (!IsMissing(error))
                    return Failed(error);
                if (last && want == Want::File)
                    return Found(current, name, next);
                if (want != Want::CreatedFolder || ++creations > kMaxLinks)
                    return Failed(error);
                if (!::CreateDirectoryW(candidate.c_str(), nullptr) &&
                    ::GetLastError() != ERROR_ALREADY_EXISTS)
                    return Failed(::GetLastError());
                --i; // look at what is there now
                continue;
            }
            FILE_ATTRIBUTE_TAG_INFO info{};
            if (!::GetFileInformationByHandleEx(entry.Get(), FileAttributeTagInfo, &info,
                                                sizeof info))
                return Failed(::GetLastError());
            const bool link = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                              (info.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
                               info.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
            if (link) {
                const char* kind =
                    info.ReparseTag == IO_REPARSE_TAG_SYMLINK ? "symbolic link" : "junction";
                PSID owner = nullptr;
                PSECURITY_DESCRIPTOR security = nullptr;
                const bool known = ::GetSecurityInfo(entry.Get(), SE_FILE_OBJECT,
                                                     OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                                     nullptr, nullptr, &security) == ERROR_SUCCESS;
                const bool trusted = known && TrustedOwner(owner);
                const std::string ownerName = known ? OwnerName(owner) : "an unknown user";
                if (security)
                    ::LocalFree(security);
                if (!trusted)
                    return Refused(kind, candidate, ownerName);
                std::wstring target;
                bool relative = false;
                if (!LinkTarget(entry.Get(), target, relative))
                    return Failed(ERROR_CANT_RESOLVE_FILENAME);
                next = relative ? current + target : target;
                for (std::size_t j = i + 1; j < parts.size(); ++j)
                    next += L"\\" + parts[j];
                next = FullPath(next);
                return Failed(0);
            }
            if (last && want == Want::File)
                return Found(current, name, next);
            if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                return Failed(ERROR_DIRECTORY);
            levels.emplace_back(entry.Release());
            if (betweenLevels_)
                betweenLevels_(candidate);
            current = candidate + L"\\";
        }
        if (want == Want::File)
            return Failed(ERROR_DIRECTORY);
        return Found(current, {}, next);
    }

    // The folder is held open, sharing no deletion, so that it (and the
    // folders above it) keep their names while the caller works in it.
    TrustedPlace Found(const std::wstring& folder, const std::wstring& name, std::wstring& next) {
        TrustedPlace place;
        place.folder_ = WithoutTrailingSeparator(folder);
        place.name_ = name;
        const auto open = [&](DWORD access, DWORD share) {
            return ::CreateFileW(place.folder_.c_str(), access, share, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr);
        };
        HANDLE opened =
            open(FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
        // A folder this user may not list, or one that another program holds
        // for deleting: only looked at, not held.
        if (opened == INVALID_HANDLE_VALUE)
            opened = open(FILE_READ_ATTRIBUTES, kShareAll);
        Handle held(opened);
        if (!held.Valid())
            return Failed(::GetLastError());
        FILE_ATTRIBUTE_TAG_INFO info{};
        if (::GetFileInformationByHandleEx(held.Get(), FileAttributeTagInfo, &info, sizeof info) &&
            (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            (info.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
             info.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT)) {
            // Became a link since it was looked at: walk again.
            next = place.Path();
            return Failed(0);
        }
        place.handle_ = held.Release();
        return place;
    }
    const TrustedPlace::LevelHook& betweenLevels_;

    static TrustedPlace Failed(DWORD error) {
        TrustedPlace place;
        place.error_ = error;
        return place;
    }
    static TrustedPlace Refused(const char* kind, const std::wstring& link,
                                const std::string& owner) {
        TrustedPlace place;
        place.error_ = ERROR_ACCESS_DENIED;
        place.refusal_ = UntrustedLinkText(kind, WideToUtf8(link), owner, "the Administrators");
        return place;
    }
};

TrustedPlace TrustedPlace::OfFile(const std::string& path, const LevelHook& betweenLevels) {
    return TrustedWalk(betweenLevels).Run(path, Want::File);
}

TrustedPlace TrustedPlace::OfFolder(const std::string& path, bool create,
                                    const LevelHook& betweenLevels) {
    return TrustedWalk(betweenLevels).Run(path, create ? Want::CreatedFolder : Want::Folder);
}

TrustedPlace::TrustedPlace(TrustedPlace&& other) noexcept
    : folder_(std::move(other.folder_)), name_(std::move(other.name_)),
      handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), error_(other.error_),
      refusal_(std::move(other.refusal_)) {}

TrustedPlace& TrustedPlace::operator=(TrustedPlace&& other) noexcept {
    if (this != &other) {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        folder_ = std::move(other.folder_);
        name_ = std::move(other.name_);
        handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        error_ = other.error_;
        refusal_ = std::move(other.refusal_);
    }
    return *this;
}

TrustedPlace::~TrustedPlace() {
    if (handle_ != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle_);
}

std::string TrustedPlace::Reason() const {
    return refusal_.empty() ? WinErrorText(error_) : refusal_;
}

std::wstring TrustedPlace::Path() const {
    if (name_.empty())
        return folder_;
    return folder_.back() == L'\\' ? folder_ + name_ : folder_ + L"\\" + name_;
}

HANDLE TrustedPlace::ReleaseFolder() {
    return std::exchange(handle_, INVALID_HANDLE_VALUE);
}

HANDLE OpenTrustedFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags, std::string& reason) {
    for (int attempt = 1;; ++attempt) {
        const TrustedPlace place = TrustedPlace::OfFile(path);
        if (!place.Ok()) {
            reason = place.Reason();
            ::SetLastError(place.Error());
            return INVALID_HANDLE_VALUE;
        }
        Handle file(::CreateFileW(place.Path().c_str(), access, share, nullptr, disposition, flags,
                                  nullptr));
        if (!file.Valid()) {
            const DWORD error = ::GetLastError();
            reason = WinErrorText(error);
            ::SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        // A link put in the name's place since the walk looked would have
        // led out of the folder: walk again and judge it.
        if (InFolder(file.Get(), place.FolderHandle()))
            return file.Release();
        if (attempt == kAttempts) {
            reason = WinErrorText(ERROR_CANT_RESOLVE_FILENAME);
            ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
            return INVALID_HANDLE_VALUE;
        }
    }
}

} // namespace qx::win
