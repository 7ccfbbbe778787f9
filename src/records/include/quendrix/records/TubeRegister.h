// The tube register: one entry per tube ever logged, keyed by its TAG ID,
// with the tube as it was last logged, when it was first and last seen, its
// samples and its open sample, from every row of the log folder (one scan,
// LogScan.h). Memory grows with the number of tubes, not of rows.
//
// A row whose TAG ID is blank was logged before the program had read any tag
// (the TAG ID label shows a blank until then), so it cannot be told which
// tube it belongs to: it counts for no tube, and the summary counts such
// rows.
//
// For a window: run ScanTubeRegister on a thread of its own with a cancel
// flag; `tubes` hands on entries while the scan runs (add or replace them by
// TAG ID), `progress` the files done; filter with RegisterFilter, sort with
// CompareEntries, show kRegisterColumns and RegisterTexts, export with
// RecordCsvHeader and RecordCsvLine, and say RegisterSummaryText.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/records/KeyIndex.h"
#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"
#include "quendrix/records/RecordStore.h"
#include "quendrix/records/RecordTable.h"
#include "quendrix/records/TubeRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

enum class RegisterColumn {
    TagId,
    TubeLetter,
    TubeNumber,
    TubeType,
    Adsorbent,
    PackingDate,
    ThermalCycles,
    TdMethod,
    Status,
    FirstSeen,
    LastSeen,
    LastOperation,
    Samples,
    LastSampleRef,
    OpenSampleRef,
    OpenSince,
    OpenDays,
    Note,
    Count
};

inline constexpr std::array<RecordColumn, static_cast<std::size_t>(RegisterColumn::Count)>
    kRegisterColumns = {{
        {"TAG ID", RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvTubeLetter].name, RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvTubeNumber].name, RecordColumn::Kind::Number, false},
        {kCsvColumns[CsvTubeType].name, RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvAdsorbentPacking].name, RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvPackingDate].name, RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvThermalCycles].name, RecordColumn::Kind::Number, false},
        {kCsvColumns[CsvTdMethod].name, RecordColumn::Kind::Text, false},
        {kCsvColumns[CsvTubeStatus].name, RecordColumn::Kind::Text, false},
        {"First Seen", RecordColumn::Kind::Time, false},
        {"Last Seen", RecordColumn::Kind::Time, false},
        {"Last Operation", RecordColumn::Kind::Text, false},
        {"Samples", RecordColumn::Kind::Number, false},
        {"Last Sample Ref", RecordColumn::Kind::Text, true},
        {"Open Sample Ref", RecordColumn::Kind::Text, true},
        {"Open Since", RecordColumn::Kind::Time, false},
        {"Open Days", RecordColumn::Kind::Number, false},
        {"Note", RecordColumn::Kind::Text, false},
    }};

// One tube. Texts are 8-bit as the log holds them, without surrounding
// blanks; times are as RecordTimeText gives them.
struct TubeEntry {
    std::string tagId;
    // As the tube's last row logged them; the Packing Date as RecordDateText
    // gives it.
    std::string letter, number, tubeType, adsorbent, packingDate, thermalCycles, tdMethod, status;
    std::string firstSeen, lastSeen; // the Time of its first and last row
    std::optional<CivilDateTime> firstSeenTime, lastSeenTime;
    CivilDateTime firstDay, lastDay; // the days of those rows' files
    std::string lastOperation;
    int samples = 0;           // "Write Sample Start" rows
    std::string lastSampleRef; // of its last "Write Sample Start" or "Write Sample End" row
    // A "Write Sample Start" with no "Write Sample End" after it, nor a
    // later row that shows the sample gone (cleared, or the tag rewritten
    // for another tube).
    bool open = false;
    std::string openSampleRef;
    std::string openSince; // its Sample Start Time
    std::optional<CivilDateTime> openStart;
    CivilDateTime openLoggedDay; // the day the start was logged
    // Whole days from the start (or, when the start cannot be read, from the
    // day it was logged) to now.
    std::optional<std::int64_t> openDays;
    // What became of its last samples (abandoned, cleared, closed by a
    // rewrite, an end that is not its start's), then the times that could
    // not be read or stayed ambiguous and what was done.
    std::string note;
    bool timeNote = false;
};

// The entry's texts in kRegisterColumns' order.
std::vector<std::string> RegisterTexts(const TubeEntry& entry);

// <0, 0, >0 as `a` sorts before, with or after `b` in `column`: numbers by
// value, times by time, texts byte by byte; an empty value sorts first.
int CompareEntries(const TubeEntry& a, const TubeEntry& b, RegisterColumn column);

// Which entries to show; a member left empty does not filter.
struct RegisterFilter {
    // Open samples older than this many days (started more than that many
    // times 24 hours before now).
    std::optional<int> openOlderThanDays;
    std::optional<int> thermalCyclesAtLeast;
    std::string status; // the tube status, without regard to case
    // Last seen on a day at least this many days before now's.
    std::optional<int> notSeenForDays;
    // Contained, without regard to case, in the TAG ID, the letter and
    // number ("A42", "A 42" or the number alone) or a sample reference.
    std::string search;
    // The code page whose letters' case the status and the search ignore
    // (CaseFolded); without one, only A to Z's.
    std::optional<CodePage> codePage;

