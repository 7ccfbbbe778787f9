// The records of one log file turned into rows: by the quoting rules where they are
// well formed, else line by line as the earlier version wrote them, with the
// rows that a cut-off row ran into counted as bad.
#pragma once

#include "ColumnLayout.h"
#include "LogText.h"
#include "OperationNames.h"
#include "quendrix/log/CsvQuoting.h"
#include "quendrix/records/CsvRecordParser.h"
#include "quendrix/records/LogScan.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::detail {

// Reads texts that should each be exactly one record, with one parser whose
// memory serves from text to text.
class OneRecordReader {
public:
    OneRecordReader()
        : parser_([this](const CsvRecordParser::RecordView& record) {
              if (++records_ > 1 || record.kind != CsvRecordParser::Record::Complete)
                  return;
              fields_.resize(record.fields.size());
              for (std::size_t i = 0; i < fields_.size(); ++i)
                  fields_[i].assign(record.fields[i]);
              complete_ = true;
          }) {}
    OneRecordReader(const OneRecordReader&) = delete;
    OneRecordReader& operator=(const OneRecordReader&) = delete;

    // The fields of `text` when it is exactly one complete record; valid
    // until the next call.
    std::optional<std::span<const std::string>> Read(std::string_view text) {
        records_ = 0;
        complete_ = false;
        parser_.Feed(text);
        parser_.Finish();
        if (records_ != 1 || !complete_)
            return std::nullopt;
        return std::span<const std::string>(fields_);
    }

private:
    CsvRecordParser parser_;
    std::vector<std::string> fields_;
    int records_ = 0;
    bool complete_ = false;
};

// Whether a text holds given bytes: one byte by memchr, more by
// Boyer-Moore-Horspool, which skips through a line in steps of the bytes'
// length.
class BytesSearch {
public:
    explicit BytesSearch(std::string_view bytes)
        : bytes_(bytes), searcher_(bytes.begin(), bytes.end()) {}

    bool Holds(std::string_view text) const {
        if (bytes_.size() <= 1)
            return bytes_.empty() || text.find(bytes_.front()) != std::string_view::npos;
        return std::search(text.begin(), text.end(), searcher_) != text.end();
    }

private:
    std::string_view bytes_;
    std::boyer_moore_horspool_searcher<std::string_view::const_iterator> searcher_;
};

// How many lines one row of the earlier version may span.
inline constexpr std::size_t kMaxJoinedLines = 8;

// A record as LogFileRows takes it from CsvRecordParser.
struct RecordFields {
    CsvRecordParser::Record kind = CsvRecordParser::Record::Complete;
    std::span<const std::string_view> fields;
    std::string_view raw; // the record's bytes without its line end
    bool lineEndInQuotes = false;
    bool operationInQuotes = false;
};

// Whether a record's text may be a header line: its first field is "Time".
inline bool MayBeHeader(std::string_view text) {
    constexpr std::string_view kTime = "Time";
    static_assert(kCsvHeader.starts_with("Time,"));
    if (text.starts_with('"'))
        text.remove_prefix(1);
    return text.starts_with(kTime) &&
           (text.size() == kTime.size() || text[kTime.size()] == ',' || text[kTime.size()] == '"');
}

// The records of one file, turned into rows: the kept ones are handed on,
// the others counted, and what is no row is counted as bad.
class LogFileRows {
public:
    using Keep = std::function<bool(const LogRow&)>;
    using Sink = std::function<void(const LogRow& row)>;

    LogFileRows(const KnownListNames& lists, const Keep& keep, std::string_view mustHold, Sink sink)
        : lists_(lists), keep_(keep), mustHold_(mustHold), sink_(std::move(sink)) {}

    void Add(const CsvRecordParser::RecordView& record) {
        views_.assign(record.fields.begin(), record.fields.end());
        Add(RecordFields{record.kind, views_, record.raw, record.lineEndInQuotes,
                         record.operationInQuotes});
    }

