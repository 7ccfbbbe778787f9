// The CSV log's files on POSIX systems: an advisory flock() per row, and new
// files made whole under a hidden name and renamed (or linked) into place.
// Paths are resolved by the rule of quendrix/base/TrustedLinks.h for a path
// that others may have chosen (PathOrigin::SharedData), and the day's file is
// then opened, made and renamed relative to its folder, never through a link.
#include "quendrix/base/PosixTrustedPath.h"
#include "quendrix/log/LogFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qx::detail {

namespace {

// The system's text for an error number, in the system's encoding.
std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

// Closes the descriptor on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }
    // Hands the descriptor over to the caller.
    int Release() { return std::exchange(fd_, -1); }
    // Closes now and returns 0 or the error number; a network file system may
    // report a failed write only here.
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Writes all of `data`; returns 0 or the error number. A regular file takes it
// in one write unless the disk fills up.
int WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

enum class Lock { Held, Unsupported, Busy };

// Takes the exclusive advisory lock, waiting at most `wait`. A file system
// that has no locks still gets the row: a single append is the best it offers.
Lock LockFile(int fd, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return Lock::Held;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return Lock::Unsupported;
        if (std::chrono::steady_clock::now() >= deadline)
            return Lock::Busy;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

// How long a new file waits for its own lock where it cannot be linked into
// place: only a writer that opened it in the same instant holds it.
constexpr std::chrono::milliseconds kNewFileLockWait{2000};

// The header goes into a hidden file beside the log's, which then takes the
// real name. That fails when the name exists, so nobody can ever see (or
// append to) the file before its header is in place.
Creation LinkWithHeader(const std::string& osPath, std::string_view header, int& error,
                        std::string& reason) {
    const posix::TrustedPlace place =
        posix::TrustedPlace::OfFile(osPath, posix::PathOrigin::SharedData);
    if (!place.Ok()) {
        error = place.Error();
        reason = place.Reason();
        return Creation::Failed;
    }
    const int folder = place.Folder();
    const char* name = place.Name().c_str();
    std::string tmpName;
    int tmp = -1;
    for (int attempt = 0; tmp < 0; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        tmpName = "." + place.Name() + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(stamp) + "-" + std::to_string(attempt) + ".tmp";
        tmp = ::openat(folder, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (tmp < 0 && (errno != EEXIST || attempt >= 10)) {
            error = errno;
            return Creation::Failed;
        }
    }
    FileDescriptor tmpFd(tmp);
    error = WriteAll(tmpFd.Get(), header);
    if (error == 0)
        error = tmpFd.Close();
    if (error != 0) {
        ::unlinkat(folder, tmpName.c_str(), 0);
        return Creation::Failed;
    }

    // Renamed into place where the file system can refuse an existing name,
    // so that the new file never has a second name for another writer to
    // see (NotTheLogsOwn refuses a file with two); else linked, and the
    // hidden name removed at once.
    if (::renameat2(folder, tmpName.c_str(), folder, name, RENAME_NOREPLACE) == 0)
        return Creation::Created;
    if (errno == EEXIST) {
        ::unlinkat(folder, tmpName.c_str(), 0);
        return Creation::Existed;
    }
    Creation result = Creation::Created;
    if (::linkat(folder, tmpName.c_str(), folder, name, 0) != 0) {
        const int linkError = errno;
        if (linkError == EEXIST) {
            result = Creation::Existed;
        } else if (linkError == EPERM || linkError == EOPNOTSUPP || linkError == ENOSYS ||
                   linkError == EMLINK) {
            // A file system without hard links (FAT, some network shares):
            // create the file directly and lock it at once. Only here can a
            // writer that opens the new file in the instant before that lock
            // put its row first.
            const int fd =
                ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
            if (fd >= 0) {
                FileDescriptor direct(fd);
                LockFile(direct.Get(), kNewFileLockWait);
                error = WriteAll(direct.Get(), header);
                if (error == 0)
                    error = direct.Close();
                if (error != 0)
                    result = Creation::Failed;
            } else if (errno == EEXIST) {
                result = Creation::Existed;
            } else {
                error = errno;
                result = Creation::Failed;
            }
        } else {
            error = linkError;
            result = Creation::Failed;
        }
    }
    ::unlinkat(folder, tmpName.c_str(), 0);
    return result;
}

const char* KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "folder";
    case S_IFIFO:
        return "FIFO";
    case S_IFCHR:
        return "character device";
    case S_IFBLK:
        return "block device";
    case S_IFSOCK:
        return "socket";
    default:
        return "special file";
    }
}

// Whether `user` is in `group`, as its own group or as one it joined.
bool InGroup(uid_t user, gid_t group) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_gid == group)
        return true;
    std::vector<gid_t> groups(64);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0)
            return std::find(groups.begin(), groups.begin() + count, group) !=
                   groups.begin() + count;
        if (count <= static_cast<int>(groups.size()))
            return false;
        groups.resize(static_cast<std::size_t>(count));
    }
}