    bool Matches(const TubeEntry& entry, const CivilDateTime& now) const;
};

// What the summary says.
struct RegisterSummary {
    int tubes = 0;
    int openSamples = 0;
    std::int64_t rowsWithoutTagId = 0;
    int timeNotes = 0; // entries with a time that could not be read or stayed ambiguous
};

// The register, fed the rows in time order.
class TubeRegister {
public:
    TubeRegister(const RegionalFormats& formats, const CivilDateTime& now);
    ~TubeRegister();
    TubeRegister(const TubeRegister&) = delete;
    TubeRegister& operator=(const TubeRegister&) = delete;

    void Add(const LogFileInfo& file, const LogRow& row);
    void Add(const LogRecord& record) { Add(record.File(), record.Row()); }

    // The entries of the tubes that rows were added for since the last call,
    // as they stand now, by TAG ID.
    std::vector<TubeEntry> TakeChanged();
    // Every entry, by TAG ID.
    std::vector<TubeEntry> Entries() const;
    RegisterSummary Summary() const;

private:
    struct Tube;
    Tube& TubeOf(std::uint32_t number);
    const Tube& TubeOf(std::uint32_t number) const;
    // Makes the entry of tube `number` in `entry`, a TubeEntry as made.
    void Fill(std::uint32_t number, TubeEntry& entry) const;
    // A Packing Date as RecordDateText gives it, read the way `row` reads
    // its texts. Tubes packed together share their packing date: each text
    // is read once for all of them.
    const std::string& PackingDateText(std::string_view packing, const RowTimes& row) const;
    // The entries of the tubes `numbers`, by TAG ID.
    std::vector<TubeEntry> EntriesOf(const std::vector<std::uint32_t>& numbers) const;
    // A later row of a tube with an open sample that is neither its end nor
    // a new start: the sample is closed where the row shows the tag
    // rewritten for another tube (letter or number) or no sample on it (a
    // Clear TAG Info, which logs no row of its own).
    static void CloseLeftSample(Tube& tube, const LogRow& row);
    // An end row whose reference or start time is not its start's.
    void NoteEndAgainstStart(Tube& tube, const LogRow& row) const;
    static void NoteOpenSample(Tube& tube, std::initializer_list<std::string_view> what);

    LogTimeReader reader_;
    CivilDateTime now_;
    std::string dayText_; // the date of the last row's file, and its day
    CivilDateTime day_;
    KeyIndex<> index_; // the tubes' numbers by TAG ID
    // The tubes by number, in blocks that stay where they are as more come
    // (a tube is a score of texts: moving them all as a vector grows costs).
    static constexpr std::uint32_t kTubesPerBlock = 256;
    std::vector<std::unique_ptr<Tube[]>> tubes_;
    std::vector<std::uint32_t> changed_;
    static constexpr std::size_t kPackingDatesKept = 4096;
    mutable KeyIndex<> packingDates_; // by their texts and rows' ways
    mutable std::vector<std::string> packingShown_;
    mutable std::string packingKey_;
    std::int64_t rowsWithoutTagId_ = 0;
};

struct RegisterScanCallbacks {
    // Entries as they stand while the scan runs, after the first
    // thirty-second of the files and each time the files read have doubled
    // while more than a quarter of them are left, and at the end: those
    // whose tubes had rows since the last call.
    std::function<void(std::vector<TubeEntry>& changed)> tubes;
    // Hand `tubes` the entries at the end only, each tube's once, by TAG ID:
    // for a reader that shows nothing until the scan is done, which then
    // pays for no entry that a later row would change.
    bool atEndOnly = false;
    // Before each file and once at the end (done == total).
    std::function<void(int filesDone, int filesTotal)> progress;
};

struct RegisterScanResult {
    LogScanResult scan;
    RegisterSummary summary;
};

// The register of every record of `store`; `options` gives the formats in
// force and now.
RegisterScanResult ScanTubeRegister(const RecordStore& store, const RecordScanOptions& options,
                                    const RegisterScanCallbacks& callbacks,
                                    const std::atomic<bool>* cancel = nullptr);
// The same over today's store of the options' folder (FolderStoreOf).
RegisterScanResult ScanTubeRegister(const RecordScanOptions& options,
                                    const RegisterScanCallbacks& callbacks,
                                    const std::atomic<bool>* cancel = nullptr);

// "312 tubes, 4 with an open sample", then "; 3 rows had no TAG ID", "; 2
// tubes have a time that is unreadable or ambiguous", "; 1 file could not be read",
// "; 2 rows were skipped" where there are such.
std::string RegisterSummaryText(const RegisterSummary& summary, const LogScanCounts& counts);

} // namespace qx
