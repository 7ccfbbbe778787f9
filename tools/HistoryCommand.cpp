// quendrix-tool history: every logged read and write of one tube, from all
// the daily CSV files of a log folder, in time order.
//
//   history (--logs DIR [--base NAME] | --settings FILE) [--lists DIR]
//           (--tag ID | --tube LETTER NUMBER) [--json]
//
// Output: the log's header line and the rows as the program writes them
// (CR LF line ends), or with --json one object per line keyed by the header's
// column names plus "File". Texts are 8-bit text in the code page in the
// files and UTF-8 here. The list files (in --lists, else beside the settings
// file) tell where the earlier version's rows put a list name with a comma.
// Exit codes: 0 rows found, 1 none, 2 the folder or the settings file could
// not be read, or log files could not be read and no row was found, 64 a
// malformed command line.
#include "Commands.h"
#include "Json.h"
#include "StandardOutput.h"
#include "quendrix/config/DataFile.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/log/CsvHistory.h"
#include "quendrix/tag/Utf8Path.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace qx::tool {

namespace {

constexpr int kFound = 0;
constexpr int kNoRows = 1;
constexpr int kUnreadable = 2;
constexpr int kUsageError = 64;

int Usage() {
    std::fprintf(stderr, "usage: quendrix-tool history (--logs DIR [--base NAME] | --settings "
                         "FILE) [--lists DIR] (--tag ID | --tube LETTER NUMBER) [--json]\n");
    return kUsageError;
}

struct HistoryArgs {
    std::optional<std::string> logs, base, settings, lists, tag, letter, number;
    bool json = false;
};

// False for a malformed command line.
bool Parse(const Args& args, HistoryArgs& out) {
    auto take = [&](std::size_t& i, std::optional<std::string>& into) {
        if (into || i + 1 >= args.size())
            return false;
        into = args[++i];
        return true;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool ok = true;
        if (a == "--logs")
            ok = take(i, out.logs);
        else if (a == "--base")
            ok = take(i, out.base);
        else if (a == "--settings")
            ok = take(i, out.settings);
        else if (a == "--lists")
            ok = take(i, out.lists);
        else if (a == "--tag")
            ok = take(i, out.tag);
        else if (a == "--tube")
            ok = take(i, out.letter) && take(i, out.number);
        else if (a == "--json" && !out.json)
            out.json = true;
        else
            ok = false;
        if (!ok)
            return false;
    }
    const bool oneSource = out.logs.has_value() != out.settings.has_value();
    const bool oneTube = out.tag.has_value() != out.number.has_value();
    return oneSource && oneTube && !(out.base && out.settings);
}

struct LogSource {
    std::string folder; // file system encoding
    std::string base;
    std::string programDir; // where the list files are; empty for none
};

// The log folder and base name that the program beside the settings file
// uses: the stored values, or the defaults (base "Tag", the folder "TagLogs"
// beside the settings file). A relative folder is taken from there too, as
// the program makes its own folder the current one. The file is only read:
// a user who may not write it may still look, and so may anybody while the
// program holds it.
LogSource FromSettings(const std::string& file, const CodePage& codePage) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(Utf8Path(file), ec))
        throw EFOpenError(file, ec ? ec.message() : std::string("No such settings file."));
    const fs::path programDir = fs::absolute(Utf8Path(file), ec).parent_path();
    PreferenceValues values(PathUtf8(programDir), file, codePage, DataFileAccess::ReadOnly);
    values.LoadPreferences();
    fs::path folder = Utf8Path(codePage.ToUtf8(values.GetLogPath()));
    if (folder.is_relative() && !folder.empty())
        folder = programDir / folder;
    return {PathUtf8(folder), codePage.ToUtf8(values.GetBasename()), PathUtf8(programDir)};
}

// The names in the four list files of the program's folder; a list that
// cannot be read gives none.
KnownListNames ListNamesIn(const std::string& programDir) {
    if (programDir.empty())
        return {};
    auto names = [&](ListKind kind) {
        return ListNames(ReadListFile(ListFilePath(programDir, kind)).entries);
    };
    return {names(ListKind::TubeTypes), names(ListKind::Adsorbents), names(ListKind::Methods),
            names(ListKind::Statuses)};
}

void PrintCsv(const HistoryRow& row, const CodePage& codePage) {
    std::string line = codePage.ToUtf8(CsvRowText(row.fields));
    line += kCsvLineEnd;
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void PrintJson(const HistoryRow& row, const CodePage& codePage) {
    std::string line = "{";
    for (std::size_t c = 0; c < CsvColumnCount; ++c) {
        line += JsonQuote(std::string(CsvColumnName(c))) + ": " +
                JsonQuote(codePage.ToUtf8(row.fields[c])) + ", ";
    }
    line += "\"File\": " + JsonQuote(row.fileName) + "}\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

} // namespace

int RunHistory(const Args& args, const CodePage& codePage) {
    HistoryArgs a;
    if (!Parse(args, a))
        return Usage();

    LogSource source;
    if (a.settings) {
        source = FromSettings(*a.settings, codePage);
    } else {
        source = {*a.logs, a.base.value_or(PreferenceValues::kDefaultBasename), {}};
    }
    if (a.lists)
        source.programDir = *a.lists;
    // A word the code page cannot hold matches no row: said, not searched.
    const auto bytes = [&codePage](const std::string& word, const char* what) {
        return codePage.FromUtf8(word, std::string(what) + " \"" + word + "\"");
    };
    const TubeKey key = a.tag ? TubeKey::ForTag(bytes(*a.tag, "the tag ID"))
                              : TubeKey::ForTube(bytes(*a.letter, "the tube letter"),
                                                 bytes(*a.number, "the tube number"), codePage);
    if (!key.Valid())
        return Usage();

    // The rows' CR LF as they are, on every platform.
    UseBinaryStandardOutput();
    if (!a.json) {
        std::string header(kCsvHeader);
        header += kCsvLineEnd;
        std::fwrite(header.data(), 1, header.size(), stdout);
    }
    std::int64_t printed = 0;
    HistoryScanCallbacks callbacks;
    callbacks.rows = [&](std::vector<HistoryRow>& day) {
        for (const HistoryRow& row : day)
            a.json ? PrintJson(row, codePage) : PrintCsv(row, codePage);
        printed += static_cast<std::int64_t>(day.size());
    };
    const HistoryScanResult result =
        ScanTubeHistory(source.folder, source.base, key, ListNamesIn(source.programDir), callbacks);
    std::fflush(stdout);
    if (result.status == HistoryScanResult::Status::FolderUnreadable) {
        std::fprintf(stderr, "The log folder \"%s\" could not be read: %s\n", source.folder.c_str(),
                     result.reason.c_str());
        return kUnreadable;
    }
    if (result.counts.unreadableFiles > 0)
        std::fprintf(stderr, "%d file%s could not be read\n", result.counts.unreadableFiles,
                     result.counts.unreadableFiles == 1 ? "" : "s");
    if (result.counts.badRows > 0)
        std::fprintf(stderr, "%lld row%s skipped\n", static_cast<long long>(result.counts.badRows),
                     result.counts.badRows == 1 ? " was" : "s were");
    // Files that could not be read may hold the tube's rows: "could not
    // look" is not "no history".
    if (printed > 0)
        return kFound;
    return result.counts.unreadableFiles > 0 ? kUnreadable : kNoRows;
}

} // namespace qx::tool
