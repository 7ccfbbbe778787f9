/*
 * Finds one tube's rows across the log files and sums them up. A TubeKey picks rows by tag id, or
 * by tube letter and number, and gives the scan a text that every matching row must hold.
 * ScanTubeHistory runs a record store's scan with the key as its filter and hands on the matching
 * rows one day at a time. ReadTubeHistory gathers every day's rows into one list. SummarizeHistory
 * counts those rows, and HistorySummaryText puts that summary and the scan's counts into words.
 */
#include "quendrix/records/CsvHistory.h"

#include "LogText.h"
#include "quendrix/base/Text.h"
#include "quendrix/log/CsvQuoting.h"
#include "quendrix/records/CsvFolderStore.h"
#include "quendrix/records/TubeRecords.h"

#include <algorithm>
#include <iterator>

namespace qx {

using detail::AllDigits;
using detail::Trimmed;

// --- the tube ---------------------------------------------------------------

namespace {

std::string_view WithoutLeadingZeros(std::string_view digits) {
    // At least one digit is kept: "007" gives "7" and "000" gives "0".
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return digits;
}

bool SameTubeNumber(std::string_view a, std::string_view b) {
    // Numbers made only of digits compare by value, so "012" matches "12". Anything else must
    // match byte for byte, so "12A" does not match "12a".
    if (AllDigits(a) && AllDigits(b))
        return WithoutLeadingZeros(a) == WithoutLeadingZeros(b);
    return a == b;
}

} // namespace

TubeKey TubeKey::ForTag(std::string tagId) {
    TubeKey key;
    key.by = By::TagId;
    key.tagId = TrimText(tagId);
    return key;
}

TubeKey TubeKey::ForTube(std::string letter, std::string number, const CodePage& codePage) {
    TubeKey key;
    key.by = By::LetterNumber;
    key.letter = TrimText(letter);
    key.number = TrimText(number);
    key.codePage = codePage;
    return key;
}

bool TubeKey::Valid() const {
    // A tube key needs only its number: an empty letter matches only rows whose letter is empty
    // too.
    return by == By::TagId ? !tagId.empty() : !number.empty();
}

// The text is the tag id, or the number without leading zeros. A key of "007" then seeks "7",
// which every row numbered "7" or "0007" holds.
std::string TubeKey::MustHold() const {
    if (!Valid())
        return {};
    const std::string_view bytes = by == By::TagId     ? tagId
                                   : AllDigits(number) ? WithoutLeadingZeros(number)
                                                       : number;
    // A text with a quote is not sought; the key gives an empty text then.
    if (bytes.find(kCsvQuote) != std::string_view::npos)
        return {};
    return std::string(bytes);
}

bool TubeKey::Matches(const CsvFields& row) const {
    return Matches(std::span<const std::string>(row));
}

bool TubeKey::Matches(std::span<const std::string> row) const {
    // A row with more or fewer fields than the known columns never matches.
    if (row.size() != CsvColumnCount)
        return false;
    CsvFieldViews views;
    // The views point into `row`'s strings, which outlive the LogRow built from them.
    std::copy(row.begin(), row.end(), views.begin());
    return Matches(LogRow(views));
}

bool TubeKey::Matches(const LogRow& row) const {
    if (!Valid())
        return false;
    if (by == By::TagId)
        return Trimmed(row[CsvTagNumber]) == tagId;
    const std::string_view rowLetter = Trimmed(row[CsvTubeLetter]);
    // The size check keeps an empty letter from matching a row's letter. Letters compare
    // case-folded in the key's code page.
    return rowLetter.size() == letter.size() &&
           (letter.empty() || codePage->CaseFolded(rowLetter) == codePage->CaseFolded(letter)) &&
           SameTubeNumber(Trimmed(row[CsvTubeNumber]), number);
}

// --- the scan ---------------------------------------------------------------

HistoryScanResult ScanTubeHistory(const std::string& folder, const std::string& baseName,
                                  const TubeKey& key, const KnownListNames& lists,
                                  const HistoryScanCallbacks& callbacks,
                                  const std::atomic<bool>* cancel) {
    const CsvFolderStore store({folder, baseName, lists, {}, callbacks.readFile});
    return ScanTubeHistory(store, key, callbacks, cancel);
}

HistoryScanResult ScanTubeHistory(const RecordStore& store, const TubeKey& key,
                                  const HistoryScanCallbacks& callbacks,
                                  const std::atomic<bool>* cancel) {
    // The matching rows of the day being read. They are handed on and emptied at each day's end,
    // so the callback sees one day at a time.
    std::vector<HistoryRow> day;
    RecordRequest request;
    request.keep = [&key](const LogRecord& record) { return key.Matches(record.Row()); };
    request.mustHold = key.MustHold();
    RecordSink scan;
    scan.record = [&day](const LogRecord& record) {
        const LogFileInfo& file = record.File();
        day.push_back(HistoryRow{record.Row().Copy(), file.kind, file.name, file.date});
    };
    scan.dayEnd = [&](std::string_view) {
        if (callbacks.rows)
            callbacks.rows(day);
        day.clear();
    };
    scan.progress = callbacks.progress;
    return store.Records(request, scan, cancel);
}

TubeHistory ReadTubeHistory(const std::string& folder, const std::string& baseName,
                            const TubeKey& key, const KnownListNames& lists) {
    TubeHistory history;
    HistoryScanCallbacks callbacks;
    // Each day's rows are moved to the end of the list, so it keeps the order the scan met them
    // in.
    callbacks.rows = [&](std::vector<HistoryRow>& day) {
        std::move(day.begin(), day.end(), std::back_inserter(history.rows));
    };
    history.result = ScanTubeHistory(folder, baseName, key, lists, callbacks);
    return history;
}

// --- the summary ------------------------------------------------------------

HistorySummary SummarizeHistory(const std::vector<HistoryRow>& rows,
                                const RegionalFormats& formats) {
    HistorySummary summary;
    summary.rows = static_cast<int>(rows.size());
    if (rows.empty())
        return summary;
    const LogTimeReader reader(formats);
    const auto rowTimes = [&reader](const HistoryRow& row) {
        const auto day = CivilDateTime::FromFileDate(row.fileDate);
        // A row whose file date cannot be read gets no row times.
        return day ? reader.Row(TrimText(row.fields[CsvTime]), *day) : RowTimes{};
    };
    const auto seen = [&](const HistoryRow& row) {
        const std::string time = TrimText(row.fields[CsvTime]);
        return RecordTimeText(reader.Read(time, rowTimes(row)), time);
    };
    // The first and last rows give first and last seen, so the rows are expected in the order they
    // were read.
    summary.firstSeen = seen(rows.front());
    summary.lastSeen = seen(rows.back());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CsvFields& f = rows[i].fields;
        if (TrimText(f[CsvOperation]) == kCsvSampleStart)
            ++summary.samples;
        if (rows[i].kind == CsvLogKind::Write)
            ++summary.writes;
        // Each row whose trimmed status differs from the row before counts once: the statuses A,
        // A, B, A give two changes.
        if (i > 0 && TrimText(f[CsvTubeStatus]) != TrimText(rows[i - 1].fields[CsvTubeStatus]))
            ++summary.statusChanges;
    }
    return summary;
}

namespace {

std::string Count(std::int64_t n, const char* one, const char* many) {
    // Count(1, "row", "rows") gives "1 row"; both 0 and 3 take the plural.
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string HistorySummaryText(const HistorySummary& s, const HistoryCounts& counts) {
    std::string text;
    if (s.rows == 0) {
        text = "No rows of this tube";
    } else {
        text = "First seen " + s.firstSeen + ", last seen " + s.lastSeen + ": " +
               Count(s.rows, "row", "rows") + ", " + Count(s.samples, "sample", "samples") + ", " +
               Count(s.writes, "write", "writes") + ", " +
               Count(s.statusChanges, "status change", "status changes");
    }
    // The scan's counts are added even when no row was found, for example "No rows of this tube; 2
    // files could not be read".
    if (counts.unreadableFiles > 0)
        text += "; " + Count(counts.unreadableFiles, "file", "files") + " could not be read";
    if (counts.badRows > 0)
        text += "; " + Count(counts.badRows, "row was", "rows were") + " skipped";
    return text;
}

} // namespace qx
