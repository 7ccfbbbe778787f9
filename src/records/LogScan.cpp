#include "quendrix/records/LogScan.h"

#include "LogNameCase.h"
#include "LogText.h"
#include "quendrix/base/Utf8Path.h"
#include "quendrix/log/LogFiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

namespace qx {

using detail::AllDigits;
using detail::LineEnd;
using detail::Trimmed;

// --- the earlier version's rows --------------------------------------------

namespace {

// The Operation column's texts.
constexpr std::string_view kOperationNames[] = {kCsvReadTag, kCsvReadTube, kCsvWriteTube,
                                                kCsvSampleStart, kCsvSampleEnd};

bool IsOperationName(std::string_view text) {
    return std::find(std::begin(kOperationNames), std::end(kOperationNames), text) !=
           std::end(kOperationNames);
}

// Whether `text` begins with an operation name and the comma after it.
bool StartsWithOperation(std::string_view text) {
    if (text.empty() || (text.front() != 'R' && text.front() != 'W'))
        return false;
    return std::any_of(
        std::begin(kOperationNames), std::end(kOperationNames), [&](std::string_view name) {
            return text.size() > name.size() && text.starts_with(name) && text[name.size()] == ',';
        });
}

bool HasDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "1.250", " .   ": the masked box's text, each position a digit, a sign or
// a blank around the point.
bool LooksLikePressureRatio(std::string_view text) {
    return std::count(text.begin(), text.end(), '.') == 1 &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '+' || c == '-';
           });
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// More commas than this in the twelve fields before the sample pair are not
// tried: each one multiplies the ways to place them.
constexpr std::size_t kMaxExtraCommas = 12;

// The twelve fields before the sample pair, from `head` (without the comma
// that ends it). A comma beyond the eleven that separate them belongs to one
// of the four list names; see SplitEarlierVersionRow.
std::optional<std::array<std::string_view, CsvSampleRef>>
SplitEarlierVersionHead(std::string_view head, const KnownListNames& names) {
    constexpr std::size_t kFields = CsvSampleRef;
    // Begin and end of each piece between commas in `head`.
    std::array<std::pair<std::size_t, std::size_t>, kFields + kMaxExtraCommas> pieceAt;
    std::size_t count = 0;
    for (std::size_t at = 0;;) {
        if (count == pieceAt.size())
            return std::nullopt;
        const std::size_t comma = head.find(',', at);
        pieceAt[count++] = {at, comma == std::string_view::npos ? head.size() : comma};
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    if (count < kFields)
        return std::nullopt;
    const std::span pieces(pieceAt.data(), count);
    // Pieces first to last as one field.
    auto Join = [&](std::size_t first, std::size_t last) {
        return head.substr(pieces[first].first, pieces[last].second - pieces[first].first);
    };
    if (pieces.size() == kFields) {
        std::array<std::string_view, kFields> fields;
        for (std::size_t f = 0; f < kFields; ++f)
            fields[f] = Join(f, f);
        return fields;
    }
    if (!IsOperationName(Join(CsvOperation, CsvOperation)))
        return std::nullopt;

    // Every way of giving the extra pieces to the four list fields that the
    // fields between them allow. Before the lists come five fields without
    // commas.
    const std::size_t extra = pieces.size() - kFields;
    int allowed = 0;
    int bestKnown = -1;
    bool bestShared = false;
    std::array<std::string_view, kFields> firstAllowed;
    std::array<std::string_view, kFields> best;
    for (std::size_t a = 0; a <= extra; ++a) {
        for (std::size_t b = 0; a + b <= extra; ++b) {
            for (std::size_t c = 0; a + b + c <= extra; ++c) {
                const std::size_t d = extra - a - b - c;
                std::array<std::string_view, kFields> f;
                for (std::size_t k = 0; k < CsvTubeType; ++k)
                    f[k] = Join(k, k);
                std::size_t at = CsvTubeType;
                auto Take = [&](std::size_t more) {
                    const std::string_view text = Join(at, at + more);
                    at += more + 1;
                    return text;
                };
                f[CsvTubeType] = Take(a);
                f[CsvAdsorbentPacking] = Take(b);
                f[CsvPackingDate] = Take(0);
                f[CsvThermalCycles] = Take(0);
                f[CsvTdMethod] = Take(c);
                f[CsvPressureRatio] = Take(0);
                f[CsvTubeStatus] = Take(d);
                const std::string_view cycles = Trimmed(f[CsvThermalCycles]);
                if (!AllDigits(cycles) || !LooksLikePressureRatio(f[CsvPressureRatio]) ||
                    !HasDigit(f[CsvPackingDate]))
                    continue;
                if (allowed++ == 0)
                    firstAllowed = f;
                const int known = Contains(names.tubeTypes, f[CsvTubeType]) +
                                  Contains(names.adsorbents, f[CsvAdsorbentPacking]) +
                                  Contains(names.methods, f[CsvTdMethod]) +
                                  Contains(names.statuses, f[CsvTubeStatus]);
                if (known > bestKnown) {
                    bestKnown = known;
                    bestShared = false;
                    best = f;
                } else if (known == bestKnown) {
                    bestShared = true;
                }
            }
        }
    }
    if (allowed == 1)
        return firstAllowed;
    if (allowed > 1 && !bestShared)
        return best;
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> SplitEarlierVersionRow(std::string_view line,
                                                               const KnownListNames& names) {
    constexpr std::size_t kBefore = CsvSampleRef;                          // 12 plain fields
    constexpr std::size_t kAfter = CsvColumnCount - CsvSampleComments - 1; // 6 plain fields
    // The six fields after the pair, from the line's end.
    std::array<std::string_view, kAfter> tail;
    std::size_t end = line.size();
    for (std::size_t f = kAfter; f-- > 0;) {
        const std::size_t comma = end == 0 ? std::string_view::npos : line.rfind(',', end - 1);
        if (comma == std::string_view::npos)
            return std::nullopt;
        tail[f] = line.substr(comma + 1, end - comma - 1);
        end = comma;
    }
    // "ref","comments": it opens at the first quote after a comma once the
    // fields before it have their eleven separators and the comma after them.
    std::size_t open = std::string_view::npos;
    std::size_t commas = 0;
    for (std::size_t at = line.find(','); at < end; at = line.find(',', at + 1)) {
        if (++commas >= kBefore && line[at + 1] == '"') {
            open = at + 1;
            break;
        }
    }
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::string_view middle = line.substr(open, end - open);
    if (middle.size() < 5 || middle.back() != '"')
        return std::nullopt;
    const std::size_t split = middle.find("\",\"", 1);
    if (split == std::string_view::npos || split + 3 > middle.size() - 1)
        return std::nullopt;
    const auto head = SplitEarlierVersionHead(line.substr(0, open - 1), names);
    if (!head)
        return std::nullopt;
    std::vector<std::string> fields(head->begin(), head->end());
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

// "<base>_Read_YYYYMMDD.csv" or "<base>_Write_YYYYMMDD.csv", compared as the
// file system compares names (LogNameKey).
class LogFileNames {
public:
    explicit LogFileNames(std::string_view baseName)
        : base_(detail::LogNameKey(baseName)), read_(detail::LogNameKey("_Read_")),
          write_(detail::LogNameKey("_Write_")), extension_(detail::LogNameKey(".csv")) {}

    enum class Match { Ours, OtherBase, None };
    // The kind and the date of one of the base name's logs; OtherBase for a
    // log of another base name (which may itself hold "_Read_").
    Match Parse(std::string_view fileName, LogFileInfo& out) const {
        const std::string key = detail::LogNameKey(fileName);
        const std::string_view name = key;
        if (name.size() < 8 + extension_.size() || !name.ends_with(extension_))
            return Match::None;
        const std::string_view stem = name.substr(0, name.size() - extension_.size());
        const std::string_view date = stem.substr(stem.size() - 8);
        if (!AllDigits(date))
            return Match::None;
        const std::string_view front = stem.substr(0, stem.size() - 8);
        for (const auto& [marker, kind] :
             {std::pair{std::string_view(read_), CsvLogKind::Read},
              std::pair{std::string_view(write_), CsvLogKind::Write}}) {
            if (!front.ends_with(marker))
                continue;
            if (front.substr(0, front.size() - marker.size()) != base_)
                return Match::OtherBase;
            out = {std::string(fileName), std::string(date), kind};
            return Match::Ours;
        }
        return Match::None;
    }

private:
    std::string base_, read_, write_, extension_;
};

// A header line: it begins with the Time column's name and names the
// Operation column, which no row can (a row begins with its time, and its
// Operation is an operation's name). Columns are only ever added after the
// Time column.
template <class Text> bool IsHeader(std::span<const Text> fields) {
    if (fields.empty() || fields.front() != CsvColumnName(CsvTime))
        return false;
    const std::string_view operation = CsvColumnName(CsvOperation);
    return std::find(fields.begin(), fields.end(), operation) != fields.end();
}

// Where each known column stands in one file's rows: as its header names
// them, or the twenty known columns when it has none.
struct ColumnLayout {
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    std::size_t fieldCount = CsvColumnCount; // of every row
    std::array<std::size_t, CsvColumnCount> at{};
    // The twenty known columns come first, in their order.
    bool knownFirst = true;
    // Exactly the twenty known columns: the earlier version's rows may be
    // among the rows.
    bool known = true;

    static ColumnLayout Known() {
        ColumnLayout layout;
        for (std::size_t c = 0; c < CsvColumnCount; ++c)
            layout.at[c] = c;
        return layout;
    }

    static ColumnLayout FromHeader(std::span<const std::string_view> header) {
        ColumnLayout layout;
        layout.fieldCount = header.size();
        for (std::size_t c = 0; c < CsvColumnCount; ++c) {
            const auto it = std::find(header.begin(), header.end(), CsvColumnName(c));
            layout.at[c] =
                it == header.end() ? kAbsent : static_cast<std::size_t>(it - header.begin());
            layout.knownFirst = layout.knownFirst && layout.at[c] == c;
        }
        layout.known = layout.knownFirst && header.size() == CsvColumnCount;
        return layout;
    }

    CsvFields Row(std::span<const std::string> fields) const {
        CsvFields row;
        for (std::size_t c = 0; c < CsvColumnCount; ++c)
            if (at[c] != kAbsent)
                row[c] = fields[at[c]];
        return row;
    }

    void Map(std::span<const std::string_view> fields, CsvFieldViews& row) const {
        if (knownFirst) {
            std::copy_n(fields.begin(), CsvColumnCount, row.begin());
            return;
        }
        for (std::size_t c = 0; c < CsvColumnCount; ++c)
            row[c] = at[c] == kAbsent ? std::string_view() : fields[at[c]];
    }
};

// What one pass over a text tells: how many commas it holds, and whether its
// quotes are where RFC 4180 puts them (around a whole field, doubled inside
// one).
struct TextShape {
    std::size_t commas = 0;
    bool strictlyQuoted = true;
};

TextShape ShapeOf(std::string_view text) {
    TextShape shape;
    bool quoted = false;
    bool fieldStart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        shape.commas += c == ',';
        if (quoted) {
            if (c != '"')
                continue;
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                continue;
            }
            quoted = false;
            if (i + 1 < text.size() && text[i + 1] != ',' && text[i + 1] != '\r' &&
                text[i + 1] != '\n')
                shape.strictlyQuoted = false;
            continue;
        }
        if (c == '"') {
            shape.strictlyQuoted = shape.strictlyQuoted && fieldStart;
            quoted = true;
        }
        fieldStart = c == ',' || c == '\r' || c == '\n';
    }
    shape.strictlyQuoted = shape.strictlyQuoted && !quoted;
    return shape;
}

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

// Steps through one record's text field by field, as CsvRecordParser reads
// it: a field that begins with a quote is quoted, a doubled quote inside
// stands for one, and a quote followed by anything but a comma is, as the
// earlier version wrote it, part of the text; a quote inside an unquoted
// field is a plain character.
class RecordWalk {
public:
    explicit RecordWalk(std::string_view text, std::size_t from = 0) : text_(text), next_(from) {}

    bool Done() const { return next_ > text_.size(); }
    std::size_t Next() const { return next_; }

    // The next field. Texts whose quotes had to be undone are put in
    // `undone`, which must be empty or hold only this text's fields, so that
    // views into it stay valid.
    std::string_view Field(std::string& undone) {
        const char* const begin = text_.data();
        const char* const end = begin + text_.size();
        const char* p = begin + next_;
        if (p != end && *p == '"')
            return Quoted(p, end, undone);
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', end - p));
        const char* const stop = comma ? comma : end;
        next_ = static_cast<std::size_t>(stop - begin) + 1;
        return std::string_view(p, stop - p);
    }

private:
    std::string_view Quoted(const char* open, const char* end, std::string& undone) {
        const char* piece = open + 1; // the text not yet taken
        std::size_t undoneAt = std::string::npos;
        for (;;) {
            const auto* quote = static_cast<const char*>(std::memchr(piece, '"', end - piece));
            if (!quote) // not a record of its own: the rest is the field
                quote = end;
            const char* const after = quote == end ? end : quote + 1;
            if (after == end || *after == ',') {
                next_ = static_cast<std::size_t>(after - text_.data()) + 1;
                if (undoneAt == std::string::npos)
                    return std::string_view(open + 1, quote - open - 1);
                undone.append(piece, quote);
                return std::string_view(undone).substr(undoneAt);
            }
            if (undoneAt == std::string::npos) {
                // Room for every field of the text at once: the undone texts
                // are never longer than their quoted bytes.
                if (undone.empty())
                    undone.reserve(text_.size());
                undoneAt = undone.size();
            }
            undone.append(piece, quote);
            undone += '"';
            piece = *after == '"' ? after + 1 : after;
        }
    }

    std::string_view text_;
    std::size_t next_;
};

} // namespace

// --- rows ------------------------------------------------------------------

LogRow::LogRow(const CsvFieldViews& fields) : fields_(fields) {}

LogRow LogRow::OfRecord(std::string_view text) {
    LogRow row;
    row.text_ = text;
    row.known_ = 0;
    return row;
}

LogRow::LogRow(const LogRow& other)
    : fields_(other.text_.empty() ? other.fields_ : CsvFieldViews{}),
      known_(other.text_.empty() ? std::size_t{CsvColumnCount} : 0), text_(other.text_) {}

LogRow& LogRow::operator=(const LogRow& other) {
    if (this != &other) {
        fields_ = other.text_.empty() ? other.fields_ : CsvFieldViews{};
        known_ = other.text_.empty() ? std::size_t{CsvColumnCount} : 0;
        text_ = other.text_;
        next_ = 0;
        undone_.clear();
    }
    return *this;
}

void LogRow::SplitUpTo(std::size_t column) const {
    RecordWalk walk(text_, next_);
    for (; known_ <= column; ++known_)
        fields_[known_] = walk.Done() ? std::string_view() : walk.Field(undone_);
    next_ = walk.Next();
}

std::string_view LogRow::operator[](std::size_t column) const {
    if (column >= known_)
        SplitUpTo(column);
    return fields_[column];
}

const CsvFieldViews& LogRow::Fields() const {
    if (known_ < CsvColumnCount)
        SplitUpTo(CsvColumnCount - 1);
    return fields_;
}

CsvFields LogRow::Copy() const {
    const CsvFieldViews& fields = Fields();
    CsvFields copy;
    std::copy(fields.begin(), fields.end(), copy.begin());
    return copy;
}

void LogRowCopy::Assign(const LogRow& row) {
    empty_ = false;
    record_ = !row.RecordText().empty();
    if (record_) {
        bytes_.assign(row.RecordText());
        return;
    }
    bytes_.clear();
    const CsvFieldViews& fields = row.Fields();
    for (std::size_t c = 0; c < CsvColumnCount; ++c) {
        at_[c] = bytes_.size();
        bytes_.append(fields[c]);
    }
    at_[CsvColumnCount] = bytes_.size();
}

LogRow LogRowCopy::View() const {
    if (record_)
        return LogRow::OfRecord(bytes_);
    CsvFieldViews fields;
    for (std::size_t c = 0; c < CsvColumnCount; ++c)
        fields[c] = std::string_view(bytes_).substr(at_[c], at_[c + 1] - at_[c]);
    return LogRow(fields);
}

// --- reading a file ---------------------------------------------------------

namespace {

// How many lines one row of the earlier version may span.
constexpr std::size_t kMaxJoinedLines = 8;

// A record as LogFileRows takes it from CsvRecordParser.
struct RecordFields {
    CsvRecordParser::Record kind = CsvRecordParser::Record::Complete;
    std::span<const std::string_view> fields;
    std::string_view raw; // the record's bytes without its line end
    bool lineEndInQuotes = false;
    bool operationInQuotes = false;
};

// What one quick pass over a record's text tells, enough to take it as
// CsvRecordParser would without splitting it.
struct RecordSurvey {
    enum class Outcome {
        Record,
        Open,  // it ends inside a quoted field: the record goes on
        Parser // not plain enough: CsvRecordParser reads it
    };
    Outcome outcome = Outcome::Parser;
    std::size_t fields = 0;
    bool operationInQuotes = false; // as CsvRecordParser::RecordView's
};

// Surveys `text` (a record's bytes without the line end that ends it), whose
// line ends inside stand at `lineEnds` (LFs; a CR LF counts as its LF) and
// must lie inside quotes. The commas are only counted; the few quotes are
// followed one by one, as the parser would take them.
class RecordSurveyor {
public:
    // Records of more fields than this go to the parser, which bounds them.
    static constexpr std::size_t kMaxFields = 64;

