#include "quendrix/log/CsvHistory.h"

#include "LogFiles.h"
#include "quendrix/tag/Text.h"
#include "quendrix/tag/Utf8Path.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

namespace qx {

// --- the tube ---------------------------------------------------------------

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    return digits;
}

// Without the leading and trailing blanks and control characters, as TrimText.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 33)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33)
        text.remove_suffix(1);
    return text;
}

bool SameTubeNumber(std::string_view a, std::string_view b) {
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

TubeKey TubeKey::ForTube(std::string letter, std::string number) {
    TubeKey key;
    key.by = By::LetterNumber;
    key.letter = UpperAscii(TrimText(letter));
    key.number = TrimText(number);
    return key;
}

bool TubeKey::Valid() const {
    return by == By::TagId ? !tagId.empty() : !number.empty();
}

bool TubeKey::Matches(const CsvFields& row) const {
    return Matches(std::span<const std::string>(row));
}

bool TubeKey::Matches(std::span<const std::string> row) const {
    if (!Valid())
        return false;
    if (row.size() != CsvColumnCount)
        return false;
    if (by == By::TagId)
        return Trimmed(row[CsvTagNumber]) == tagId;
    const std::string_view rowLetter = Trimmed(row[CsvTubeLetter]);
    return rowLetter.size() == letter.size() &&
           (letter.empty() || UpperAscii(rowLetter) == letter) &&
           SameTubeNumber(Trimmed(row[CsvTubeNumber]), number);
}

// --- RFC 4180 records -------------------------------------------------------

CsvRecordParser::CsvRecordParser(Sink sink) : sink_(std::move(sink)) {}

std::string& CsvRecordParser::Field() {
    if (fields_.size() <= count_)
        fields_.resize(count_ + 1);
    return fields_[count_];
}

void CsvRecordParser::MarkTooLong() {
    tooLong_ = true;
    fields_.clear();
    fields_.shrink_to_fit();
    raw_.clear();
    raw_.shrink_to_fit();
    count_ = 0;
}

void CsvRecordParser::Append(std::string_view text) {
    recordStarted_ = true;
    recordBytes_ += text.size();
    if (recordBytes_ > kMaxRecordBytes && !tooLong_)
        MarkTooLong();
    if (!tooLong_)
        Field().append(text);
}

void CsvRecordParser::Raw(std::string_view bytes) {
    if (!tooLong_)
        raw_.append(bytes);
}

void CsvRecordParser::EndField() {
    Append({});
    ++recordBytes_;
    if (!tooLong_ && count_ + 1 >= kMaxFields)
        MarkTooLong();
    if (!tooLong_) {
        ++count_;
        Field().clear();
    }
    state_ = State::FieldStart;
}

void CsvRecordParser::Reset() {
    raw_.clear();
    count_ = 0;
    if (!fields_.empty())
        fields_[0].clear();
    recordBytes_ = 0;
    recordStarted_ = false;
    tooLong_ = false;
    state_ = State::FieldStart;
}

void CsvRecordParser::EndRecord() {
    if (recordStarted_) {
        if (tooLong_) {
            sink_(Record::TooLong, {}, {});
        } else {
            Field(); // a record that ends in an empty field has it too
            sink_(Record::Complete, std::span(fields_.data(), count_ + 1), raw_);
        }
    }
    Reset();
}

void CsvRecordParser::Feed(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const char c = bytes[i];
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (c == '\n') {
                ++i;
                continue;
            }
        }
        switch (state_) {
        case State::FieldStart:
        case State::Unquoted: {
            if (state_ == State::FieldStart && c == '"') {
                recordStarted_ = true;
                Raw(bytes.substr(i, 1));
                state_ = State::Quoted;
                ++i;
                break;
            }
            // A run of plain characters goes in at once.
            std::size_t end = i;
            while (end < n && bytes[end] != ',' && bytes[end] != '\r' && bytes[end] != '\n')
                ++end;
            if (end > i) {
                Append(bytes.substr(i, end - i));
                Raw(bytes.substr(i, end - i));
                state_ = State::Unquoted;
                i = end;
                break;
            }
            if (c == ',') {
                Raw(bytes.substr(i, 1));
                EndField();
            } else {
                skipLineFeed_ = c == '\r';
                EndRecord();
            }
            ++i;
            break;
        }
        case State::Quoted: {
            std::size_t end = i;
            while (end < n && bytes[end] != '"')
                ++end;
            if (end > i)
                Append(bytes.substr(i, end - i));
            Raw(bytes.substr(i, end < n ? end + 1 - i : end - i));
            if (end < n)
                state_ = State::QuoteInQuoted;
            i = end < n ? end + 1 : end;
            break;
        }
        case State::QuoteInQuoted:
            if (c != '\r' && c != '\n')
                Raw(bytes.substr(i, 1));
            if (c == '"') {
                Append("\"");
                state_ = State::Quoted;
            } else if (c == ',') {
                EndField();
            } else if (c == '\r' || c == '\n') {
                skipLineFeed_ = c == '\r';
                EndRecord();
            } else {
                // An undoubled quote inside a quoted field, as earlier
                // versions wrote a quote typed into the sample fields: it is
                // part of the text.
                Append("\"");
                Append(bytes.substr(i, 1));
                state_ = State::Quoted;
            }
            ++i;
            break;
        }
    }
}