// Whether `user` may have made a file in `folder`: its owner, anyone where
// others may write, a member of its group where the group may write.
bool MayCreateIn(uid_t user, gid_t fileGroup, const struct stat& folder) {
    if (user == 0 || user == folder.st_uid || (folder.st_mode & S_IWOTH) != 0)
        return true;
    if ((folder.st_mode & S_IWGRP) == 0)
        return false;
    // The package's folders are set-group-ID: a member's file carries the
    // folder's group, and no account needs looking up.
    return fileGroup == folder.st_gid || InGroup(user, folder.st_gid);
}

// Why `file` in `folder` is not the log's own; nothing when it is: a regular
// file with no other name, of the user running the program or of one who may
// have made it in that folder (not one moved there from elsewhere).
std::optional<std::string> NotTheLogsOwn(const struct stat& file, const struct stat& folder) {
    if (S_ISLNK(file.st_mode))
        return std::string(kLogFileIsLinkText);
    if (!S_ISREG(file.st_mode))
        return LogFileNotRegularText(KindOf(file.st_mode));
    if (file.st_nlink > 1)
        return LogFileHardLinkedText(file.st_nlink);
    if (file.st_uid != ::geteuid() && !MayCreateIn(file.st_uid, file.st_gid, folder))
        return LogFileOwnerText(posix::UserName(file.st_uid));
    return std::nullopt;
}

// How often, and after how long a pause, a file with two names is looked at
// again: on a file system that cannot rename without replacing, a new day's
// file has a second, hidden name for an instant (LinkWithHeader).
constexpr int kSecondNameLooks = 3;
constexpr std::chrono::milliseconds kSecondNamePause{20};

bool MayBeNewFile(const struct stat& file) {
    return S_ISREG(file.st_mode) && file.st_nlink == 2;
}

enum class Verdict { Own, LookAgain, Refused };

// Whether `file` is the log's own; a file with a second name may be a new
// one on its way into place, and is looked at again after a pause. `reason`
// says why it was Refused.
Verdict Judge(const struct stat& file, const struct stat& folder, int look, std::string& reason) {
    auto refusal = NotTheLogsOwn(file, folder);
    if (!refusal)
        return Verdict::Own;
    if (MayBeNewFile(file) && look < kSecondNameLooks) {
        std::this_thread::sleep_for(kSecondNamePause);
        return Verdict::LookAgain;
    }
    reason = std::move(*refusal);
    return Verdict::Refused;
}

// Opens the existing day's file at `path` for appending, when it is the log's
// own. Its kind is looked at before the open, so that no FIFO or device is
// ever opened, and again on the opened file, as a name may change in between;
// the open does not wait either way (O_NONBLOCK).
int OpenOwnLogFile(const std::string& path, std::string& reason, bool& missing) {
    for (int look = 1;; ++look) {
        const posix::TrustedPlace place =
            posix::TrustedPlace::OfFile(path, posix::PathOrigin::SharedData);
        if (!place.Ok()) {
            missing = place.Error() == ENOENT;
            reason = place.Reason();
            return -1;
        }
        struct stat folder {};
        struct stat seen {};
        if (::fstat(place.Folder(), &folder) != 0 ||
            ::fstatat(place.Folder(), place.Name().c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            missing = errno == ENOENT;
            reason = SystemReason(errno);
            return -1;
        }
        if (const Verdict verdict = Judge(seen, folder, look, reason); verdict != Verdict::Own) {
            if (verdict == Verdict::LookAgain)
                continue;
            return -1;
        }
        const int fd =
            ::openat(place.Folder(), place.Name().c_str(),
                     O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            missing = errno == ENOENT;
            reason = errno == ELOOP ? std::string(kLogFileIsLinkText) : SystemReason(errno);
            return -1;
        }
        FileDescriptor file(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 ||
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
            reason = SystemReason(errno);
            return -1;
        }
        if (const Verdict verdict = Judge(opened, folder, look, reason); verdict != Verdict::Own) {
            if (verdict == Verdict::LookAgain)
                continue;
            return -1;
        }
        return file.Release();
    }
}

} // namespace

