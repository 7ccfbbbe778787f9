// The list files: one entry per line, "number,name,flag", 8-bit text in the
// code page in force (kept as its bytes; see quendrix/base/CodePage.h).
// One reader and one writer serve the main window's drop-down lists and the
// list editors.
//
// Reading a line: blanks and control characters (codes below 33) are removed
// from both ends; an empty line or one without a comma is skipped. The text
// before the first comma is the number; the text between the first and the
// second comma is the name, blanks included; the text after the second
// comma, trimmed the same way, is the lock flag, and only "Y" locks. A line
// with one comma gives an entry with a number and no name.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

struct ListEntry {
    std::string number;
    // Absent when the line had no second comma.
    std::optional<std::string> name;
    bool locked = false;
    // The line as it stood in the file (without its line end), for as long as
    // the entry is unchanged: an entry written back unchanged keeps its line
    // exactly, even where the fields above cannot tell all of it (the text
    // after a single comma, blanks, a flag other than "Y" or "N").
    std::optional<std::string> asRead = std::nullopt;

    // Entries are equal when their fields are; how the line was written
    // does not count.
    bool operator==(const ListEntry& other) const {
        return number == other.number && name == other.name && locked == other.locked;
    }
};

struct ListReadResult {
    // The entries of every line read, including those before a read error.
    std::vector<ListEntry> entries;
    bool failed = false;
    // The system's text for the error when `failed`.
    std::string error;
};

struct ListWriteResult {
    bool ok = true;
    std::string error;
};

// Parses one line (without its line end); nothing when the line is skipped.
std::optional<ListEntry> ParseListLine(std::string_view line);

// Fills `buffer` with up to `size` bytes and returns the count, 0 at the end,
// or -1 on an error (with its text in `error`).
using ListChunkSource =
    std::function<std::ptrdiff_t(char* buffer, std::size_t size, std::string& error)>;
// Reads lines ended by LF, CR LF or CR from `source` until its end or an
// error. A line cut short by an error is not used.
ListReadResult ReadListChunks(const ListChunkSource& source);
ListReadResult ParseListText(std::string_view text);

// Reads the list file at `path`. A missing file gives no entries and no
// failure; any other error gives failed with the entries read before it.
ListReadResult ReadListFile(const std::string& path);

// The names of the entries that have one, in file order: the drop-down list.
std::vector<std::string> ListNames(const std::vector<ListEntry>& entries);

// The line as read and CR LF for an entry that has one; otherwise
// "number,name,Y" or "number,name,N" and CR LF, an entry without a name
// written with an empty one, so that every entry keeps its line.
std::string FormatListLine(const ListEntry& entry);
std::string FormatListText(const std::vector<ListEntry>& entries);

// Writes all entries into a new file beside `path` and puts it in place of
// the old one only when everything was written; on failure the old file is
// left as it was.
ListWriteResult WriteListFile(const std::string& path, const std::vector<ListEntry>& entries);

} // namespace qx
