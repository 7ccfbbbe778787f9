#include "FileReplacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::detail {

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string LinkTarget(const std::string& path) {
    // Followed link by link rather than with realpath(), so that a link whose
    // file does not exist yet (a settings file or list not yet saved) still
    // leads to where that file belongs.
    std::string target = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        std::string next(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
        if (n <= 0 || static_cast<size_t>(n) >= next.size())
            break;
        next.resize(static_cast<size_t>(n));
        target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
    }
    return target;
}

ReplacementError::ReplacementError(ReplacementStep step, int errorNumber)
    : std::system_error(errorNumber, std::generic_category()), step_(step) {}

FileReplacement::FileReplacement(const std::string& targetPath)
    : targetPath_(LinkTarget(targetPath)) {
    // Several objects (or processes) may replace files in the same folder at
    // once, hence the process id and a random part, and O_EXCL to be sure.
    std::random_device random;
    const std::string stem = FolderOf(targetPath_) + "/." + BaseNameOf(targetPath_) + ".new-" +
                             std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = stem + "-" + std::to_string(random());
        fd_ = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw ReplacementError(ReplacementStep::Create, errno);
    // An existing target's group and permission bits carry over, so that a
    // file shared with a group stays shared whoever saved it last.
    struct stat st {};
    if (::stat(targetPath_.c_str(), &st) == 0) {
        // Only the group's members (and root) may give a file that group;
        // anybody else's file keeps the group the folder gives new files.
        [[maybe_unused]] const int grouped = ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(fd_, st.st_mode & 07777) == 0)
            return;
        const int error = errno;
        ::close(fd_);
        ::unlink(tempPath_.c_str());
        fd_ = -1;
        throw ReplacementError(ReplacementStep::Create, error);
    }
}

FileReplacement::~FileReplacement() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(tempPath_.c_str());
}

void FileReplacement::Write(std::span<const std::uint8_t> bytes) {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0 || !WriteAllAt(fd_, bytes, end))
        throw ReplacementError(ReplacementStep::Write, errno);
}

void FileReplacement::Commit(bool flushToDisk) {
    if (flushToDisk && ::fsync(fd_) != 0)
        throw ReplacementError(ReplacementStep::Commit, errno);
    if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0)
        throw ReplacementError(ReplacementStep::Commit, errno);
    // The folder is not flushed after the rename: the new file's bytes are on
    // the disk before the rename, so after a power cut the name holds either
    // the old or the new contents, which is all that is promised.
    committed_ = true;
}

int FileReplacement::ReleaseDescriptor() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool WriteAllAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset) {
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

std::int64_t ReadAllAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset) {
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

} // namespace qx::detail
