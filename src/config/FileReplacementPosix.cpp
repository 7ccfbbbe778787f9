// The settings and list files on POSIX systems: replacement by rename(),
// advisory flock() locks for how the settings file is held. Every path is
// resolved by the rule of quendrix/base/TrustedLinks.h, and the last name is
// then used relative to its folder without following a link there.
#include "FileReplacement.h"
#include "quendrix/base/PosixTrustedPath.h"
#include "quendrix/config/DataFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::detail {

namespace {

int Fd(NativeFile file) {
    return static_cast<int>(file);
}

int LockOf(FileHold hold) {
    return hold == FileHold::Exclusive ? LOCK_EX : LOCK_SH;
}

std::error_code ErrorNumber(int error) {
    return {error, std::generic_category()};
}

} // namespace

std::error_code LastSystemError() {
    return ErrorNumber(errno);
}

FileReplacement::FileReplacement(const std::string& targetPath, FileHold hold) : hold_(hold) {
    // The folder the new file goes into is held open from here on: the
    // rename puts the file exactly where the path was resolved to.
    const posix::TrustedPlace place = posix::TrustedPlace::OfFile(targetPath);
    if (!place.Ok())
        throw ReplacementError(place.Refused() ? ReplacementStep::Refused : ReplacementStep::Create,
                               ErrorNumber(place.Error()), place.Reason());
    folder_ = ::fcntl(place.Folder(), F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0)
        throw ReplacementError(ReplacementStep::Create, LastSystemError());
    targetPath_ = place.Name();
    // Several objects (or processes) may replace files in the same folder at
    // once, hence the process id and a random part, and O_EXCL to be sure.
    std::random_device random;
    const std::string stem = ReplacementStem(".", targetPath_, ::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = stem + "-" + std::to_string(random());
        file_ =
            ::openat(Fd(folder_), tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file_ >= 0 || errno != EEXIST)
            break;
    }
    if (file_ < 0)
        throw ReplacementError(ReplacementStep::Create, LastSystemError());
    // Locked as the old file is before it takes the old one's place, so
    // that it is never seen unlocked.
    if (hold_ != FileHold::None && ::flock(Fd(file_), LockOf(hold_) | LOCK_NB) != 0) {
        const int error = errno;
        ::close(Fd(file_));
        ::unlinkat(Fd(folder_), tempPath_.c_str(), 0);
        file_ = -1;
        throw ReplacementError(ReplacementStep::Create, ErrorNumber(error));
    }
    // An existing target's group and permission bits carry over, so that a
    // file shared with a group stays shared whoever saved it last.
    struct stat st {};
    if (::fstatat(Fd(folder_), targetPath_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        // Only the group's members (and root) may give a file that group;
        // anybody else's file keeps the group the folder gives new files.
        [[maybe_unused]] const int grouped = ::fchown(Fd(file_), static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(Fd(file_), st.st_mode & 07777) == 0)
            return;
        const int error = errno;
        ::close(Fd(file_));
        ::unlinkat(Fd(folder_), tempPath_.c_str(), 0);
        file_ = -1;
        throw ReplacementError(ReplacementStep::Create, ErrorNumber(error));
    }
}

FileReplacement::~FileReplacement() {
    if (file_ >= 0)
        ::close(Fd(file_));
    if (!committed_ && !tempPath_.empty())
        ::unlinkat(Fd(folder_), tempPath_.c_str(), 0);
    if (folder_ >= 0)
        ::close(Fd(folder_));
}

void FileReplacement::Write(std::span<const std::uint8_t> bytes) {
    const off_t end = ::lseek(Fd(file_), 0, SEEK_END);
    if (end < 0 || !WriteAllAt(file_, bytes, end))
        throw ReplacementError(ReplacementStep::Write, LastSystemError());
}

void FileReplacement::Commit(bool flushToDisk, NativeFile*) {
    // rename() replaces a file whoever holds it open; their handles keep the
    // old file. It replaces a link put in the target's place meanwhile, and
    // never follows it.
    if (flushToDisk && ::fsync(Fd(file_)) != 0)
        throw ReplacementError(ReplacementStep::Commit, LastSystemError());
    if (::renameat(Fd(folder_), tempPath_.c_str(), Fd(folder_), targetPath_.c_str()) != 0)
        throw ReplacementError(ReplacementStep::Commit, LastSystemError());
    // The folder is not flushed after the rename: the new file's bytes are on
    // the disk before the rename, so after a power cut the name holds either
    // the old or the new contents, which is all that is promised.
    committed_ = true;
}

NativeFile FileReplacement::Release() {
    const NativeFile fd = file_;
    file_ = -1;
    return fd;
}

bool WriteAllAt(NativeFile file, std::span<const std::uint8_t> bytes, std::int64_t offset) {
    const int fd = Fd(file);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::int64_t ReadAllAt(NativeFile file, std::span<std::uint8_t> bytes, std::int64_t offset) {
    const int fd = Fd(file);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool SetSizeAndFlush(NativeFile file, std::int64_t size, bool flushToDisk) {
    return ::ftruncate(Fd(file), static_cast<off_t>(size)) == 0 &&
           (!flushToDisk || ::fsync(Fd(file)) == 0);
}

NativeFile OpenExistingFile(const std::string& path, const std::string& fullPath, FileHold hold) {
    // O_NONBLOCK so that a FIFO given by mistake cannot hang the open.
    std::string reason;
    const int fd = posix::OpenTrustedFile(path, O_RDWR | O_NOCTTY | O_NONBLOCK, 0, reason);
    if (fd < 0) {
        if (errno == ENOENT)
            return kNoFile;
        throw EFOpenError(fullPath, reason);
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    else if (hold != FileHold::None && ::flock(fd, LockOf(hold) | LOCK_NB) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        throw EFOpenError(fullPath, error == EINVAL ? kNotRegularFileText : std::strerror(error));
    }
    return fd;
}

NativeFile CreateNewFile(const std::string& path, const std::string& fullPath) {
    // Through a link that leads nowhere yet, the file is made where it
    // points (O_EXCL alone would refuse the link).
    std::string reason;
    const int fd = posix::OpenTrustedFile(path, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666, reason);
    if (fd < 0) {
        if (errno == EEXIST)
            return kNoFile;
        throw EFCreateError(fullPath, reason);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        throw EFCreateError(fullPath, std::strerror(error));
    }
    return fd;
}

void CloseFile(NativeFile file) {
    if (file != kNoFile)
        ::close(Fd(file));
}

std::int64_t FileSize(NativeFile file) {
    struct stat st {};
    if (::fstat(Fd(file), &st) != 0)
        return 0;
    return st.st_size;
}

bool IsFileAt(NativeFile file, const std::string& path) {
    const posix::TrustedPlace place = posix::TrustedPlace::OfFile(path);
    if (!place.Ok())
        return !place.Refused(); // a link that may not be followed is not the file
    struct stat onDisk {};
    struct stat held {};
    if (::fstatat(place.Folder(), place.Name().c_str(), &onDisk, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstat(Fd(file), &held) != 0)
        return true;
    return onDisk.st_dev == held.st_dev && onDisk.st_ino == held.st_ino;
}

NativeFile OpenForReading(const std::string& path, bool& missing, std::string& error) {
    // O_NONBLOCK so that a FIFO in the file's place cannot hang the program.
    const int fd = posix::OpenTrustedFile(path, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0, error);
    missing = false;
    if (fd < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return kNoFile;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return fd;
    ::close(fd);
    error = kNotRegularFileText;
    return kNoFile;
}

std::ptrdiff_t ReadNext(NativeFile file, char* buffer, std::size_t size, std::string& error) {
    for (;;) {
        const ssize_t n = ::read(Fd(file), buffer, size);
        if (n >= 0)
            return static_cast<std::ptrdiff_t>(n);
        if (errno == EINTR)
            continue;
        error = std::strerror(errno);
        return -1;
    }
}

} // namespace qx::detail
