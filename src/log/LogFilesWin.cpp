// The CSV log's files on Windows. Rows are appended under LockFileEx, which
// holds across the PCs that share a log folder on a network drive; new files
// are made whole under a temporary name and renamed into place. Paths are
// resolved by the rule of quendrix/base/TrustedLinks.h.
#include "quendrix/base/WinHandle.h"
#include "quendrix/base/WinText.h"
#include "quendrix/base/WinTrustedPath.h"
#include "quendrix/log/LogFiles.h"

#include <algorithm>
#include <thread>
#include <vector>
#include <windows.h>

namespace qx::detail {

namespace {

using win::Handle;
using win::kShareAll;

// The lock is taken on one byte far beyond any log's end, not on the rows:
// Windows locks are mandatory, and a lock over the rows would make a reader
// (the tube history, a spreadsheet) fail while a row is being appended. Every
// writer of the log takes this byte, so rows still go in one at a time. The
// offset stays below 2^63 for servers that keep the lock as a POSIX one.
constexpr DWORD kLockOffsetHigh = 0x40000000;

std::string LastErrorText() {
    return WinErrorText(::GetLastError());
}

// Writes all of `data` at the file's end: an offset of all ones makes each
// WriteFile an append, which the file system does in one step locally.
bool AppendAll(HANDLE h, std::string_view data) {
    while (!data.empty()) {
        OVERLAPPED where{};
        where.Offset = 0xFFFFFFFF;
        where.OffsetHigh = 0xFFFFFFFF;
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 30));
        if (!::WriteFile(h, data.data(), chunk, &written, &where))
            return false;
        if (written == 0) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data.remove_prefix(written);
    }
    return true;
}

enum class Lock { Held, Unsupported, Busy };

Lock LockRows(HANDLE h, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        if (::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return Lock::Held;
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
            return Lock::Unsupported;
        if (std::chrono::steady_clock::now() >= deadline)
            return Lock::Busy;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

} // namespace

std::optional<std::string> CreateFolders(const std::string& folder) {
    const win::TrustedPlace place = win::TrustedPlace::OfFolder(folder, true);
    if (!place.Ok())
        return place.Reason();
    return std::nullopt;
}

// The header goes into a new file beside the log's, which is then renamed to
// the log's name. A rename without MOVEFILE_REPLACE_EXISTING fails when the
// name exists, so of several writers racing for a new day's file exactly one
// creates it, and nobody sees the file before its header is in it.
Creation CreateWithHeader(const std::string&, const std::string&, const std::string& path,
                          std::string_view header, std::string& reason) {
    // The folder stays held until the file has its name (WinTrustedPath.h).
    const win::TrustedPlace place = win::TrustedPlace::OfFile(path);
    if (!place.Ok()) {
        reason = place.Reason();
        return Creation::Failed;
    }
    std::wstring tmpPath;
    HANDLE tmp = INVALID_HANDLE_VALUE;
    for (int attempt = 0; tmp == INVALID_HANDLE_VALUE; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        tmpPath = place.Folder() + L"\\." + place.Name() + L"." +
                  std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(stamp) + L"-" +
                  std::to_wstring(attempt) + L".tmp";
        tmp = ::CreateFileW(tmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (tmp == INVALID_HANDLE_VALUE &&
            (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 10)) {
            reason = LastErrorText();
            return Creation::Failed;
        }
    }
    bool written = false;
    {
        Handle file(tmp);
        written = AppendAll(file.Get(), header);
        if (!written)
            reason = LastErrorText();
    }
    Creation result = Creation::Failed;
    if (written) {
        if (::MoveFileExW(tmpPath.c_str(), place.Path().c_str(), MOVEFILE_WRITE_THROUGH))
            return Creation::Created;
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            result = Creation::Existed;
        else
            reason = WinErrorText(error);
    }
    ::DeleteFileW(tmpPath.c_str());
    return result;
}

std::optional<std::string> AppendToExistingFile(const std::string& path, std::string_view line,
                                                std::chrono::milliseconds lockWait, bool& missing) {
    std::string reason;
    const HANDLE h = win::OpenTrustedFile(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, reason);
    if (h == INVALID_HANDLE_VALUE) {
        missing = ::GetLastError() == ERROR_FILE_NOT_FOUND;
        return reason;
    }
    Handle file(h);
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK)
        return WinErrorText(ERROR_INVALID_FUNCTION);

    const Lock lock = LockRows(file.Get(), lockWait);
    if (lock == Lock::Busy)
        return std::string(kFileLockedText);

    // The lock keeps other PCs' rows out while this one goes in (appends over
    // a network are not one step); without it (a server that has no locks) a
    // single append is the best there is.
    LARGE_INTEGER end{};
    const bool sized = ::GetFileSizeEx(file.Get(), &end) != 0;
    if (!AppendAll(file.Get(), line)) {
        const DWORD error = ::GetLastError();
        // A row cut short (disk full) is taken back, so that the file holds
        // no torn line; only under the lock, where no other row follows.
        if (sized && lock == Lock::Held) {
            FILE_END_OF_FILE_INFO size{};
            size.EndOfFile = end;
            ::SetFileInformationByHandle(file.Get(), FileEndOfFileInfo, &size, sizeof size);
        }
        return WinErrorText(error);
    }
    return std::nullopt;
}

StreamOutcome StreamRegularFile(const std::string& path, std::vector<char>& buffer,
                                const std::function<bool(std::string_view)>& chunk) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open at all.
    std::string reason;
    Handle file(win::OpenTrustedFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, reason));
    if (!file.Valid() || ::GetFileType(file.Get()) != FILE_TYPE_DISK)
        return StreamOutcome::NotOpened;

    if (buffer.size() < kStreamBlockBytes)
        buffer.resize(kStreamBlockBytes);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                        nullptr))
            return StreamOutcome::Failed;
        if (got == 0)
            return StreamOutcome::Done;
        if (!chunk(std::string_view(buffer.data(), got)))
            return StreamOutcome::Stopped;
    }
}

// Windows opens a file by its path alone here: the folder is walked for each.
struct FolderFiles::Held {};

FolderFiles::FolderFiles(const std::string&) {}

FolderFiles::~FolderFiles() = default;

StreamOutcome FolderFiles::Stream(const std::string&, const std::string& path,
                                  std::vector<char>& buffer,
                                  const std::function<bool(std::string_view)>& chunk) const {
    return StreamRegularFile(path, buffer, chunk);
}

} // namespace qx::detail
