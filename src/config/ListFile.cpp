/*
 * Turns list files into entries and back: text is read in chunks from a file or a string, cut into
 * lines at each CR or LF, and each line with a comma becomes an entry. Writing formats the entries
 * as CRLF lines and puts the whole text in the file's place through FileReplacement, committed
 * with a flush to disk.
 */
#include "quendrix/config/ListFile.h"

#include "FileReplacement.h"
#include "quendrix/base/Text.h"

#include <algorithm>
#include <cstring>

namespace qx {

// Only a trimmed line with a comma yields an entry. A name needs a second comma, and locked holds
// only when the rest trims to exactly "Y". So " 12,Bob,Y " gives number 12, name Bob and locked,
// while "12,Bob" gives number 12 and no name.
std::optional<ListEntry> ParseListLine(std::string_view rawLine) {
    const std::string line = TrimText(rawLine);
    const auto firstComma = line.find(',');
    if (line.empty() || firstComma == std::string::npos)
        return std::nullopt;
    ListEntry entry;
    entry.asRead = std::string(rawLine);
    entry.number = line.substr(0, firstComma);
    const auto secondComma = line.find(',', firstComma + 1);
    if (secondComma != std::string::npos) {
        entry.name = line.substr(firstComma + 1, secondComma - firstComma - 1);
        entry.locked = TrimText(std::string_view(line).substr(secondComma + 1)) == "Y";
    }
    return entry;
}

ListReadResult ReadListChunks(const ListChunkSource& source) {
    ListReadResult result;
    std::string line;
    char buffer[8192];
    for (;;) {
        const std::ptrdiff_t count = source(buffer, sizeof buffer, result.error);
        if (count < 0) {
            result.failed = true;
            return result;
        }
        if (count == 0)
            break;
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const char c = buffer[i];
            // A CRLF pair ends the line at CR, then makes an empty line at LF, which ParseListLine
            // drops.
            if (c == '\n' || c == '\r') {
                if (auto entry = ParseListLine(line))
                    result.entries.push_back(std::move(*entry));
                line.clear();
            } else {
                line += c;
            }
        }
    }
    // A last line with no line break after it still counts.
    if (auto entry = ParseListLine(line))
        result.entries.push_back(std::move(*entry));
    return result;
}

ListReadResult ParseListText(std::string_view text) {
    return ReadListChunks([&text](char* buffer, std::size_t size, std::string&) {
        // Each call hands out the next part of the text and shortens it, so the empty remainder
        // returns 0 and ends the read.
        const std::size_t n = std::min(size, text.size());
        std::memcpy(buffer, text.data(), n);
        text.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
    });
}

ListReadResult ReadListFile(const std::string& path) {
    ListReadResult result;
    bool missing = false;
    const detail::NativeFile file = detail::OpenForReading(path, missing, result.error);
    if (file == detail::kNoFile) {
        // A missing file reads as no entries and no error, not as a failure.
        result.failed = !missing;
        if (missing)
            result.error.clear();
        return result;
    }
    result = ReadListChunks([file](char* buffer, std::size_t size, std::string& error) {
        return detail::ReadNext(file, buffer, size, error);
    });
    detail::CloseFile(file);
    return result;
}

std::vector<std::string> ListNames(const std::vector<ListEntry>& entries) {
    std::vector<std::string> names;
    for (const ListEntry& entry : entries)
        if (entry.name)
            names.push_back(*entry.name);
    return names;
}

std::string FormatListLine(const ListEntry& entry) {
    // An entry read from a file is written back as its raw line, untouched.
    if (entry.asRead)
        return *entry.asRead + "\r\n";
    return entry.number + "," + entry.name.value_or("") + "," + (entry.locked ? "Y" : "N") + "\r\n";
}

std::string FormatListText(const std::vector<ListEntry>& entries) {
    std::string text;
    for (const ListEntry& entry : entries)
        text += FormatListLine(entry);
    return text;
}

ListWriteResult WriteListFile(const std::string& path, const std::vector<ListEntry>& entries) {
    const std::string text = FormatListText(entries);
    try {
        detail::FileReplacement replacement(path);
        replacement.Write(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        replacement.Commit(true);
    } catch (const detail::ReplacementError& e) {
        return {false, e.Reason()};
    }
    return {};
}

} // namespace qx