    RecordSurvey Survey(std::string_view text, std::span<const std::size_t> lineEnds) {
        RecordSurvey survey;
        // A CR that is not part of a CR LF ends a line for the parser.
        for (std::size_t at = text.find('\r'); at != std::string_view::npos;
             at = text.find('\r', at + 1)) {
            if (at + 1 == text.size() || text[at + 1] != '\n')
                return survey;
        }
        quotes_.clear();
        for (std::size_t at = text.find('"'); at != std::string_view::npos;
             at = text.find('"', at + 1))
            quotes_.push_back(at);
        const std::size_t commas = CountCommas(text);
        const char* const data = text.data();
        const std::size_t n = text.size();

        // The quotes in order: which open and close a quoted field.
        std::size_t quotedCommas = 0;
        bool quoted = false;
        std::size_t open = 0;
        ranges_.clear();
        for (std::size_t q = 0; q < quotes_.size(); ++q) {
            const std::size_t at = quotes_[q];
            if (!quoted) {
                if (at == 0 || data[at - 1] == ',') {
                    quoted = true;
                    open = at;
                }
                continue; // else a plain character of an unquoted field
            }
            const std::size_t after = at + 1;
            if (after == n || data[after] == ',') {
                quoted = false;
                ranges_.emplace_back(open, at);
                quotedCommas += CommasInside(text, open + 1, at, survey.operationInQuotes);
            } else if (data[after] == '"') {
                ++q; // a doubled quote
            }
        }
        if (quoted) {
            survey.outcome = RecordSurvey::Outcome::Open;
            return survey;
        }
        for (const std::size_t at : lineEnds) {
            const bool inside = std::any_of(ranges_.begin(), ranges_.end(), [at](const auto& r) {
                return r.first < at && at < r.second;
            });
            if (!inside)
                return survey;
        }
        survey.fields = 1 + commas - quotedCommas;
        if (survey.fields <= kMaxFields)
            survey.outcome = RecordSurvey::Outcome::Record;
        return survey;
    }

private:
    static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    static constexpr std::uint64_t kCommas = 0x2C2C2C2C2C2C2C2CULL;

