// The file work of the settings file and the list files, one implementation
// per platform (FileReplacement*.cpp): replacing a whole file so that a crash
// or a failed write never leaves it cut short, and the handful of calls the
// settings file makes on the file it holds open for the whole run. Paths are
// UTF-8, and every one is resolved by the rule of quendrix/base/TrustedLinks.h:
// a link that may not be followed fails an open with its UntrustedLinkText.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <utility>

namespace qx::detail {

// The error text for a path that names something other than a regular file
// (a folder, a device), which neither the settings file nor a list file may be.
inline constexpr const char* kNotRegularFileText = "Not a regular file.";

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

// The last failed system call's error, with the system's text as message().
std::error_code LastSystemError();

// How the settings file is held against other openers: Shared lets other
// programs open it too; Exclusive (a file this program created) does not.
enum class FileHold { None, Shared, Exclusive };

// Where a step failed, so that callers can tell "could not even start" (for
// example a folder the user may not write to) from a failed write. Displace:
// the old file could not be put aside because another handle holds it open,
// which only Windows before 10 1809 (or without NTFS) refuses, or, when this
// program's own handle was the one in the way, the rename failed as well;
// nothing has changed. Refused: a link on the way to the target may not be
// followed (quendrix/base/TrustedLinks.h); nothing was made.
enum class ReplacementStep { Create, Write, Commit, Displace, Refused };

// The start of the new file's name while it is written beside `target`:
// ".<name>.new-<process id>", to which a random part is added, so that several
// objects or processes can replace files in one folder at once.
inline std::string ReplacementStem(const std::string& folder, const std::string& name,
                                   unsigned long processId) {
    return folder + "/." + name + ".new-" + std::to_string(processId);
}

class ReplacementError : public std::system_error {
public:
    // `reason`, when given, says more than the error code can.
    ReplacementError(ReplacementStep step, std::error_code error, std::string reason = {})
        : std::system_error(error), step_(step), reason_(std::move(reason)) {}
    ReplacementStep Step() const { return step_; }
    // Why, for the user: the system's text for the error, or the reason given.
    std::string Reason() const { return reason_.empty() ? code().message() : reason_; }

private:
    ReplacementStep step_;
    std::string reason_;
};

class FileReplacement {
public:
    // Creates the new file beside `targetPath` (beside the file a symbolic
    // link points to, so the link survives, also when that file does not
    // exist yet), held as `hold` says. On POSIX an existing
    // target's group, where the user may set it, and permission bits are
    // copied. Throws ReplacementError(Create), or (Refused) for a link on
    // the way that may not be followed.
    explicit FileReplacement(const std::string& targetPath, FileHold hold = FileHold::None);
    // Removes the new file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Throws ReplacementError(Write).
    void Write(std::span<const std::uint8_t> bytes);
    // Optionally flushes the new file to the disk, then puts it in the
    // target's place. Throws ReplacementError(Commit or Displace); the target
    // is then unchanged. `heldTarget`, when given, is the caller's own open
    // handle of the target: where the system cannot replace a file that is
    // open (Windows before 10 1809, Wine, some servers), it is closed for the
    // rename and, if the rename still fails, opened again as it was held.
    void Commit(bool flushToDisk, NativeFile* heldTarget = nullptr);
    // Hands the open file, committed, to the caller.
    NativeFile Release();

private:
    // On Windows the full paths of the target and the new file; on POSIX
    // their names in folder_, the target's folder, held open from the
    // moment its path was resolved so that no link can slip in on the way.
    std::string targetPath_;
    std::string tempPath_;
    NativeFile folder_ = kNoFile;
    FileHold hold_;
    NativeFile file_ = kNoFile;
    bool committed_ = false;
};

// --- the settings file, open for the whole run --------------------------------

// Opens an existing regular file for reading and writing, held as `hold`
// says. kNoFile when there is no such file; throws EFOpenError (naming
// `fullPath`) on any other failure, also when another opener holds it
// exclusively.
NativeFile OpenExistingFile(const std::string& path, const std::string& fullPath, FileHold hold);
// Creates the file, held exclusively. kNoFile when it exists already (made
// by somebody else a moment ago); throws EFCreateError on any other failure.
NativeFile CreateNewFile(const std::string& path, const std::string& fullPath);
void CloseFile(NativeFile file);
// The file's size; 0 when it cannot be told.
std::int64_t FileSize(NativeFile file);
// Whether `path` still names the open file (and not a file that another
// opener put in its place). True when it cannot be told.
bool IsFileAt(NativeFile file, const std::string& path);
// Writes all bytes at `offset`; false on failure (LastSystemError()).
bool WriteAllAt(NativeFile file, std::span<const std::uint8_t> bytes, std::int64_t offset);
// Reads up to bytes.size() bytes at `offset`; returns the count read (less at
// the end of the file) or -1 (LastSystemError()).
std::int64_t ReadAllAt(NativeFile file, std::span<std::uint8_t> bytes, std::int64_t offset);
// Cuts the file to `size` and optionally flushes it; false on failure.
bool SetSizeAndFlush(NativeFile file, std::int64_t size, bool flushToDisk);

// --- list files -------------------------------------------------------------

// Opens an existing regular file for reading. kNoFile when it cannot be
// opened: `missing` is then true when there is no such file, and otherwise
// `error` says why.
NativeFile OpenForReading(const std::string& path, bool& missing, std::string& error);
// Reads the next bytes, up to `size`; 0 at the end, -1 on an error (with its
// text in `error`).
std::ptrdiff_t ReadNext(NativeFile file, char* buffer, std::size_t size, std::string& error);

} // namespace qx::detail
