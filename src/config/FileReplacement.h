// Replacing a whole file so that a crash or a failed write never leaves it
// cut short: the new contents go into a fresh file beside the old one, which
// is renamed over the old one only when everything was written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace qx::detail {

// The error text for a path that names something other than a regular file
// (a folder, a device), which neither the settings file nor a list file may be.
inline constexpr const char* kNotRegularFileText = "Not a regular file.";

// Where a step failed, so that callers can tell "could not even start" (for
// example a folder the user may not write to) from a failed write.
enum class ReplacementStep { Create, Write, Commit };

class ReplacementError : public std::system_error {
public:
    ReplacementError(ReplacementStep step, int errorNumber);
    ReplacementStep Step() const { return step_; }

private:
    ReplacementStep step_;
};

class FileReplacement {
public:
    // Creates the new file beside `targetPath` (beside the file a symbolic
    // link points to, so the link survives, also when that file does not
    // exist yet). An existing target's group, where the user may set it, and
    // permission bits are copied. Throws ReplacementError(Create).
    explicit FileReplacement(const std::string& targetPath);
    // Removes the new file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Throws ReplacementError(Write).
    void Write(std::span<const std::uint8_t> bytes);
    // The new file, open for reading and writing (to lock it before Commit).
    int Descriptor() const { return fd_; }
    // Optionally flushes the new file to the disk, then renames it over the
    // target. Throws ReplacementError(Commit).
    void Commit(bool flushToDisk);
    // Hands the open descriptor of the committed file to the caller.
    int ReleaseDescriptor();

private:
    std::string targetPath_;
    std::string tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

// Where `path` leads when it is a symbolic link (link by link, also when the
// last one leads nowhere yet); `path` itself otherwise.
std::string LinkTarget(const std::string& path);

// Writes all bytes at `offset`, retrying short writes; returns false with
// errno set on failure.
bool WriteAllAt(int fd, std::span<const std::uint8_t> bytes, std::int64_t offset);
// Reads up to bytes.size() bytes at `offset`; returns the count read (less at
// the end of the file) or -1 with errno set.
std::int64_t ReadAllAt(int fd, std::span<std::uint8_t> bytes, std::int64_t offset);

} // namespace qx::detail