void CsvRecordParser::Finish() {
    if (recordStarted_ && state_ == State::Quoted) {
        sink_(Record::Cut, {}, tooLong_ ? std::string_view() : std::string_view(raw_));
        Reset();
        return;
    }
    EndRecord();
}

std::optional<std::vector<std::string>> SplitEarlierVersionRow(std::string_view line) {
    constexpr std::size_t kBefore = CsvSampleRef;                          // 12 plain fields
    constexpr std::size_t kAfter = CsvColumnCount - CsvSampleComments - 1; // 6 plain fields
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t f = 0; f < kBefore; ++f) {
        const std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos)
            return std::nullopt;
        fields.emplace_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    std::size_t end = line.size();
    std::vector<std::string> tail;
    for (std::size_t f = 0; f < kAfter; ++f) {
        const std::size_t comma = end == 0 ? std::string_view::npos : line.rfind(',', end - 1);
        if (comma == std::string_view::npos || comma < start)
            return std::nullopt;
        tail.emplace(tail.begin(), line.substr(comma + 1, end - comma - 1));
        end = comma;
    }
    // "ref","comments"
    const std::string_view middle = line.substr(start, end - start);
    if (middle.size() < 5 || middle.front() != '"' || middle.back() != '"')
        return std::nullopt;
    const std::size_t split = middle.find("\",\"", 1);
    if (split == std::string_view::npos || split + 3 > middle.size() - 1)
        return std::nullopt;
    fields.emplace_back(middle.substr(1, split - 1));
    fields.emplace_back(middle.substr(split + 3, middle.size() - 1 - (split + 3)));
    fields.insert(fields.end(), tail.begin(), tail.end());
    return fields;
}

// --- times of day -----------------------------------------------------------

std::optional<int> TimeOfDaySeconds(std::string_view text) {
    auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    auto number = [&](std::size_t from, std::size_t count) {
        int v = 0;
        for (std::size_t k = 0; k < count; ++k)
            v = v * 10 + (text[from + k] - '0');
        return v;
    };
    // Candidates start right after a blank: "h:mm:ss" or "hh:mm:ss", with ':'
    // or '.' between the parts, and no digit directly after the seconds.
    std::optional<int> found;
    std::size_t foundEnd = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i - 1] != ' ' || !digit(i))
            continue;
        const std::size_t hourDigits = digit(i + 1) ? 2 : 1;
        std::size_t p = i + hourDigits;
        if (p >= text.size() || (text[p] != ':' && text[p] != '.'))
            continue;
        const char separator = text[p];
        if (!digit(p + 1) || !digit(p + 2) || p + 3 >= text.size() || text[p + 3] != separator ||
            !digit(p + 4) || !digit(p + 5) || digit(p + 6))
            continue;
        const int h = number(i, hourDigits);
        const int m = number(p + 1, 2);
        const int s = number(p + 4, 2);
        if (h > 23 || m > 59 || s > 59)
            continue;
        found = h * 3600 + m * 60 + s;
        foundEnd = p + 6;
    }
    if (!found) {
        // A text with no blank is a date alone: midnight.
        if (text.find(' ') == std::string_view::npos && !text.empty())
            return 0;
        return std::nullopt;
    }
    std::size_t k = foundEnd;
    while (k < text.size() && text[k] == ' ')
        ++k;
    if (k < text.size()) {
        const int hour = *found / 3600;
        const char marker = text[k];
        if ((marker == 'P' || marker == 'p') && hour < 12)
            *found += 12 * 3600;
        else if ((marker == 'A' || marker == 'a') && hour == 12)
            *found -= 12 * 3600;
    }
    return found;
}

// --- the scan ---------------------------------------------------------------

