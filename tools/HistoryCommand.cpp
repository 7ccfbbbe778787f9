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
#include "LogSource.h"
#include "StandardOutput.h"
#include "quendrix/records/CsvHistory.h"

#include <cstdio>
#include <optional>
#include <string>

namespace qx::tool {

namespace {

int Usage() {
    std::fprintf(stderr, "usage: quendrix-tool history (--logs DIR [--base NAME] | --settings "
                         "FILE) [--lists DIR] (--tag ID | --tube LETTER NUMBER) [--json]\n");
    return kUsageError;
}

struct HistoryArgs {
    LogSourceArgs source;
    std::optional<std::string> tag, letter, number;
    bool json = false;
};

// False for a malformed command line.
bool Parse(const Args& args, HistoryArgs& out) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool ok = true;
        if (out.source.Take(args, i, ok)) {
            if (!ok)
                return false;
            continue;
        }
        if (a == "--tag")
            ok = TakeValue(args, i, out.tag);
        else if (a == "--tube")
            ok = TakeValue(args, i, out.letter) && TakeValue(args, i, out.number);
        else if (a == "--json" && !out.json)
            out.json = true;
        else
            ok = false;
        if (!ok)
            return false;
    }
    const bool oneTube = out.tag.has_value() != out.number.has_value();
    return out.source.Complete() && oneTube;
}

void PrintCsv(const TextOutput& out, const HistoryRow& row, const CodePage& codePage) {
    out.Line(codePage.ToUtf8(CsvRowText(row.fields)), kCsvLineEnd);
}

void PrintJson(const TextOutput& out, const HistoryRow& row, const CodePage& codePage) {
    std::string line = "{";
    for (std::size_t c = 0; c < CsvColumnCount; ++c) {
        line += JsonQuote(std::string(CsvColumnName(c))) + ": " +
                JsonQuote(codePage.ToUtf8(row.fields[c])) + ", ";
    }
    line += "\"File\": " + JsonQuote(row.fileName) + "}";
    out.Line(line, "\n");
}

} // namespace

int RunHistory(const Args& args, const CodePage& codePage) {
    HistoryArgs a;
    if (!Parse(args, a))
        return Usage();

    const LogSource source = ResolveLogSource(a.source, codePage);
    // A word the code page cannot hold matches no row: said, not searched.
    const auto bytes = [&codePage](const std::string& word, const char* what) {
        return codePage.FromUtf8(word, what, TextPlace::CsvLog);
    };
    const TubeKey key = a.tag ? TubeKey::ForTag(bytes(*a.tag, "the tag ID"))
                              : TubeKey::ForTube(bytes(*a.letter, "the tube letter"),
                                                 bytes(*a.number, "the tube number"), codePage);
    if (!key.Valid())
        return Usage();

    // The rows' CR LF as they are, on every platform.
    const TextOutput out;
    if (!a.json)
        out.Line(kCsvHeader, kCsvLineEnd);
    std::int64_t printed = 0;
    HistoryScanCallbacks callbacks;
    callbacks.rows = [&](std::vector<HistoryRow>& day) {
        for (const HistoryRow& row : day)
            a.json ? PrintJson(out, row, codePage) : PrintCsv(out, row, codePage);
        printed += static_cast<std::int64_t>(day.size());
    };
    const HistoryScanResult result = ScanTubeHistory(StoreOf(source), key, callbacks);
    std::fflush(stdout);
    if (result.status == HistoryScanResult::Status::FolderUnreadable) {
        SayFolderUnreadable(source, result);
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
    return ExitCodeFor(printed, result.counts);
}

} // namespace qx::tool