    // Eight bytes in one load; which byte goes where does not matter, as
    // only the matches are counted.
    static std::uint64_t Load(const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return word;
    }

    // The commas of `text`, eight bytes at a time: each byte of a word that
    // is a comma gives 1 in its byte (exact, no carry runs from byte to
    // byte), and the bytes are added up before any can overflow.
    static std::size_t CountCommas(std::string_view text) {
        const char* const data = text.data();
        const std::size_t n = text.size();
        std::size_t commas = 0;
        std::size_t i = 0;
        while (n - i >= 8) {
            std::uint64_t lanes = 0;
            for (std::size_t words = 0; words < 255 && n - i >= 8; ++words, i += 8) {
                const std::uint64_t x = Load(data + i) ^ kCommas;
                lanes += (~(((x & kLow7) + kLow7) | x) & ~kLow7) >> 7;
            }
            commas += static_cast<std::size_t>((lanes * 0x0101010101010101ULL) >> 56);
        }
        for (; i < n; ++i)
            commas += data[i] == ',';
        return commas;
    }

    // The commas of text[from, to), inside a quoted field; marks one that an
    // 'R' or a 'W' follows, as the parser does.
    static std::size_t CommasInside(std::string_view text, std::size_t from, std::size_t to,
                                    bool& operation) {
        std::size_t count = 0;
        for (std::size_t at = text.find(',', from); at < to; at = text.find(',', at + 1)) {
            ++count;
            operation = operation || (at + 1 < to && (text[at + 1] == 'R' || text[at + 1] == 'W'));
        }
        return count;
    }

