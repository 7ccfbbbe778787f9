// What the CSV log does with files, one implementation per platform: appending
// a whole row to a day's file that several programs (and several PCs on a
// shared folder) may append to at once, and reading a log file back. Paths
// are UTF-8. Nothing here throws.
#pragma once

#include "quendrix/log/FileStream.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::detail {

// Creates `folder` with its parents, and the file at `path` (inside it, named
// `name`) holding `header` when it does not exist yet, in one step so that
// nobody ever sees it without its header. Links on the way are followed by
// the rule of quendrix/base/TrustedLinks.h for a path that other users may
// have chosen (the settings file names the folder), and on POSIX the file
// must be the log's own (see the texts below). Then appends `line` at the end
// in one write under an exclusive lock, waiting at most `lockWait` for
// another writer's lock. Nothing on success; otherwise why the line was not written,
// in the system's words (UTF-8). The same on every platform (LogFiles.cpp).
std::optional<std::string> AppendLogLine(const std::string& folder, const std::string& name,
                                         const std::string& path, std::string_view header,
                                         std::string_view line, std::chrono::milliseconds lockWait);

// The platform's part of it (LogFiles*.cpp):

// Creates `folder` with every folder missing on the way, also the one that a
// link leading nowhere yet points to (its target was deleted); nothing when
// it is there, else why not.
std::optional<std::string> CreateFolders(const std::string& folder);

// Why a line was not written when another program held the file's lock
// longer than the wait allowed.
inline constexpr const char* kFileLockedText = "the file is locked by another program";

// Why a row is not written to what carries the day's file's name. The log
// folder is named in settings that other users may change, so what lies there
// may have been put in place by one of them: the row goes only into a regular
// file of the log's own, never through a link, never into a FIFO or device
// (whose open could wait for ever), never through a second name of a file.

// The name is a symbolic link (one of root or of the user running the
// program; others' links are refused with UntrustedLinkText).
inline constexpr const char* kLogFileIsLinkText =
    "it is a symbolic link, and rows are never written through one";
// The name is no regular file: `kind` says what it is ("FIFO", "folder").
inline std::string LogFileNotRegularText(std::string_view kind) {
    return "it is a " + std::string(kind) + ", not a regular file, so no row is written to it";
}
// The file has `names` names: one of them may be another program's file.
inline std::string LogFileHardLinkedText(unsigned long long names) {
    return "the file has " + std::to_string(names) +
           " names (hard links), so it may be another file than the log's own and no row is "
           "written through this one";
}
// The file belongs to `owner` ("user NAME"), who neither owns its folder nor
// shares it: it was moved there from elsewhere.
inline std::string LogFileOwnerText(const std::string& owner) {
    return "the file belongs to " + owner +
           ", who neither owns nor shares its folder, so no row is written to it";
}

// Appends `line` to the existing file at `path` as AppendLogLine says.
// `missing` is set when there is no such file.
std::optional<std::string> AppendToExistingFile(const std::string& path, std::string_view line,
                                                std::chrono::milliseconds lockWait, bool& missing);

enum class Creation { Created, Existed, Failed };
// Makes the file at `path` holding only `header`, in one atomic step: of
// several writers racing for a new day's file exactly one creates it.
// `reason` says why it Failed. The file is made in the folder that `path`
// resolves to (see TrustedLinks.h); `folder` and `name` are not needed.
Creation CreateWithHeader(const std::string& folder, const std::string& name,
                          const std::string& path, std::string_view header, std::string& reason);

using qx::StreamOutcome;

// Reads the regular file at `path` block by block into `chunk`, which returns
// false to stop. Anything but a regular file (a folder, a FIFO that carries a
// log file's name) is NotOpened without waiting on it. The blocks are read
// into `buffer` (made a block long when shorter), so that a reader of many
// files makes its buffer once.
StreamOutcome StreamRegularFile(const std::string& path, std::vector<char>& buffer,
                                const std::function<bool(std::string_view)>& chunk);

// The same with a buffer of its own.
inline StreamOutcome StreamRegularFile(const std::string& path,
                                       const std::function<bool(std::string_view)>& chunk) {
    std::vector<char> buffer;
    return StreamRegularFile(path, buffer, chunk);
}

// The regular files of one folder read as StreamRegularFile reads them, for
// a reader of many files of one folder (a scan of years of daily logs): where
// the system allows, the folder is resolved once and each file opened by its
// name in the folder that resolved, not by a walk from the root per file. A
// name that is a link is read by StreamRegularFile, whose rules judge it.
class FolderFiles {
public:
    explicit FolderFiles(const std::string& folder);
    ~FolderFiles();
    FolderFiles(const FolderFiles&) = delete;
    FolderFiles& operator=(const FolderFiles&) = delete;

    // The file `name` of the folder, whose whole path is `path`.
    StreamOutcome Stream(const std::string& name, const std::string& path,
                         std::vector<char>& buffer,
                         const std::function<bool(std::string_view)>& chunk) const;

private:
    struct Held; // the folder as the system holds it open
    std::unique_ptr<Held> held_;
};

// The size of a block that StreamRegularFile reads.
inline constexpr std::size_t kStreamBlockBytes = 1 << 16;

} // namespace qx::detail