namespace {

struct LogFileName {
    std::string name;
    std::string date; // YYYYMMDD
    CsvLogKind kind;
};

// "<base>_Read_YYYYMMDD.csv" or "<base>_Write_YYYYMMDD.csv": the base name
// (which may itself hold "_Read_"), the kind and the date; nothing for other
// names.
struct ParsedName {
    std::string base;
    std::string date;
    CsvLogKind kind;
};

std::optional<ParsedName> ParseLogFileName(std::string_view name) {
    constexpr std::string_view kExtension = ".csv";
    if (name.size() < 8 + kExtension.size() || !name.ends_with(kExtension))
        return std::nullopt;
    const std::string_view stem = name.substr(0, name.size() - kExtension.size());
    const std::string_view date = stem.substr(stem.size() - 8);
    if (!AllDigits(date))
        return std::nullopt;
    const std::string_view front = stem.substr(0, stem.size() - 8);
    for (const auto& [marker, kind] : {std::pair{std::string_view("_Read_"), CsvLogKind::Read},
                                       std::pair{std::string_view("_Write_"), CsvLogKind::Write}}) {
        if (front.ends_with(marker))
            return ParsedName{std::string(front.substr(0, front.size() - marker.size())),
                              std::string(date), kind};
    }
    return std::nullopt;
}

bool IsHeader(std::span<const std::string> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] != CsvColumnName(i))
            return false;
    return true;
}

struct TimedRow {
    HistoryRow row;
    int time = 0; // seconds into the day, carried forward when unknown
};

enum class FileOutcome { Read, Unreadable, Cancelled };

// How many lines one row of the earlier version may span.
constexpr std::size_t kMaxJoinedLines = 8;

// Streams one file, keeping the tube's rows.
FileOutcome ReadLogFile(const std::string& path, const LogFileName& file, const TubeKey& key,
                        std::vector<TimedRow>& kept, HistoryCounts& counts,
                        const std::atomic<bool>* cancel) {
    std::int64_t goodRecords = 0;
    std::int64_t badRecords = 0;
    int lastTime = 0;
    // Only the tube's rows are copied; the parser's field texts are reused.
    auto Take = [&](std::span<std::string> fields) {
        ++goodRecords;
        if (IsHeader(fields))
            return;
        ++counts.rows;
        if (!key.Matches(fields))
            return;
        CsvFields row;
        std::copy(fields.begin(), fields.end(), row.begin());
        if (const auto time = TimeOfDaySeconds(row[CsvTime]))
            lastTime = *time;
        kept.push_back({HistoryRow{std::move(row), file.kind, file.name}, lastTime});
    };
    std::vector<std::pair<std::size_t, std::size_t>> lines; // begin and end in `raw`
    CsvRecordParser parser([&](CsvRecordParser::Record record, std::span<std::string> fields,
                               std::string_view raw) {
        if (record == CsvRecordParser::Record::Complete && fields.size() == CsvColumnCount) {
            Take(fields);
            return;
        }
        if (record == CsvRecordParser::Record::TooLong || raw.find('"') == std::string_view::npos) {
            ++badRecords;
            return;
        }
        // A quote the earlier version left undoubled can make RFC 4180 run
        // past the row's end: the record is taken line by line, joining a
        // line with the next ones when its comments hold line breaks.
        lines.clear();
        for (std::size_t at = 0; at <= raw.size();) {
            std::size_t stop = raw.find_first_of("\r\n", at);
            if (stop == std::string_view::npos)
                stop = raw.size();
            if (stop > at)
                lines.emplace_back(at, stop);
            at = stop + 1;
        }
        for (std::size_t i = 0; i < lines.size();) {
            std::size_t joined = i;
            std::optional<std::vector<std::string>> split;
            for (; joined < lines.size() && joined < i + kMaxJoinedLines && !split; ++joined)
                split = SplitEarlierVersionRow(
                    raw.substr(lines[i].first, lines[joined].second - lines[i].first));
            if (split) {
                Take(*split);
                i = joined;
            } else {
                ++badRecords;
                ++i;
            }
        }
    });

    if (cancel && cancel->load(std::memory_order_relaxed))
        return FileOutcome::Cancelled;
    const detail::StreamOutcome outcome =
        detail::StreamRegularFile(path, [&](std::string_view bytes) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return false;
            parser.Feed(bytes);
            return true;
        });
    switch (outcome) {
    case detail::StreamOutcome::NotOpened:
        return FileOutcome::Unreadable;
    case detail::StreamOutcome::Stopped:
        return FileOutcome::Cancelled;
    case detail::StreamOutcome::Done:
        parser.Finish();
        break;
    case detail::StreamOutcome::Failed:
        break;
    }
    const bool failed = outcome == detail::StreamOutcome::Failed;
    counts.badRows += badRecords;
    // A file with nothing that reads as a row (binary junk, one endless line)
    // counts as unreadable, not as an empty log.
    if (failed || (goodRecords == 0 && badRecords > 0))
        return FileOutcome::Unreadable;
    return FileOutcome::Read;
}

