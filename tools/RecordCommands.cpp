// quendrix-tool tubes and samples: the tube register and the sampling runs,
// from all the daily CSV files of a log folder.
//
//   tubes (--logs DIR [--base NAME] | --settings FILE) [--lists DIR]
//         [--open-older-than DAYS] [--cycles-at-least N] [--json]
//   tubes (--logs DIR [--base NAME] | --settings FILE) [--lists DIR] --duplicates [--json]
//         every letter and number that the logs show on more than one TAG
//         ID (each tag's latest state), a line per tag, seen last first
//   samples (--logs DIR [--base NAME] | --settings FILE) [--lists DIR]
//           [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--tag ID | --tube LETTER NUMBER] [--json]
//
// Output: the table's header line and one CSV line per row (CR LF line ends,
// quoted as the log quotes its rows), or with --json one object per line
// keyed by the column headers. Texts are UTF-8. The summary line goes to the
// standard error. Exit codes as history's: 0 rows found, 1 none, 2 the folder
// or the settings file (or log files, and no row was found) could not be
// read, 64 a malformed command line.
#include "Commands.h"
#include "Json.h"
#include "LogSource.h"
#include "StandardOutput.h"
#include "quendrix/base/LocalClock.h"
#include "quendrix/records/RegisterTubeLookup.h"
#include "quendrix/records/SampleRuns.h"
#include "quendrix/records/TubeRegister.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>

namespace qx::tool {

namespace {

int Usage(const char* usage) {
    std::fprintf(stderr, "usage: quendrix-tool %s\n", usage);
    return kUsageError;
}

constexpr const char* kTubesUsage =
    "tubes (--logs DIR [--base NAME] | --settings FILE) [--lists DIR] [--open-older-than DAYS] "
    "[--cycles-at-least N] [--duplicates] [--json]";
constexpr const char* kSamplesUsage =
    "samples (--logs DIR [--base NAME] | --settings FILE) [--lists DIR] [--from YYYY-MM-DD] "
    "[--to YYYY-MM-DD] [--tag ID | --tube LETTER NUMBER] [--json]";

// A count of days or cycles: digits only, at most nine of them.
std::optional<int> Count(const std::optional<std::string>& word) {
    if (!word || word->empty() || word->size() > 9 ||
        word->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(*word);
}

// Prints one table: its header (CSV only) and rows, the texts turned from
// the code page into UTF-8.
class TablePrinter {
public:
    TablePrinter(std::span<const RecordColumn> columns, bool json, const CodePage& codePage)
        : columns_(columns), json_(json), codePage_(codePage) {
        // The rows' CR LF as they are, on every platform.
        if (!json_)
            out_.Line(codePage_.ToUtf8(RecordCsvHeader(columns_)), kCsvLineEnd);
    }

    void Row(const std::vector<std::string>& texts) {
        ++printed_;
        if (!json_) {
            out_.Line(codePage_.ToUtf8(RecordCsvLine(columns_, texts)), kCsvLineEnd);
            return;
        }
        std::string line = "{";
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (c > 0)
                line += ", ";
            line += JsonQuote(std::string(columns_[c].header)) + ": " +
                    JsonQuote(codePage_.ToUtf8(c < texts.size() ? texts[c] : std::string()));
        }
        out_.Line(line + "}", "\n");
    }

    std::int64_t Printed() const { return printed_; }

private:
    const TextOutput out_;
    std::span<const RecordColumn> columns_;
    bool json_;
    const CodePage& codePage_;
    std::int64_t printed_ = 0;
};

// What both commands end with: the summary, or why nothing could be looked at.
int Finish(const LogSource& source, const LogScanResult& scan, const std::string& summary,
           std::int64_t printed) {
    std::fflush(stdout);
    if (scan.status == LogScanResult::Status::FolderUnreadable) {
        SayFolderUnreadable(source, scan);
        return kUnreadable;
    }
    std::fprintf(stderr, "%s\n", summary.c_str());
    return ExitCodeFor(printed, scan.counts);
}

RecordScanOptions Options() {
    // The logs themselves are the store's (StoreOf).
    RecordScanOptions options;
    // No regional formats of its own: every row is read by the date order
    // its Time column shows against its file's day.
    options.now = LocalNow();
    options.zone = SystemZoneMoment;
    return options;
}

// A letter and number on more than one tag: a line per tag.
constexpr std::array<RecordColumn, 4> kDuplicateColumns = {{
    {kCsvColumns[CsvTubeLetter].name, RecordColumn::Kind::Text, false},
    {kCsvColumns[CsvTubeNumber].name, RecordColumn::Kind::Number, false},
    {"TAG ID", RecordColumn::Kind::Text, false},
    {"Last Seen", RecordColumn::Kind::Time, false},
}};

int RunDuplicates(const LogSource& source, RecordScanOptions options, bool json,
                  const CodePage& codePage) {
    // The lookup reads today's store of the options' folder, as the program's
    // does: the same logs StoreOf(source) reads.
    options.folder = source.folder;
    options.baseName = source.base;
    options.lists = ListNamesIn(source.programDir);
    RegisterTubeLookup lookup([&options] { return options; }, codePage);
    lookup.Read();
    TablePrinter printer(kDuplicateColumns, json, codePage);
    const auto groups = lookup.Duplicates();
    for (const auto& group : groups)
        for (const TubeNumberHolder& tag : group)
            printer.Row({tag.letter, tag.number, tag.holder.tagId, tag.holder.lastSeen});
    const std::string summary =
        std::to_string(groups.size()) +
        (groups.size() == 1 ? " letter and number is" : " letters and numbers are") +
        " on more than one TAG ID";
    return Finish(source, lookup.Scan(), summary, printer.Printed());
}

} // namespace

int RunTubes(const Args& args, const CodePage& codePage) {
    LogSourceArgs sourceArgs;
    std::optional<std::string> olderThan, cyclesAtLeast;
    bool json = false;
    bool duplicates = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (!sourceArgs.Take(args, i, ok)) {
            if (args[i] == "--open-older-than")
                ok = TakeValue(args, i, olderThan);
            else if (args[i] == "--cycles-at-least")
                ok = TakeValue(args, i, cyclesAtLeast);
            else if (args[i] == "--duplicates" && !duplicates)
                duplicates = true;
            else if (args[i] == "--json" && !json)
                json = true;
            else
                ok = false;
        }
        if (!ok)
            return Usage(kTubesUsage);
    }
    RegisterFilter filter;
    filter.openOlderThanDays = Count(olderThan);
    filter.thermalCyclesAtLeast = Count(cyclesAtLeast);
    if (!sourceArgs.Complete() || (olderThan && !filter.openOlderThanDays) ||
        (cyclesAtLeast && !filter.thermalCyclesAtLeast) ||
        (duplicates && (olderThan || cyclesAtLeast)))
        return Usage(kTubesUsage);

