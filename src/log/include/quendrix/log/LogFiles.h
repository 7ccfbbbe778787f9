// What the CSV log does with files, one implementation per platform: appending
// a whole row to a day's file that several programs (and several PCs on a
// shared folder) may append to at once, and reading a log file back. Paths
// are UTF-8. Nothing here throws.
#pragma once

#include "quendrix/log/FileStream.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::detail {

// Creates `folder` with its parents, and the file at `path` (inside it, named
// `name`) holding `header` when it does not exist yet, in one step so that
// nobody ever sees it without its header. Links on the way are followed by
// the rule of quendrix/base/TrustedLinks.h. Then appends `line` at the end in
// one write under an exclusive lock, waiting at most `lockWait` for another
// writer's lock. Nothing on success; otherwise why the line was not written,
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

// The size of a block that StreamRegularFile reads.
inline constexpr std::size_t kStreamBlockBytes = 1 << 16;

} // namespace qx::detail