// The day's rows of both files, each file's order kept, merged on time.
std::vector<HistoryRow> MergeDay(std::vector<TimedRow>& reads, std::vector<TimedRow>& writes) {
    std::vector<HistoryRow> day;
    day.reserve(reads.size() + writes.size());
    std::size_t r = 0, w = 0;
    while (r < reads.size() || w < writes.size()) {
        const bool takeRead =
            w == writes.size() || (r < reads.size() && reads[r].time <= writes[w].time);
        day.push_back(std::move(takeRead ? reads[r++].row : writes[w++].row));
    }
    return day;
}

} // namespace

HistoryScanResult ScanTubeHistory(const std::string& folder, const std::string& baseName,
                                  const TubeKey& key, const HistoryScanCallbacks& callbacks,
                                  const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    HistoryScanResult result;
    std::vector<LogFileName> files;
    // An empty folder text names no folder (not the current one).
    std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
    fs::directory_iterator it;
    if (!folder.empty())
        it = fs::directory_iterator(Utf8Path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = PathUtf8(it->path().filename());
        const auto parsed = ParseLogFileName(name);
        if (!parsed)
            continue;
        if (parsed->base != baseName) {
            ++result.counts.otherBaseFiles;
            continue;
        }
        files.push_back({name, parsed->date, parsed->kind});
    }
    if (ec) {
        result.status = HistoryScanResult::Status::FolderUnreadable;
        result.reason = ec.message();
        return result;
    }
    std::sort(files.begin(), files.end(), [](const LogFileName& a, const LogFileName& b) {
        return a.date != b.date ? a.date < b.date : a.kind < b.kind;
    });
    result.counts.logFiles = static_cast<int>(files.size());

    const int total = static_cast<int>(files.size());
    std::vector<TimedRow> reads, writes;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (callbacks.progress)
            callbacks.progress(static_cast<int>(i), total);
        const LogFileName& file = files[i];
        auto& kept = file.kind == CsvLogKind::Read ? reads : writes;
        const std::string path = PathUtf8(Utf8Path(folder) / Utf8Path(file.name));
        switch (ReadLogFile(path, file, key, kept, result.counts, cancel)) {
        case FileOutcome::Read:
            break;
        case FileOutcome::Unreadable:
            ++result.counts.unreadableFiles;
            break;
        case FileOutcome::Cancelled:
            result.status = HistoryScanResult::Status::Cancelled;
            return result;
        }
        const bool dayEnds = i + 1 == files.size() || files[i + 1].date != file.date;
        if (dayEnds) {
            if (!reads.empty() || !writes.empty()) {
                std::vector<HistoryRow> day = MergeDay(reads, writes);
                if (callbacks.rows)
                    callbacks.rows(day);
            }
            reads.clear();
            writes.clear();
        }
    }
    if (callbacks.progress)
        callbacks.progress(total, total);
    return result;
}

TubeHistory ReadTubeHistory(const std::string& folder, const std::string& baseName,
                            const TubeKey& key) {
    TubeHistory history;
    HistoryScanCallbacks callbacks;
    callbacks.rows = [&](std::vector<HistoryRow>& day) {
        std::move(day.begin(), day.end(), std::back_inserter(history.rows));
    };
    history.result = ScanTubeHistory(folder, baseName, key, callbacks);
    return history;
}

// --- the summary ------------------------------------------------------------

HistorySummary SummarizeHistory(const std::vector<HistoryRow>& rows) {
    HistorySummary summary;
    summary.rows = static_cast<int>(rows.size());
    if (rows.empty())
        return summary;
    summary.firstSeen = rows.front().fields[CsvTime];
    summary.lastSeen = rows.back().fields[CsvTime];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CsvFields& f = rows[i].fields;
        if (TrimText(f[CsvOperation]) == kCsvSampleStart)
            ++summary.samples;
        if (rows[i].kind == CsvLogKind::Write)
            ++summary.writes;
        if (i > 0 && TrimText(f[CsvTubeStatus]) != TrimText(rows[i - 1].fields[CsvTubeStatus]))
            ++summary.statusChanges;
    }
    return summary;
}

namespace {

std::string Count(std::int64_t n, const char* one, const char* many) {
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
    if (counts.unreadableFiles > 0)
        text += "; " + Count(counts.unreadableFiles, "file", "files") + " could not be read";
    if (counts.badRows > 0)
        text += "; " + Count(counts.badRows, "row was", "rows were") + " skipped";
    return text;
}

} // namespace qx
