#include "quendrix/log/CsvHistory.h"

#include "LogFiles.h"
#include "LogNameCase.h"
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

// Where the line that starts at `from` ends: its CR or LF, or the end.
std::size_t LineEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && text[from] != '\r' && text[from] != '\n')
        ++from;
    return from;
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

TubeKey TubeKey::ForTube(std::string letter, std::string number, const CodePage& codePage) {
    TubeKey key;
    key.by = By::LetterNumber;
    key.letter = TrimText(letter);
    key.number = TrimText(number);
    key.codePage = codePage;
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
           (letter.empty() || codePage->SameIgnoringCase(rowLetter, letter)) &&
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
    quotedLineEnds_ = 0;
    quotedOperation_ = false;
    lastQuotedWasCr_ = false;
    lastQuotedWasComma_ = false;
    recordStarted_ = false;
    tooLong_ = false;
    state_ = State::FieldStart;
}

void CsvRecordParser::EndRecord() {
    if (recordStarted_) {
        if (tooLong_) {
            sink_({Record::TooLong, {}, {}, false, false});
        } else {
            Field(); // a record that ends in an empty field has it too
            sink_({Record::Complete, std::span(fields_.data(), count_ + 1), raw_,
                   quotedLineEnds_ > 0, quotedOperation_});
        }
    }
    Reset();
}

void CsvRecordParser::SplitRunOnRecord() {
    // The record is read no further than its line end past the limit, so
    // where it is split does not depend on how the bytes were fed.
    const std::size_t end = LineEnd(raw_, 0);
    std::size_t next = end + 1;
    if (raw_[end] == '\r' && next < raw_.size() && raw_[next] == '\n')
        ++next;
    const std::string rest = raw_.substr(next);
    raw_.resize(end);
    sink_({Record::Cut, {}, raw_, false, quotedOperation_});
    Reset();
    Feed(rest);
}

namespace {

// The bytes inside quotes that FeedQuoted looks at: the quote, what counts
// line ends, and a comma with the letters that may follow it.
constexpr std::array<bool, 256> kQuotedSpecial = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'"', '\r', '\n', ',', 'R', 'W'})
        table[c] = true;
    return table;
}();

bool IsQuotedSpecial(char c) {
    return kQuotedSpecial[static_cast<unsigned char>(c)];
}

} // namespace

std::size_t CsvRecordParser::FeedQuoted(std::string_view bytes, std::size_t i) {
    const std::size_t n = bytes.size();
    std::size_t end = i;
    // Kept in locals while the run is scanned: the bytes are chars, which may
    // alias the members.
    bool afterComma = lastQuotedWasComma_;
    bool afterCr = lastQuotedWasCr_;
    bool operation = quotedOperation_;
    std::size_t lineEnds = quotedLineEnds_;
    bool runOn = false;
    for (; end < n; ++end) {
        const char b = bytes[end];
        if (!IsQuotedSpecial(b)) {
            afterComma = false;
            afterCr = false;
            continue;
        }
        if (b == '"')
            break;
        operation = operation || (afterComma && (b == 'R' || b == 'W'));
        afterComma = b == ',';
        if ((b == '\r' || (b == '\n' && !afterCr)) && ++lineEnds > kMaxRecordLineEnds) {
            runOn = true;
            ++end;
            break;
        }
        afterCr = b == '\r';
    }
    quotedOperation_ = operation;
    quotedLineEnds_ = lineEnds;
    const std::string_view run(bytes.data() + i, end - i);
    if (runOn) {
        Append(run);
        Raw(run);
        // The bytes read again end with this line end; a CR there has its LF
        // skipped when it comes.
        if (!tooLong_)
            SplitRunOnRecord();
        return end;
    }
    if (end == n) {
        lastQuotedWasComma_ = afterComma;
        lastQuotedWasCr_ = afterCr;
        Append(run);
        Raw(run);
        return end;
    }
    // The quote that ends the run.
    lastQuotedWasComma_ = false;
    lastQuotedWasCr_ = false;
    if (!run.empty())
        Append(run);
    Raw(std::string_view(bytes.data() + i, end + 1 - i));
    state_ = State::QuoteInQuoted;
    return end + 1;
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
                Raw(std::string_view(bytes.data() + i, 1));
                state_ = State::Quoted;
                ++i;
                break;
            }
            // A run of plain characters goes in at once, with the comma
            // after it.
            std::size_t end = i;
            while (end < n && bytes[end] != ',' && bytes[end] != '\r' && bytes[end] != '\n')
                ++end;
            const std::string_view run(bytes.data() + i, end - i);
            if (!run.empty()) {
                Append(run);
                state_ = State::Unquoted;
            }
            if (end == n) {
                Raw(run);
                i = end;
                break;
            }
            if (bytes[end] == ',') {
                Raw(std::string_view(run.data(), run.size() + 1));
                EndField();
            } else {
                Raw(run);
                skipLineFeed_ = bytes[end] == '\r';
                EndRecord();
            }
            i = end + 1;
            break;
        }
        case State::Quoted:
            i = FeedQuoted(bytes, i);
            break;
        case State::QuoteInQuoted:
            if (c != '\r' && c != '\n')
                Raw(std::string_view(bytes.data() + i, 1));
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
                Append(std::string_view(bytes.data() + i, 1));
                state_ = State::Quoted;
            }
            ++i;
            break;
        }
    }
}

