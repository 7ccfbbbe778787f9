// The sampling runs: one row per "Write Sample End" row of the log, which
// holds the sample's start and end times and both flow rates, with the
// sampled volume of a pumped sample in litres: the mean of the start and end
// flow rates (ml/min) times the duration in minutes, over 1000. A diffusive
// sample has no volume. Where the volume cannot be worked out (a start or
// end time that cannot be read or stays ambiguous, an end before the start,
// a flow rate missing, not a number or 0, a sampling mode of neither kind)
// it stays empty and the Note says why: never a wrong number. A run across a
// change of the clocks lasted the time that passed (the Note says the clocks
// changed); a start or end in the hour the clocks went back, which came
// twice, gives neither duration nor volume.
//
// A "Write Sample End" row with a blank TAG ID was logged before the program
// had read a tag: it is shown with the tube letter and number it logged, an
// empty TAG ID and a note, and counted in the summary.
//
// For a window: run ScanSampleRuns on a thread of its own with a cancel flag;
// `runs` hands on each day's runs as the scan reads them; show kRunColumns
// and RunTexts, sort with CompareRuns, export with RecordCsvHeader and
// RecordCsvLine, and say RunsSummaryText.
#pragma once

#include "quendrix/records/CsvHistory.h"
#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"
#include "quendrix/records/RecordStore.h"
#include "quendrix/records/RecordTable.h"
#include "quendrix/records/TubeRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qx {

enum class RunColumn {
    Logged,
    TagId,
    TubeLetter,
    TubeNumber,
    SampleRef,
    PumpRef,
    SamplingMode,
    StartTime,
    EndTime,
    StartFlow,
    EndFlow,
    Duration,
    Volume,
    Note,
    Count
};

inline constexpr std::array<RecordColumn, static_cast<std::size_t>(RunColumn::Count)> kRunColumns =
    {{
        {"Logged", RecordColumn::Kind::Time, false},
        {"TAG ID", RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvTubeLetter].name, RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvTubeNumber].name, RecordColumn::Kind::Number, false},
        {kCsvColumns[CsvSampleRef].name, RecordColumn::Kind::Text, true},
        {kCsvColumns[CsvPumpRef].name, RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvSamplingMode].name, RecordColumn::Kind::Text, false},
        {"Start Time", RecordColumn::Kind::Time, false},
        {"End Time", RecordColumn::Kind::Time, false},
        {"Start Flow (ml/min)", RecordColumn::Kind::Number, false},
        {"End Flow (ml/min)", RecordColumn::Kind::Number, false},
        {"Duration (min)", RecordColumn::Kind::Number, false},
        {"Volume (L)", RecordColumn::Kind::Number, false},
        {"Note", RecordColumn::Kind::Text, false},
    }};

// One sampling run. Texts are 8-bit as the log holds them, without
// surrounding blanks; times are as RecordTimeText gives them.
struct SampleRun {
    CivilDateTime day;    // of the log file
    std::string fileName; // file system encoding
    std::string logged;   // the row's Time
    std::optional<CivilDateTime> loggedTime;
    std::string tagId, letter, number, sampleRef, pumpRef, samplingMode;
    std::string startTime, endTime;
    std::optional<CivilDateTime> start, end;
    std::string startFlow, endFlow; // ml/min, as logged
    std::optional<std::int64_t> durationSeconds;
    std::optional<double> volumeLitres;
    std::string note;
    bool timeNote = false; // a time could not be read or stayed ambiguous
};

// The run that a "Write Sample End" row (logged in `file`) stands for,
// reading its times with `reader`; its duration is the time that passed in
// `zone` (RecordScanOptions::zone).
SampleRun ReadSampleRun(const LogFileInfo& file, const LogRow& row, LogTimeReader& reader,
                        const LocalZone& zone = {});

// The run's texts in kRunColumns' order: the duration in minutes with up to
// two decimals, the volume in litres with up to three ("46.8", "0.125").
std::vector<std::string> RunTexts(const SampleRun& run);

// <0, 0, >0 as `a` sorts before, with or after `b` in `column`.
int CompareRuns(const SampleRun& a, const SampleRun& b, RunColumn column);

// Which runs to read; a member left empty does not filter.
struct RunFilter {
    // The days of the log files, inclusive.
    std::optional<CivilDateTime> from, to;
    // The tube, by TAG ID or by letter and number (TubeKey's rules).
    std::optional<TubeKey> tube;
    // The sample reference, without regard to case.
    std::string sampleRef;
    // The code page whose letters' case the sample reference ignores
    // (CaseFolded); without one, only A to Z's.
    std::optional<CodePage> codePage;

    bool MatchesDay(const CivilDateTime& day) const;
    // Whether a "Write Sample End" row is of the tube and the reference.
    bool Matches(const LogRow& row) const;
};

struct RunsSummary {
    int runs = 0;
    int withVolume = 0;
    int withoutTagId = 0;
    int timeNotes = 0; // runs with a time that could not be read or stayed ambiguous
};

struct RunsScanCallbacks {
    // The runs of one day, in the order they were logged. The vector is the
    // scan's: a reader may move the runs out; what it leaves in it, the scan
    // refills with a later day's runs.
    std::function<void(std::vector<SampleRun>& runs)> runs;
    // Before each file and once at the end (done == total).
    std::function<void(int filesDone, int filesTotal)> progress;
};

struct RunsScanResult {
    LogScanResult scan;
    RunsSummary summary;
};

// The runs of `store`'s records; `options` gives the formats in force and
// the zone.
RunsScanResult ScanSampleRuns(const RecordStore& store, const RecordScanOptions& options,
                              const RunFilter& filter, const RunsScanCallbacks& callbacks,
                              const std::atomic<bool>* cancel = nullptr);
// The same over today's store of the options' folder (FolderStoreOf).
RunsScanResult ScanSampleRuns(const RecordScanOptions& options, const RunFilter& filter,
                              const RunsScanCallbacks& callbacks,
                              const std::atomic<bool>* cancel = nullptr);

// "52 sampling runs, 48 with a volume", then "; 1 run had no TAG ID", "; 2
// runs have a time that is unreadable or ambiguous", "; 1 file could not be read", "; 2
// rows were skipped" where there are such.
std::string RunsSummaryText(const RunsSummary& summary, const LogScanCounts& counts);

} // namespace qx