    const LogSource source = ResolveLogSource(sourceArgs, codePage);
    const RecordScanOptions options = Options();
    if (duplicates)
        return RunDuplicates(source, options, json, codePage);
    // The register is printed whole at the end: an entry changes until the
    // tube's last row is read.
    std::vector<TubeEntry> entries;
    RegisterScanCallbacks callbacks;
    callbacks.atEndOnly = true;
    callbacks.tubes = [&entries](std::vector<TubeEntry>& all) { entries = std::move(all); };
    const RegisterScanResult result = ScanTubeRegister(StoreOf(source), options, callbacks);
    TablePrinter printer(kRegisterColumns, json, codePage);
    if (result.scan.status == LogScanResult::Status::Done)
        for (const TubeEntry& entry : entries)
            if (filter.Matches(entry, options.now))
                printer.Row(RegisterTexts(entry));
    return Finish(source, result.scan, RegisterSummaryText(result.summary, result.scan.counts),
                  printer.Printed());
}

int RunSamples(const Args& args, const CodePage& codePage) {
    LogSourceArgs sourceArgs;
    std::optional<std::string> from, to, tag, letter, number;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (!sourceArgs.Take(args, i, ok)) {
            if (args[i] == "--from")
                ok = TakeValue(args, i, from);
            else if (args[i] == "--to")
                ok = TakeValue(args, i, to);
            else if (args[i] == "--tag")
                ok = TakeValue(args, i, tag);
            else if (args[i] == "--tube")
                ok = TakeValue(args, i, letter) && TakeValue(args, i, number);
            else if (args[i] == "--json" && !json)
                json = true;
            else
                ok = false;
        }
        if (!ok)
            return Usage(kSamplesUsage);
    }
    RunFilter filter;
    if (from)
        filter.from = CivilDateTime::FromIsoDate(*from);
    if (to)
        filter.to = CivilDateTime::FromIsoDate(*to);
    if (!sourceArgs.Complete() || (from && !filter.from) || (to && !filter.to) || (tag && number))
        return Usage(kSamplesUsage);

    const LogSource source = ResolveLogSource(sourceArgs, codePage);
    // A word the code page cannot hold matches no row: said, not searched.
    const auto bytes = [&codePage](const std::string& word, const char* what) {
        return codePage.FromUtf8(word, what, TextPlace::CsvLog);
    };
    if (tag || number) {
        filter.tube = tag ? TubeKey::ForTag(bytes(*tag, "the tag ID"))
                          : TubeKey::ForTube(bytes(*letter, "the tube letter"),
                                             bytes(*number, "the tube number"), codePage);
        if (!filter.tube->Valid())
            return Usage(kSamplesUsage);
    }

    TablePrinter printer(kRunColumns, json, codePage);
    RunsScanCallbacks callbacks;
    callbacks.runs = [&printer](std::vector<SampleRun>& runs) {
        for (const SampleRun& run : runs)
            printer.Row(RunTexts(run));
    };
    const RunsScanResult result = ScanSampleRuns(StoreOf(source), Options(), filter, callbacks);
    return Finish(source, result.scan, RunsSummaryText(result.summary, result.scan.counts),
                  printer.Printed());
}

} // namespace qx::tool