    std::vector<std::size_t> quotes_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_; // the quotes of each quoted field
};

// Whether a record's text may be a header line: its first field is "Time".
bool MayBeHeader(std::string_view text) {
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

    LogFileRows(const KnownListNames& lists, const Keep& keep, Sink sink)
        : lists_(lists), keep_(keep), sink_(std::move(sink)) {}

    void Add(const CsvRecordParser::RecordView& record) {
        views_.assign(record.fields.begin(), record.fields.end());
        Add(RecordFields{record.kind, views_, record.raw, record.lineEndInQuotes,
                         record.operationInQuotes});
    }

    // A record that RecordSurveyor took, not split yet: the same steps as
    // Add's for a complete record.
    void AddRecord(std::string_view text, const RecordSurvey& survey, bool lineEndInQuotes) {
        if (MayBeHeader(text)) {
            // Perhaps a header: its names are needed.
            undone_.clear();
            views_.clear();
            for (RecordWalk walk(text); !walk.Done();)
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

    // The row that `text` (a line, or lines joined) holds on its own: by RFC
    // 4180, or as the earlier version wrote it.
    std::optional<CsvFields> RowOf(std::string_view text) {
        const TextShape shape = ShapeOf(text);
        if (shape.commas + 1 < layout_.fieldCount)
            return std::nullopt;
        // A quote left undoubled is the earlier version's; a text quoted as
        // RFC 4180 wants may be this version's, whose quoting the earlier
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
    // left undoubled made RFC 4180 run past the row's end, or a row was cut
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
        if (layout_.knownFirst) {
            KeepRow(LogRow::OfRecord(text));
            return;
        }
        undone_.clear();
        views_.clear();
        for (RecordWalk walk(text); !walk.Done();)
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
    Sink sink_;
    ColumnLayout layout_ = ColumnLayout::Known();
    OneRecordReader oneRecord_;
    std::vector<std::string_view> views_;
    std::string undone_;
    std::int64_t good_ = 0;
    std::int64_t bad_ = 0;
    std::int64_t rows_ = 0;
};

// One file's bytes, fed block by block, into LogFileRows. A record of plain
// lines is surveyed (RecordSurveyor) and handed on unsplit; from a record
// that is not (a CR alone, a line end outside quotes, a quote open over many
// lines, a line too long) the bytes go through CsvRecordParser until a line
// ends where a record begins again. The rows are the same either way.
class LogFileReader {
public:
    // How many lines a record may span and still be surveyed.
    static constexpr std::size_t kMaxSurveyLines = 8;

    LogFileReader(LogFileRows& rows, bool lineByLine)
        : rows_(rows), lineByLine_(lineByLine),
          parser_([&rows](const CsvRecordParser::RecordView& record) { rows.Add(record); }) {}

    void Feed(std::string_view bytes) {
        if (!lineByLine_) {
            parser_.Feed(bytes);
            return;
        }
        const char* const data = bytes.data();
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto* lineFeed =
                static_cast<const char*>(std::memchr(data + at, '\n', bytes.size() - at));
            const std::size_t stop = lineFeed ? lineFeed - data + 1 : bytes.size();
            const std::string_view piece = bytes.substr(at, stop - at);
            at = stop;
            if (parsing_) {
                parser_.Feed(piece);
                parsing_ = !lineFeed || !parser_.AtRecordStart();
            } else if (!lineFeed) {
                Pend(piece);
            } else if (!pending_.empty()) {
                pending_.append(piece);
                if (Record(pending_, true))
                    pending_.clear();
            } else if (!Record(piece, false)) {
                pending_.assign(piece);
            }
        }
    }

    void Finish() {
        if (!pending_.empty()) {
            if (!Record(pending_, true))
                Parse(pending_); // a quote left open: the parser hands it on as cut
            pending_.clear();
        }
        parser_.Finish();
    }

private:
    // Bytes of a record whose end has not come yet.
    void Pend(std::string_view bytes) {
        pending_.append(bytes);
        if (pending_.size() > CsvRecordParser::kMaxRecordBytes) {
            Parse(pending_);
            pending_.clear();
        }
    }

    // One record's bytes so far, ending with a line feed unless the file ends
    // there; `joined` when they are more than one line. False when they end
    // inside quotes and may go on over the next line.
    bool Record(std::string_view bytes, bool joined) {
        std::string_view text = bytes;
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (text.empty())
            return true; // an empty line: no record, as for the parser
        if (text.size() > CsvRecordParser::kMaxRecordBytes) {
            Parse(bytes);
            return true;
        }
        lineEnds_.clear();
        if (joined) {
            for (std::size_t at = text.find('\n'); at != std::string_view::npos;
                 at = text.find('\n', at + 1))
                lineEnds_.push_back(at);
        }
        const RecordSurvey survey = surveyor_.Survey(text, lineEnds_);
        switch (survey.outcome) {
        case RecordSurvey::Outcome::Record:
            rows_.AddRecord(text, survey, !lineEnds_.empty());
            return true;
        case RecordSurvey::Outcome::Open:
            if (lineEnds_.size() + 1 < kMaxSurveyLines && bytes.back() == '\n')
                return false;
            [[fallthrough]];
        case RecordSurvey::Outcome::Parser:
            Parse(bytes);
            return true;
        }
        return true;
    }

    void Parse(std::string_view bytes) {
        parser_.Feed(bytes);
        parsing_ = !parser_.AtRecordStart();
    }

    LogFileRows& rows_;
    const bool lineByLine_;
    CsvRecordParser parser_;
    RecordSurveyor surveyor_;
    std::string pending_; // bytes of a record not yet ended
    std::vector<std::size_t> lineEnds_;
    bool parsing_ = false;
};

// The kept rows of one file of a day, until the day's files are merged. The
// copies are kept from day to day, so that their memory is reused.
class KeptRows {
public:
    void Keep(const LogRow& row) {
        if (count_ == rows_.size())
            rows_.emplace_back();
        rows_[count_].Assign(row);
        if (const auto time = TimeOfDaySeconds(row[CsvTime]))
            lastTime_ = *time;
        times_.resize(count_ + 1);
        times_[count_++] = lastTime_;
    }

    void Clear() {
        count_ = 0;
        times_.clear();
        lastTime_ = 0;
    }

    bool Empty() const { return count_ == 0; }
    std::size_t Size() const { return count_; }
    // Seconds into the day, carried forward from the row before when unknown.
    int Time(std::size_t i) const { return times_[i]; }
    const LogRowCopy& Row(std::size_t i) const { return rows_[i]; }

private:
    std::vector<LogRowCopy> rows_;
    std::vector<int> times_;
    std::size_t count_ = 0;
    int lastTime_ = 0;
};

enum class FileOutcome { Read, Unreadable, Cancelled };

// Streams one file into `kept`.
FileOutcome ReadLogFile(const std::string& path, const KnownListNames& lists,
                        const LogFileRows::Keep& keep, KeptRows& kept, std::vector<char>& buffer,
                        LogScanCounts& counts, const FileStreamer& readFile,
                        const std::atomic<bool>* cancel) {
    LogFileRows rows(lists, keep, [&kept](const LogRow& row) { kept.Keep(row); });
    LogFileReader reader(rows, true);

    if (cancel && cancel->load(std::memory_order_relaxed))
        return FileOutcome::Cancelled;
    const BlockSink sink = [&](std::string_view bytes) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        reader.Feed(bytes);
        return true;
    };
    const StreamOutcome outcome =
        readFile ? readFile(path, sink) : detail::StreamRegularFile(path, buffer, sink);
    switch (outcome) {
    case StreamOutcome::NotOpened:
        return FileOutcome::Unreadable;
    case StreamOutcome::Stopped:
        return FileOutcome::Cancelled;
    case StreamOutcome::Done:
        reader.Finish();
        break;
    case StreamOutcome::Failed:
        break;
    }
    const bool failed = outcome == StreamOutcome::Failed;
    counts.rows += rows.Rows();
    counts.badRows += rows.Bad();
    // A file with nothing that reads as a row (binary junk, one endless line)
    // counts as unreadable, not as an empty log.
    if (failed || (rows.Good() == 0 && rows.Bad() > 0))
        return FileOutcome::Unreadable;
    return FileOutcome::Read;
}

// Hands on the day's rows of both files, each file's order kept, merged on time.
void MergeDay(const KeptRows& reads, const LogFileInfo& readFile, const KeptRows& writes,
              const LogFileInfo& writeFile, const LogScanCallbacks& callbacks) {
    std::size_t r = 0, w = 0;
    while (r < reads.Size() || w < writes.Size()) {
        const bool takeRead =
            w == writes.Size() || (r < reads.Size() && reads.Time(r) <= writes.Time(w));
        if (callbacks.row)
            callbacks.row(takeRead ? readFile : writeFile,
                          (takeRead ? reads.Row(r) : writes.Row(w)).View());
        ++(takeRead ? r : w);
    }
}

} // namespace

// --- the scan ---------------------------------------------------------------

LogScanResult ScanLogFolder(const std::string& folder, const std::string& baseName,
                            const KnownListNames& lists, const LogScanCallbacks& callbacks,
                            const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    LogScanResult result;
    std::vector<LogFileInfo> files;
    // An empty folder text names no folder (not the current one).
    std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
    fs::directory_iterator it;
    if (!folder.empty())
        it = fs::directory_iterator(Utf8Path(folder), ec);
    const LogFileNames names(baseName);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A folder of many thousand names on a slow share takes long to list.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.status = LogScanResult::Status::Cancelled;
            return result;
        }
        LogFileInfo file;
        switch (names.Parse(PathUtf8(it->path().filename()), file)) {
        case LogFileNames::Match::Ours:
            if (!callbacks.readDay || callbacks.readDay(file.date))
                files.push_back(std::move(file));
            break;
        case LogFileNames::Match::OtherBase:
            ++result.counts.otherBaseFiles;
            break;
        case LogFileNames::Match::None:
            break;
        }
    }
    if (ec) {
        result.status = LogScanResult::Status::FolderUnreadable;
        result.reason = ec.message();
        return result;
    }
    std::sort(files.begin(), files.end(), [](const LogFileInfo& a, const LogFileInfo& b) {
        return a.date != b.date ? a.date < b.date : a.kind < b.kind;
    });
    result.counts.logFiles = static_cast<int>(files.size());

