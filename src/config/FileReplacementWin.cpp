// The settings and list files on Windows. How the settings file is held is
// the share mode it is opened with: shared for reading and writing, or (a file
// this program created) with no sharing at all. Every handle shares deletion,
// so that a save can put a new file in the old one's place while other
// programs hold the old one open. Paths are resolved by the rule of
// quendrix/base/TrustedLinks.h.
#include "FileReplacement.h"
#include "quendrix/base/WinHandle.h"
#include "quendrix/base/WinText.h"
#include "quendrix/base/WinTrustedPath.h"
#include "quendrix/config/DataFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <vector>
#include <windows.h>

namespace qx::detail {

namespace {

HANDLE H(NativeFile file) {
    return reinterpret_cast<HANDLE>(file);
}

NativeFile N(HANDLE h) {
    return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<NativeFile>(h);
}

class WinErrorCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }
    std::string message(int error) const override {
        return WinErrorText(static_cast<unsigned long>(error));
    }
};

std::error_code WinError(DWORD error) {
    static const WinErrorCategory category;
    return {static_cast<int>(error), category};
}

DWORD ShareOf(FileHold hold) {
    return hold == FileHold::Exclusive ? FILE_SHARE_DELETE
           : hold == FileHold::Shared  ? win::kShareAll
                                       : FILE_SHARE_DELETE;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// "\\?\C:\folder\name" or "\\?\UNC\server\share\name": the form the
// handle-based rename takes, with no limit on the length.
std::wstring VerbatimPath(const std::wstring& path) {
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    if (full.rfind(L"\\\\?\\", 0) == 0)
        return full;
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Renames the open file over `target` in one step that leaves other
// programs' handles of the old file working (the old file goes when the last
// of them closes). Needs Windows 10 1809 and NTFS; false where that is not
// there.
bool ReplaceByHandle(HANDLE file, const std::wstring& target) {
    const std::wstring name = VerbatimPath(target);
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes +
                                  sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    std::memcpy(buffer.data(), &flags, sizeof flags); // the Flags member of newer headers
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, name.c_str(), nameBytes + sizeof(wchar_t));
    // FileRenameInfoEx, which the headers show only to newer targets.
    constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    return ::SetFileInformationByHandle(file, kRenameInfoEx, info,
                                        static_cast<DWORD>(buffer.size())) != 0;
}

} // namespace

std::error_code LastSystemError() {
    return WinError(::GetLastError());
}

