// Where the tool's log commands (history, tubes, samples) find the logs: a
// folder and base name on the command line, or those the program beside a
// settings file uses, with the names of that program's list files.
#pragma once

#include "Commands.h"
#include "quendrix/records/CsvFolderStore.h"
#include "quendrix/records/LogScan.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qx::tool {

// The exit codes of the log commands.
inline constexpr int kFound = 0;
inline constexpr int kNoRows = 1;
inline constexpr int kUnreadable = 2; // the folder, the settings file or files could not be read
inline constexpr int kUsageError = 64;

// kFound when rows were printed; else kUnreadable when files could not be
// read, as they may hold the rows asked for ("could not look" is not "none").
inline int ExitCodeFor(std::int64_t printed, const LogScanCounts& counts) {
    if (printed > 0)
        return kFound;
    return counts.unreadableFiles > 0 ? kUnreadable : kNoRows;
}

// The words that name the logs; Take consumes one of them (and its value).
struct LogSourceArgs {
    std::optional<std::string> logs, base, settings, lists;

    // True when args[i] is one of --logs, --base, --settings, --lists; `ok`
    // says whether it was well formed (a value, not given twice).
    bool Take(const Args& args, std::size_t& i, bool& ok);
    // Exactly one of --logs and --settings, and --base only with --logs.
    bool Complete() const;
};

// Takes the value after args[i] into `into`; false when there is none or it
// was given already.
bool TakeValue(const Args& args, std::size_t& i, std::optional<std::string>& into);

struct LogSource {
    std::string folder; // file system encoding
    std::string base;
    std::string programDir; // where the list files are; empty for none
};

// The folder and base name the words name. With --settings, the file is only
// read: a user who may not write it may still look, and so may anybody while
// the program holds it. Throws EFOpenError when the settings file is missing.
LogSource ResolveLogSource(const LogSourceArgs& args, const CodePage& codePage);

// The names in the four list files of the program's folder; a list that
// cannot be read gives none.
KnownListNames ListNamesIn(const std::string& programDir);

// The records of the source: today's store of its folder and base name, with
// its program's list names. The tool has no regional formats of its own:
// every row is read by the date order its Time column shows.
CsvFolderStore StoreOf(const LogSource& source);

// Says on the standard error that the folder could not be read.
void SayFolderUnreadable(const LogSource& source, const LogScanResult& result);

} // namespace qx::tool