std::optional<std::string> CreateFolders(const std::string& folder) {
    const posix::TrustedPlace place =
        posix::TrustedPlace::OfFolder(folder, true, posix::PathOrigin::SharedData);
    if (!place.Ok())
        return place.Reason();
    return std::nullopt;
}

Creation CreateWithHeader(const std::string&, const std::string&, const std::string& osPath,
                          std::string_view header, std::string& reason) {
    int error = 0;
    const Creation result = LinkWithHeader(osPath, header, error, reason);
    if (result == Creation::Failed && reason.empty())
        reason = SystemReason(error);
    return result;
}

std::optional<std::string> AppendToExistingFile(const std::string& path, std::string_view line,
                                                std::chrono::milliseconds lockWait, bool& missing) {
    std::string reason;
    const int fd = OpenOwnLogFile(path, reason, missing);
    if (fd < 0)
        return reason;
    FileDescriptor file(fd);

    const Lock lock = LockFile(file.Get(), lockWait);
    if (lock == Lock::Busy)
        return std::string(kFileLockedText);

    struct stat before {};
    const bool sized = ::fstat(file.Get(), &before) == 0;
    if (const int error = WriteAll(file.Get(), line); error != 0) {
        // A row cut short (disk full) is taken back, so that the file holds
        // no torn line. Only under the lock: without it another writer's row
        // may already follow.
        if (sized && lock == Lock::Held) {
            const bool undone = ::ftruncate(file.Get(), before.st_size) == 0;
            static_cast<void>(undone);
        }
        return SystemReason(error);
    }
    if (const int error = file.Close(); error != 0)
        return SystemReason(error);
    return std::nullopt;
}

namespace {

// The blocks of an open file until its end.
StreamOutcome ReadBlocks(int fd, std::vector<char>& buffer,
                         const std::function<bool(std::string_view)>& chunk) {
    if (buffer.size() < kStreamBlockBytes)
        buffer.resize(kStreamBlockBytes);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return StreamOutcome::Failed;
        }
        if (got == 0)
            return StreamOutcome::Done;
        if (!chunk(std::string_view(buffer.data(), static_cast<std::size_t>(got))))
            return StreamOutcome::Stopped;
    }
}

bool IsRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

StreamOutcome StreamRegularFile(const std::string& path, std::vector<char>& buffer,
                                const std::function<bool(std::string_view)>& chunk) {
    // Non-blocking, so that a FIFO that carries the file's name cannot hang
    // the open; only regular files are read.
    std::string reason;
    const int fd = posix::OpenTrustedFile(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, reason);
    if (fd < 0)
        return StreamOutcome::NotOpened;
    FileDescriptor file(fd);
    if (!IsRegularFile(fd) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return StreamOutcome::NotOpened;
    return ReadBlocks(fd, buffer, chunk);
}

struct FolderFiles::Held {
    posix::TrustedPlace place;
};

FolderFiles::FolderFiles(const std::string& folder) {
    posix::TrustedPlace place = posix::TrustedPlace::OfFolder(folder, false);
    if (place.Ok())
        held_ = std::make_unique<Held>(Held{std::move(place)});
}

FolderFiles::~FolderFiles() = default;

StreamOutcome FolderFiles::Stream(const std::string& name, const std::string& path,
                                  std::vector<char>& buffer,
                                  const std::function<bool(std::string_view)>& chunk) const {
    if (!held_ || name.find('/') != std::string::npos)
        return StreamRegularFile(path, buffer, chunk);
    // Non-blocking as StreamRegularFile opens, which for a regular file
    // changes nothing, so it is left on.
    const int fd = ::openat(held_->place.Folder(), name.c_str(),
                            O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? StreamRegularFile(path, buffer, chunk) : StreamOutcome::NotOpened;
    FileDescriptor file(fd);
    if (!IsRegularFile(fd))
        return StreamOutcome::NotOpened;
    return ReadBlocks(fd, buffer, chunk);
}

} // namespace qx::detail