FileReplacement::FileReplacement(const std::string& targetPath, FileHold hold) : hold_(hold) {
    // The target's folder stays held until the new file is in place: see
    // WinTrustedPath.h.
    win::TrustedPlace place = win::TrustedPlace::OfFile(targetPath);
    if (!place.Ok())
        throw ReplacementError(place.Refused() ? ReplacementStep::Refused : ReplacementStep::Create,
                               WinError(place.Error()), place.Reason());
    targetPath_ = WideToUtf8(place.Path());
    folder_ = N(place.ReleaseFolder());
    // Several objects (or processes) may replace files in the same folder at
    // once, hence the process id and a random part, and CREATE_NEW to be sure.
    std::random_device random;
    std::string stem = ReplacementStem(WideToUtf8(place.Folder()), WideToUtf8(place.Name()),
                                       ::GetCurrentProcessId());
    std::replace(stem.begin(), stem.end(), '/', '\\');
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = stem + "-" + std::to_string(random());
        file_ =
            N(::CreateFileW(Utf8ToWide(tempPath_).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                            ShareOf(hold_), nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_ != kNoFile || ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file_ == kNoFile)
        throw ReplacementError(ReplacementStep::Create, LastSystemError());
}

FileReplacement::~FileReplacement() {
    if (file_ != kNoFile)
        ::CloseHandle(H(file_));
    if (!committed_ && !tempPath_.empty())
        ::DeleteFileW(Utf8ToWide(tempPath_).c_str());
    if (folder_ != kNoFile)
        ::CloseHandle(H(folder_));
}

void FileReplacement::Write(std::span<const std::uint8_t> bytes) {
    if (!WriteAllAt(file_, bytes, FileSize(file_)))
        throw ReplacementError(ReplacementStep::Write, LastSystemError());
}

void FileReplacement::Commit(bool flushToDisk, NativeFile* heldTarget) {
    if (flushToDisk && !::FlushFileBuffers(H(file_)))
        throw ReplacementError(ReplacementStep::Commit, LastSystemError());
    const std::wstring target = Utf8ToWide(targetPath_);
    if (ReplaceByHandle(H(file_), target)) {
        committed_ = true;
        return;
    }
    // Without that, a file some handle holds open cannot be replaced: this
    // program's own handle steps aside for the rename. Only other programs'
    // handles can still be in the way.
    const bool heldHere = heldTarget != nullptr && *heldTarget != kNoFile;
    if (heldHere) {
        CloseFile(*heldTarget);
        *heldTarget = kNoFile;
    }
    if (::MoveFileExW(Utf8ToWide(tempPath_).c_str(), target.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        committed_ = true;
        return;
    }
    const DWORD error = ::GetLastError();
    if (heldHere) {
        try {
            *heldTarget = OpenExistingFile(targetPath_, targetPath_, hold_);
        } catch (const EDataFileError&) {
            *heldTarget = kNoFile;
        }
        if (*heldTarget == kNoFile)
            throw ReplacementError(ReplacementStep::Commit, WinError(error));
    }
    const bool inUse = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    throw ReplacementError(inUse ? ReplacementStep::Displace : ReplacementStep::Commit,
                           WinError(error));
}

NativeFile FileReplacement::Release() {
    const NativeFile file = file_;
    file_ = kNoFile;
    return file;
}

namespace {

// Moves bytes at `offset` in chunks a DWORD can count, with `transfer`
// (ReadFile or WriteFile); -1 on an error, less than asked at the end of the
// file when reading.
template <typename Byte, typename Transfer>
std::int64_t TransferAt(NativeFile file, std::span<Byte> bytes, std::int64_t offset,
                        Transfer transfer) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        const auto where = static_cast<std::uint64_t>(offset) + done;
        at.Offset = static_cast<DWORD>(where);
        at.OffsetHigh = static_cast<DWORD>(where >> 32);
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD moved = 0;
        if (!transfer(H(file), bytes.data() + done, chunk, &moved, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (moved == 0)
            break;
        done += moved;
    }
    return static_cast<std::int64_t>(done);
}

} // namespace

bool WriteAllAt(NativeFile file, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    const std::int64_t written = TransferAt(file, bytes, offset, ::WriteFile);
    if (written < 0)
        return false;
    if (written < static_cast<std::int64_t>(bytes.size())) {
        ::SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

std::int64_t ReadAllAt(NativeFile file, std::span<std::uint8_t> bytes, std::int64_t offset) {
    return TransferAt(file, bytes, offset, ::ReadFile);
}

bool SetSizeAndFlush(NativeFile file, std::int64_t size, bool flushToDisk) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    return ::SetFileInformationByHandle(H(file), FileEndOfFileInfo, &end, sizeof end) &&
           (!flushToDisk || ::FlushFileBuffers(H(file)));
}

NativeFile OpenExistingFile(const std::string& path, const std::string& fullPath, FileHold hold) {
    std::string reason;
    const HANDLE h = win::OpenTrustedFile(path, GENERIC_READ | GENERIC_WRITE, ShareOf(hold),
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, reason);
    if (h == INVALID_HANDLE_VALUE) {
        if (IsMissing(::GetLastError()))
            return kNoFile;
        throw EFOpenError(fullPath, reason);
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        throw EFOpenError(fullPath, kNotRegularFileText);
    }
    return N(h);
}

NativeFile CreateNewFile(const std::string& path, const std::string& fullPath) {
    // Through a link that leads nowhere yet, the file is made where it points.
    std::string reason;
    const HANDLE h =
        win::OpenTrustedFile(path, GENERIC_READ | GENERIC_WRITE, ShareOf(FileHold::Exclusive),
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, reason);
    if (h == INVALID_HANDLE_VALUE) {
        if (::GetLastError() == ERROR_FILE_EXISTS)
            return kNoFile;
        throw EFCreateError(fullPath, reason);
    }
    return N(h);
}

void CloseFile(NativeFile file) {
    if (file != kNoFile)
        ::CloseHandle(H(file));
}

std::int64_t FileSize(NativeFile file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(H(file), &size) ? size.QuadPart : 0;
}

bool IsFileAt(NativeFile file, const std::string& path) {
    const win::TrustedPlace place = win::TrustedPlace::OfFile(path);
    if (!place.Ok())
        return !place.Refused(); // a link that may not be followed is not the file
    // Asking only for attributes conflicts with nobody's share mode.
    const win::Handle there(::CreateFileW(place.Path().c_str(), FILE_READ_ATTRIBUTES,
                                          win::kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!there.Valid())
        return true;
    BY_HANDLE_FILE_INFORMATION onDisk{};
    BY_HANDLE_FILE_INFORMATION held{};
    if (!::GetFileInformationByHandle(there.Get(), &onDisk) ||
        !::GetFileInformationByHandle(H(file), &held))
        return true;
    // A volume serial of 0 is taken as unknown: Wine reports it for a handle
    // whose file was renamed since it was opened.
    const bool sameVolume = onDisk.dwVolumeSerialNumber == held.dwVolumeSerialNumber ||
                            onDisk.dwVolumeSerialNumber == 0 || held.dwVolumeSerialNumber == 0;
    return sameVolume && onDisk.nFileIndexHigh == held.nFileIndexHigh &&
           onDisk.nFileIndexLow == held.nFileIndexLow;
}

NativeFile OpenForReading(const std::string& path, bool& missing, std::string& error) {
    missing = false;
    const HANDLE h = win::OpenTrustedFile(path, GENERIC_READ, win::kShareAll, OPEN_EXISTING,
                                          FILE_FLAG_SEQUENTIAL_SCAN, error);
    if (h == INVALID_HANDLE_VALUE) {
        missing = IsMissing(::GetLastError());
        return kNoFile;
    }
    if (::GetFileType(h) == FILE_TYPE_DISK)
        return N(h);
    ::CloseHandle(h);
    error = kNotRegularFileText;
    return kNoFile;
}

std::ptrdiff_t ReadNext(NativeFile file, char* buffer, std::size_t size, std::string& error) {
    DWORD got = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(H(file), buffer, chunk, &got, nullptr)) {
        error = WinErrorText(::GetLastError());
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

} // namespace qx::detail