void CsvRecordParser::Finish() {
    if (recordStarted_ && state_ == State::Quoted) {
        sink_({Record::Cut,
               {},
               tooLong_ ? std::string_view() : std::string_view(raw_),
               quotedLineEnds_ > 0,
               quotedOperation_});
        Reset();
        return;
    }
    EndRecord();
}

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

struct LogFileName {
    std::string name;
    std::string date; // YYYYMMDD
    CsvLogKind kind;
};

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
    Match Parse(std::string_view fileName, LogFileName& out) const {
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
bool IsHeader(std::span<const std::string> fields) {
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

    static ColumnLayout FromHeader(std::span<const std::string> header) {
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

struct TimedRow {
    HistoryRow row;
    int time = 0; // seconds into the day, carried forward when unknown
};

// How many lines one row of the earlier version may span.
constexpr std::size_t kMaxJoinedLines = 8;

// The records of one file, turned into rows: the tube's are kept, the others
// counted, and what is no row is counted as bad.
class LogFileRows {
public:
    LogFileRows(const LogFileName& file, const TubeKey& key, const KnownListNames& lists,
                std::vector<TimedRow>& kept, HistoryCounts& counts)
        : file_(file), key_(key), lists_(lists), kept_(kept), counts_(counts) {}

    void Add(const CsvRecordParser::RecordView& record) {
        using Record = CsvRecordParser::Record;
        if (record.kind == Record::TooLong) {
            ++bad_;
            return;
        }
        if (record.kind == Record::Complete) {
            if (IsHeader(record.fields)) {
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
                    TakeFields(record.fields);
                    return;
                }
                // A row that starts on a line of its own inside the quotes
                // has its operation there too.
                if (!record.operationInQuotes || !AnyLineHoldsARow(record.raw)) {
                    TakeFields(record.fields);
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
        if (fields && fields->size() == layout_.fieldCount && !IsHeader(*fields))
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
        if (holds == Holds::CutRowAndRow)
            bad_ += 2;
        else
            Keep(*row);
    }

    // A well-formed record, its fields as the file lays them out.
    void TakeFields(std::span<std::string> fields) {
        if (layout_.knownFirst) {
            // Only the tube's rows are copied; the parser's field texts are reused.
            const auto known = fields.first(CsvColumnCount);
            Count();
            if (!key_.Matches(std::span<const std::string>(known)))
                return;
            CsvFields row;
            std::copy(known.begin(), known.end(), row.begin());
            KeepMatching(row);
            return;
        }
        CsvFields row = layout_.Row(fields);
        Keep(row);
    }

    void Count() {
        ++good_;
        ++counts_.rows;
    }

    void Keep(CsvFields& row) {
        Count();
        if (key_.Matches(row))
            KeepMatching(row);
    }

    void KeepMatching(CsvFields& row) {
        if (const auto time = TimeOfDaySeconds(row[CsvTime]))
            lastTime_ = *time;
        kept_.push_back({HistoryRow{std::move(row), file_.kind, file_.name}, lastTime_});
    }

    const LogFileName& file_;
    const TubeKey& key_;
    const KnownListNames& lists_;
    std::vector<TimedRow>& kept_;
    HistoryCounts& counts_;
    ColumnLayout layout_ = ColumnLayout::Known();
    OneRecordReader oneRecord_;
    std::int64_t good_ = 0;
    std::int64_t bad_ = 0;
    int lastTime_ = 0;
};

enum class FileOutcome { Read, Unreadable, Cancelled };

// Streams one file, keeping the tube's rows.
FileOutcome ReadLogFile(const std::string& path, const LogFileName& file, const TubeKey& key,
                        const KnownListNames& lists, std::vector<TimedRow>& kept,
                        HistoryCounts& counts, const std::atomic<bool>* cancel) {
    LogFileRows rows(file, key, lists, kept, counts);
    CsvRecordParser parser([&](const CsvRecordParser::RecordView& record) { rows.Add(record); });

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
    counts.badRows += rows.Bad();
    // A file with nothing that reads as a row (binary junk, one endless line)
    // counts as unreadable, not as an empty log.
    if (failed || (rows.Good() == 0 && rows.Bad() > 0))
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
                                  const TubeKey& key, const KnownListNames& lists,
                                  const HistoryScanCallbacks& callbacks,
                                  const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    HistoryScanResult result;
    std::vector<LogFileName> files;
    // An empty folder text names no folder (not the current one).
    std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
    fs::directory_iterator it;
    if (!folder.empty())
        it = fs::directory_iterator(Utf8Path(folder), ec);
    const LogFileNames names(baseName);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        LogFileName file;
        switch (names.Parse(PathUtf8(it->path().filename()), file)) {
        case LogFileNames::Match::Ours:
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
        switch (ReadLogFile(path, file, key, lists, kept, result.counts, cancel)) {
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
                            const TubeKey& key, const KnownListNames& lists) {
    TubeHistory history;
    HistoryScanCallbacks callbacks;
    callbacks.rows = [&](std::vector<HistoryRow>& day) {
        std::move(day.begin(), day.end(), std::back_inserter(history.rows));
    };
    history.result = ScanTubeHistory(folder, baseName, key, lists, callbacks);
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