    // A record that the parser's survey took, not split yet: the same steps as
    // Add's for a complete record.
    void AddRecord(std::string_view text, const CsvRecordParser::Survey& survey,
                   bool lineEndInQuotes) {
        if (MayBeHeader(text)) {
            // Perhaps a header: its names are needed.
            undone_.clear();
            views_.clear();
            for (CsvFieldWalk walk(text); !walk.Done();)
                views_.push_back(walk.Field(undone_));
            Add(RecordFields{CsvRecordParser::Record::Complete, views_, text, lineEndInQuotes,
                             survey.operationInQuotes});
            return;
        }
        if (survey.fields == layout_.fieldCount) {
            if (!lineEndInQuotes) {
                if (survey.operationInQuotes && HoldsLaterRow(text)) {
                    bad_ += 2;
                    return;
                }
                TakeRecord(text);
                return;
            }
            if (!survey.operationInQuotes || !AnyLineHoldsARow(text)) {
                TakeRecord(text);
                return;
            }
        }
        if (text.find('"') == std::string_view::npos) {
            ++bad_;
            return;
        }
        ReadLines(text);
    }

    void Add(const RecordFields& record) {
        using Record = CsvRecordParser::Record;
        if (record.kind == Record::TooLong) {
            ++bad_;
            return;
        }
        if (record.kind == Record::Complete) {
            if (IsHeader<std::string_view>(record.fields)) {
                layout_ = ColumnLayout::FromHeader(record.fields);
                ++good_;
                return;
            }
            if (record.fields.size() == layout_.fieldCount) {
                if (!record.lineEndInQuotes) {
                    // A row cut off inside a quoted field runs on into the
                    // row written after it; the comma of that row's fields
                    // is then inside the quotes.
                    if (record.operationInQuotes && HoldsLaterRow(record.raw)) {
                        bad_ += 2;
                        return;
                    }
                    TakeFields(record.fields, record.raw);
                    return;
                }
                // A row that starts on a line of its own inside the quotes
                // has its operation there too.
                if (!record.operationInQuotes || !AnyLineHoldsARow(record.raw)) {
                    TakeFields(record.fields, record.raw);
                    return;
                }
            }
        }
        if (record.raw.find('"') == std::string_view::npos) {
            ++bad_;
            return;
        }
        ReadLines(record.raw);
    }

    std::int64_t Good() const { return good_; }
    std::int64_t Bad() const { return bad_; }
    std::int64_t Rows() const { return rows_; }

private:
    enum class Holds { Row, CutRowAndRow, Nothing };

    // The row that `text` (a line, or lines joined) holds on its own: by the
    // quoting rules, or as the earlier version wrote it.
    std::optional<CsvFields> RowOf(std::string_view text) {
        const CsvTextShape shape = ShapeOfCsvText(text);
        if (shape.commas + 1 < layout_.fieldCount)
            return std::nullopt;
        // A quote left undoubled is the earlier version's; a text quoted as
        // the rules want may be this version's, whose quoting the earlier
        // version's split would keep in the fields.
        const bool strict = shape.strictlyQuoted;
        if (!strict) {
            if (auto row = EarlierVersionRow(text))
                return row;
        }
        const auto fields = oneRecord_.Read(text);
        if (fields && fields->size() == layout_.fieldCount && !IsHeader<std::string>(*fields))
            return layout_.Row(*fields);
        return strict ? EarlierVersionRow(text) : std::nullopt;
    }

    std::optional<CsvFields> EarlierVersionRow(std::string_view text) const {
        if (!layout_.known)
            return std::nullopt;
        auto split = SplitEarlierVersionRow(text, lists_);
        if (!split)
            return std::nullopt;
        CsvFields row;
        std::move(split->begin(), split->end(), row.begin());
        return row;
    }

    // Whether a row begins inside `text` after its own start: the rest of a
    // row that was being written when the one before it was cut off (a power
    // cut, a share dropped in the middle of an append). Its time is lost in
    // the cut row's text, so neither can be shown.
    bool HoldsLaterRow(std::string_view text) {
        for (std::size_t at = text.find(','); at != std::string_view::npos;
             at = text.find(',', at + 1)) {
            if (!StartsWithOperation(text.substr(at + 1)))
                continue;
            // After a time alone, this is the row's own operation.
            const std::string_view before = text.substr(0, at);
            const bool oneField =
                before.find(',') == std::string_view::npos ||
                (before.size() >= 2 && before.front() == '"' && before.back() == '"');
            // From the comma before the operation: a row with an empty time.
            if (!oneField && RowOf(text.substr(at)))
                return true;
        }
        return false;
    }

