/*
 * Works out where the log commands read their logs from. Take is called for each command-line word
 * to collect the four source options, and Complete then checks how they combine. ResolveLogSource
 * turns either the settings file or the --logs folder into a LogSource, and StoreOf builds the CSV
 * store from it. StoreOf reads the list names afresh from the LogSource's program folder on each
 * call.
 */
#include "LogSource.h"

#include "quendrix/base/Utf8Path.h"
#include "quendrix/config/DataFile.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/PreferenceValues.h"

#include <cstdio>
#include <filesystem>

namespace qx::tool {

// On success `i` is left on the value, so the caller's loop's ++i moves to the next option. For
// example, with args {"--logs", "D"} and i = 0, `into` becomes "D" and `i` becomes 1.
bool TakeValue(const Args& args, std::size_t& i, std::optional<std::string>& into) {
    if (into || i + 1 >= args.size())
        return false;
    into = args[++i];
    return true;
}

// For a word it does not know, it returns false and leaves `ok` untouched, so the caller can go on
// to test its own options.
bool LogSourceArgs::Take(const Args& args, std::size_t& i, bool& ok) {
    const std::string& a = args[i];
    if (a == "--logs")
        ok = TakeValue(args, i, logs);
    else if (a == "--base")
        ok = TakeValue(args, i, base);
    else if (a == "--settings")
        ok = TakeValue(args, i, settings);
    else if (a == "--lists")
        ok = TakeValue(args, i, lists);
    else
        return false;
    return true;
}

// The != of the two has_value results is an exclusive or. Both --logs and --settings, or neither,
// gives false. --lists may go with either.
bool LogSourceArgs::Complete() const {
    return logs.has_value() != settings.has_value() && !(base && settings);
}

namespace {

// The log folder and base name that the program beside the settings file
// uses: the stored values, or the defaults (base "Tag", the folder "TagLogs"
// beside the settings file). A relative folder is taken from there too, as
// the program makes its own folder the current one.
LogSource FromSettings(const std::string& file, const CodePage& codePage) {
    namespace fs = std::filesystem;
    // With an error_code, the file system calls report failure through `ec` instead of throwing. A
    // path that exists but is not a regular file gets the "No such settings file." message.
    std::error_code ec;
    if (!fs::is_regular_file(Utf8Path(file), ec))
        throw EFOpenError(file, ec ? ec.message() : std::string("No such settings file."));
    const fs::path programDir = fs::absolute(Utf8Path(file), ec).parent_path();
    PreferenceValues values(PathUtf8(programDir), file, codePage, DataFileAccess::ReadOnly);
    values.LoadPreferences();
    fs::path folder = Utf8Path(codePage.ToUtf8(values.GetLogPath()));
    // An empty stored path is left empty rather than becoming the program folder itself.
    if (folder.is_relative() && !folder.empty())
        folder = programDir / folder;
    // programDir is returned as the list files' folder, so ListNamesIn later reads the lists
    // beside the settings file.
    return {PathUtf8(folder), codePage.ToUtf8(values.GetBasename()), PathUtf8(programDir)};
}

} // namespace

// Without --settings there is no program folder, so no list names are read unless --lists gives
// one. Either way, --lists replaces the folder.
LogSource ResolveLogSource(const LogSourceArgs& args, const CodePage& codePage) {
    LogSource source =
        args.settings
            ? FromSettings(*args.settings, codePage)
            : LogSource{*args.logs, args.base.value_or(PreferenceValues::kDefaultBasename), {}};
    if (args.lists)
        source.programDir = *args.lists;
    return source;
}

// An empty folder gives empty names without touching the file system. The four reads follow the
// member order of KnownListNames.
KnownListNames ListNamesIn(const std::string& programDir) {
    if (programDir.empty())
        return {};
    auto names = [&](ListKind kind) {
        return ListNames(ReadListFile(ListFilePath(programDir, kind)).entries);
    };
    return {names(ListKind::TubeTypes), names(ListKind::Adsorbents), names(ListKind::Methods),
            names(ListKind::Statuses)};
}

void SayFolderUnreadable(const LogSource& source, const LogScanResult& result) {
    std::fprintf(stderr, "The log folder \"%s\" could not be read: %s\n", source.folder.c_str(),
                 result.reason.c_str());
}

CsvFolderStore StoreOf(const LogSource& source) {
    return CsvFolderStore({source.folder, source.base, ListNamesIn(source.programDir), {}, {}});
}

} // namespace qx::tool
