#include "quendrix/log/CsvLog.h"

#include "quendrix/tag/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qx {

namespace {

// The system's text for an error number, in the system's encoding.
std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

CsvLogResult Failed(std::string path, std::string reason) {
    return {CsvLogResult::Status::Failed, std::move(path), std::move(reason)};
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

enum class Creation { Created, Existed, Failed };

// Creates the file holding only the header line, in one atomic step: the
// header goes into a hidden file beside it, which is then linked to the real
// name. link() fails when the name exists, so of several writers racing for a
// new day's file exactly one creates it, and nobody can ever see (or append
// to) the file before its header is in place.
Creation CreateWithHeader(const std::string& osFolder, const std::string& osName,
                          const std::string& osPath, int& error) {
    std::string header(kCsvHeader);
    header += kCsvLineEnd;

    std::string tmpPath;
    int tmp = -1;
    for (int attempt = 0; tmp < 0; ++attempt) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        tmpPath = osFolder + "/." + osName + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(stamp) + "-" + std::to_string(attempt) + ".tmp";
        tmp = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        ::unlink(tmpPath.c_str());
        return Creation::Failed;
    }

    Creation result = Creation::Created;
    if (::link(tmpPath.c_str(), osPath.c_str()) != 0) {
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
                ::open(osPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
            if (fd >= 0) {
                FileDescriptor direct(fd);
                LockFile(direct.Get(), kCsvLockWait);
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
    ::unlink(tmpPath.c_str());
    return result;
}

} // namespace

std::string CsvLogPath(std::string_view folder, std::string_view baseName, CsvLogKind kind,
                       const QDate& date) {
    char day[8];
    std::snprintf(day, sizeof day, "%02d%02d", date.month(), date.day());
    std::string path(folder);
    path += '/';
    path += baseName;
    path += kind == CsvLogKind::Read ? "_Read_" : "_Write_";
    path += std::to_string(date.year());
    path += day;
    path += ".csv";
    return path;
}

CsvLogResult AppendCsvRow(std::string_view folder, std::string_view baseName, CsvLogKind kind,
                          const QDateTime& now, const CsvFields& fields,
                          std::chrono::milliseconds lockWait) noexcept {
    try {
        // An empty folder would put the file in the root folder.
        if (folder.empty())
            return {CsvLogResult::Status::NoFolder, {}, "no log folder is set"};

        const std::string path = CsvLogPath(folder, baseName, kind, now.date());
        const std::string osFolder = Cp1252ToUtf8(folder);
        const std::string osPath = Cp1252ToUtf8(path);
        const std::string osName = osPath.substr(osFolder.size() + 1);

        std::error_code ec;
        std::filesystem::create_directories(osFolder, ec);
        if (ec)
            return Failed(path, ec.message());

        // Someone may delete a new file between its creation and our open;
        // then it is simply created again.
        int fd = ::open(osPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        for (int attempt = 0; fd < 0; ++attempt) {
            if (errno != ENOENT || attempt >= 3)
                return Failed(path, SystemReason(errno));
            int error = 0;
            if (CreateWithHeader(osFolder, osName, osPath, error) == Creation::Failed)
                return Failed(path, SystemReason(error));
            fd = ::open(osPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        }
        FileDescriptor file(fd);

        const Lock lock = LockFile(file.Get(), lockWait);
        if (lock == Lock::Busy)
            return Failed(path, "the file is locked by another program");

        std::string line = CsvRowText(fields);
        line += kCsvLineEnd;
        struct stat before {};
        const bool sized = ::fstat(file.Get(), &before) == 0;
        if (const int error = WriteAll(file.Get(), line); error != 0) {
            // A row cut short (disk full) is taken back, so that the file
            // holds no torn line. Only under the lock: without it another
            // writer's row may already follow.
            if (sized && lock == Lock::Held) {
                const bool undone = ::ftruncate(file.Get(), before.st_size) == 0;
                static_cast<void>(undone);
            }
            return Failed(path, SystemReason(error));
        }
        if (const int error = file.Close(); error != 0)
            return Failed(path, SystemReason(error));
        return {CsvLogResult::Status::Written, path, {}};
    } catch (const std::exception& e) {
        return Failed({}, e.what());
    } catch (...) {
        return Failed({}, "unknown error");
    }
}

std::string CsvNotWrittenText(const CsvLogResult& result) {
    if (result.Written())
        return {};
    std::string text = ": CSV log not written: ";
    if (!result.path.empty()) {
        text += Cp1252ToUtf8(result.path);
        text += ": ";
    }
    text += result.reason;
    return text;
}

} // namespace qx