    const int total = static_cast<int>(files.size());
    KeptRows reads, writes;
    LogFileInfo readFile, writeFile;
    std::vector<char> buffer; // one for every file
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (callbacks.progress)
            callbacks.progress(static_cast<int>(i), total);
        const LogFileInfo& file = files[i];
        const bool isRead = file.kind == CsvLogKind::Read;
        (isRead ? readFile : writeFile) = file;
        const std::string path = PathUtf8(Utf8Path(folder) / Utf8Path(file.name));
        switch (ReadLogFile(path, lists, callbacks.keep, isRead ? reads : writes, buffer,
                            result.counts, callbacks.readFile, cancel)) {
        case FileOutcome::Read:
            break;
        case FileOutcome::Unreadable:
            ++result.counts.unreadableFiles;
            break;
        case FileOutcome::Cancelled:
            result.status = LogScanResult::Status::Cancelled;
            return result;
        }
        const bool dayEnds = i + 1 == files.size() || files[i + 1].date != file.date;
        if (dayEnds) {
            if (!reads.Empty() || !writes.Empty()) {
                MergeDay(reads, readFile, writes, writeFile, callbacks);
                if (callbacks.dayEnd)
                    callbacks.dayEnd(file.date);
            }
            reads.Clear();
            writes.Clear();
        }
    }
    if (callbacks.progress)
        callbacks.progress(total, total);
    return result;
}

detail::FileRowsResult detail::ReadLogFileBytes(std::string_view bytes, std::size_t blockSize,
                                                const KnownListNames& lists, bool lineByLine,
                                                const std::function<void(const LogRow&)>& row) {
    const LogFileRows::Keep keepAll;
    LogFileRows rows(lists, keepAll, [&row](const LogRow& kept) { row(kept); });
    LogFileReader reader(rows, lineByLine);
    blockSize = std::max<std::size_t>(blockSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += blockSize)
        reader.Feed(bytes.substr(at, blockSize));
    reader.Finish();
    return {rows.Rows(), rows.Bad()};
}

} // namespace qx