    Holds Read(std::string_view text, std::optional<CsvFields>& row) {
        if (HoldsLaterRow(text))
            return Holds::CutRowAndRow;
        row = RowOf(text);
        return row ? Holds::Row : Holds::Nothing;
    }

    static std::vector<std::pair<std::size_t, std::size_t>> Lines(std::string_view raw) {
        std::vector<std::pair<std::size_t, std::size_t>> lines; // begin and end in `raw`
        for (std::size_t at = 0; at <= raw.size();) {
            const std::size_t stop = LineEnd(raw, at);
            if (stop > at)
                lines.emplace_back(at, stop);
            at = stop + 1;
        }
        return lines;
    }

    bool AnyLineHoldsARow(std::string_view raw) {
        for (std::size_t at = 0; at < raw.size();) {
            const std::size_t stop = LineEnd(raw, at);
            if (RowOf(raw.substr(at, stop - at)))
                return true;
            at = stop + 1;
        }
        return false;
    }

    // A record that is no row as it stands: a quote that the earlier version
    // left undoubled made the quoted field run past the row's end, or a row was cut
    // off. It is taken line by line, joining a line with the next ones when
    // its comments hold line breaks, but never with a line that holds a row
    // of its own.
    void ReadLines(std::string_view raw) {
        const auto lines = Lines(raw);
        std::vector<std::optional<CsvFields>> rows(lines.size());
        std::vector<Holds> holds(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            holds[i] = Read(raw.substr(lines[i].first, lines[i].second - lines[i].first), rows[i]);
        for (std::size_t i = 0; i < lines.size();) {
            if (holds[i] != Holds::Nothing) {
                Take(holds[i], rows[i]);
                ++i;
                continue;
            }
            std::size_t next = i + 1;
            for (std::size_t j = i + 1;
                 j < lines.size() && j < i + kMaxJoinedLines && holds[j] == Holds::Nothing; ++j) {
                std::optional<CsvFields> joined;
                const Holds h =
                    Read(raw.substr(lines[i].first, lines[j].second - lines[i].first), joined);
                if (h != Holds::Nothing) {
                    Take(h, joined);
                    next = j + 1;
                    break;
                }
            }
            if (next == i + 1)
                ++bad_;
            i = next;
        }
    }

    void Take(Holds holds, std::optional<CsvFields>& row) {
        if (holds == Holds::CutRowAndRow) {
            bad_ += 2;
            return;
        }
        CsvFieldViews views;
        std::copy(row->begin(), row->end(), views.begin());
        KeepRow(LogRow(views));
    }

    // A well-formed record, its fields as the file lays them out.
    void TakeFields(std::span<const std::string_view> fields, std::string_view) {
        CsvFieldViews row;
        layout_.Map(fields, row);
        KeepRow(LogRow(row));
    }

    // A well-formed record not split yet.
    void TakeRecord(std::string_view text) {
        if (!mustHold_.Holds(text)) {
            ++good_;
            ++rows_;
            return;
        }
        if (layout_.knownFirst) {
            KeepRow(LogRow::OfRecord(text));
            return;
        }
        undone_.clear();
        views_.clear();
        for (CsvFieldWalk walk(text); !walk.Done();)
            views_.push_back(walk.Field(undone_));
        TakeFields(views_, text);
    }

    void KeepRow(const LogRow& row) {
        ++good_;
        ++rows_;
        if (!keep_ || keep_(row))
            sink_(row);
    }

    const KnownListNames& lists_;
    const Keep& keep_;
    BytesSearch mustHold_;
    Sink sink_;
    ColumnLayout layout_ = ColumnLayout::Known();
    OneRecordReader oneRecord_;
    std::vector<std::string_view> views_;
    std::string undone_;
    std::int64_t good_ = 0;
    std::int64_t bad_ = 0;
    std::int64_t rows_ = 0;
};

} // namespace qx::detail
