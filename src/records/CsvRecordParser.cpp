#include "quendrix/records/CsvRecordParser.h"

#include "ByteMarks.h"
#include "LogText.h"
#include "quendrix/log/CsvQuoting.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace qx {

using detail::LineEnd;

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
    for (const unsigned char c : {kCsvQuote, '\r', '\n', kCsvSeparator, 'R', 'W'})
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
        if (b == kCsvQuote)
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
            if (state_ == State::FieldStart && c == kCsvQuote) {
                recordStarted_ = true;
                Raw(std::string_view(bytes.data() + i, 1));
                state_ = State::Quoted;
                ++i;
                break;
            }
            // A run of plain characters goes in at once, with the comma
            // after it.
            std::size_t end = i;
            while (end < n && bytes[end] != kCsvSeparator && bytes[end] != '\r' &&
                   bytes[end] != '\n')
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
            if (bytes[end] == kCsvSeparator) {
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
            switch (QuoteInQuotedField(bytes.substr(i, 1))) {
            case CsvQuoteMeaning::Doubled:
                Append("\"");
                state_ = State::Quoted;
                break;
            case CsvQuoteMeaning::EndsField:
                EndField();
                break;
            case CsvQuoteMeaning::EndsRecord:
                skipLineFeed_ = c == '\r';
                EndRecord();
                break;
            case CsvQuoteMeaning::Literal:
                Append("\"");
                Append(bytes.substr(i, 1));
                state_ = State::Quoted;
                break;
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
bool CsvRecordParser::AtRecordStart() const {
    return !recordStarted_ && state_ == State::FieldStart && !skipLineFeed_;
}

// --- the survey of plain records ----------------------------------------------

namespace {

// How many bits of a mask of MarkBytes are set (without a processor's
// population count, which the build may not assume).
constexpr std::array<std::uint8_t, 256> kBitsIn = [] {
    std::array<std::uint8_t, 256> bits{};
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<std::uint8_t>(std::popcount(i));
    return bits;
}();
std::size_t MarksIn(std::uint32_t marks) {
    return std::size_t{kBitsIn[marks & 0xFF]} + kBitsIn[(marks >> 8) & 0xFF];
}

} // namespace

CsvRecordParser::Survey CsvRecordParser::Surveyor::Look(std::string_view text,
                                                        std::span<const std::size_t> lineEnds) {
    // A CR that is not part of a CR LF ends a line for the parser.
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1)) {
        if (at + 1 == text.size() || text[at + 1] != '\n')
            return {};
    }
    Mark(text, false);
    return Walk(text, lineEnds);
}

std::optional<std::size_t> CsvRecordParser::Surveyor::ScanLine(std::string_view bytes) {
    return Mark(bytes, true);
}

std::optional<std::size_t> CsvRecordParser::Surveyor::Mark(std::string_view bytes,
                                                           bool toLineFeed) {
    using detail::kMarkedBytes;
    const char* const data = bytes.data();
    const std::size_t n = bytes.size();
    quotes_.clear();
    // The counts kept in locals while the loop runs.
    std::size_t commas = 0, crs = 0, lastCr = kNoCr;
    // The quotes and CRs that marks of MarkBytes show in the bytes at `at`:
    // few, so the loop over the bytes stays small.
    const auto noteRare = [&](std::uint32_t quoteMarks, std::uint32_t crMarks, std::size_t at) {
        for (; quoteMarks != 0; quoteMarks &= quoteMarks - 1)
            quotes_.push_back(at + static_cast<std::size_t>(std::countr_zero(quoteMarks)));
        for (; crMarks != 0; crMarks &= crMarks - 1) {
            ++crs;
            lastCr = at + static_cast<std::size_t>(std::countr_zero(crMarks));
        }
    };
    const auto note = [&](std::uint32_t quoteMarks, std::uint32_t commaMarks, std::uint32_t crMarks,
                          std::size_t at) {
        commas += MarksIn(commaMarks);
        if ((quoteMarks | crMarks) != 0) [[unlikely]]
            noteRare(quoteMarks, crMarks, at);
    };
    const auto done = [&](std::optional<std::size_t> lineFeed) {
        commas_ = commas;
        crs_ = crs;
        lastCr_ = lastCr;
        return lineFeed;
    };
    std::size_t i = 0;
    for (; n - i >= kMarkedBytes; i += kMarkedBytes) {
        const detail::ByteMarks marks = detail::MarkBytes(data + i);
        if (toLineFeed && marks.lineFeeds != 0) {
            const std::uint32_t before = (marks.lineFeeds & (~marks.lineFeeds + 1)) - 1;
            note(marks.quotes & before, marks.commas & before, marks.crs & before, i);
            return done(i + static_cast<std::size_t>(std::countr_zero(marks.lineFeeds)));
        }
        note(marks.quotes, marks.commas, marks.crs, i);
    }
    // The last bytes, fewer than sixteen, one by one.
    std::uint32_t quoteMarks = 0, commaMarks = 0, crMarks = 0;
    std::optional<std::size_t> lineFeed;
    for (std::size_t k = 0; i + k < n; ++k) {
        const char c = data[i + k];
        if (toLineFeed && c == '\n') {
            lineFeed = i + k;
            break;
        }
        quoteMarks |= std::uint32_t{c == kCsvQuote} << k;
        commaMarks |= std::uint32_t{c == kCsvSeparator} << k;
        crMarks |= std::uint32_t{c == '\r'} << k;
    }
    note(quoteMarks, commaMarks, crMarks, i);
    return done(lineFeed);
}

std::size_t CsvRecordParser::Surveyor::CommasInside(std::string_view text, std::size_t from,
                                                    std::size_t to, bool& operation) {
    // A quoted field rarely holds a comma: memchr passes over it at once.
    const char* const data = text.data();
    std::size_t count = 0;
    for (std::size_t at = from; at < to; ++at) {
        const auto* comma =
            static_cast<const char*>(std::memchr(data + at, kCsvSeparator, to - at));
        if (!comma)
            break;
        at = static_cast<std::size_t>(comma - data);
        ++count;
        operation = operation || (at + 1 < to && (text[at + 1] == 'R' || text[at + 1] == 'W'));
    }
    return count;
}

CsvRecordParser::Survey CsvRecordParser::Surveyor::LookScanned(std::string_view text) {
    // Only the CR of the line's CR LF may stand in it (and is not in `text`):
    // any other ends a line for the parser.
    if (crs_ > 1 || (crs_ == 1 && lastCr_ != text.size()))
        return {};
    return Walk(text, {});
}

CsvRecordParser::Survey CsvRecordParser::Surveyor::Walk(std::string_view text,
                                                        std::span<const std::size_t> lineEnds) {
    Survey survey;
    // The quotes in order: which open and close a quoted field.
    std::size_t quotedCommas = 0;
    bool quoted = false;
    std::size_t open = 0;
    ranges_.clear();
    for (std::size_t q = 0; q < quotes_.size(); ++q) {
        const std::size_t at = quotes_[q];
        if (!quoted) {
            if (OpensQuotedField(text, at)) {
                quoted = true;
                open = at;
            }
            continue; // else a plain character of an unquoted field
        }
        // A line end after a quote would have ended the record: inside one
        // record's text it stands in the field, as any other byte.
        switch (QuoteInQuotedField(text.substr(at + 1))) {
        case CsvQuoteMeaning::EndsField:
            quoted = false;
            if (!lineEnds.empty())
                ranges_.emplace_back(open, at);
            quotedCommas += CommasInside(text, open + 1, at, survey.operationInQuotes);
            break;
        case CsvQuoteMeaning::Doubled:
            ++q;
            break;
        case CsvQuoteMeaning::EndsRecord:
        case CsvQuoteMeaning::Literal:
            break;
        }
    }
    if (quoted) {
        survey.outcome = Survey::Outcome::Open;
        return survey;
    }
    for (const std::size_t at : lineEnds) {
        const bool inside = std::any_of(ranges_.begin(), ranges_.end(), [at](const auto& r) {
            return r.first < at && at < r.second;
        });
        if (!inside)
            return survey;
    }
    survey.fields = 1 + commas_ - quotedCommas;
    if (survey.fields <= kMaxFields)
        survey.outcome = Survey::Outcome::Record;
    return survey;
}

} // namespace qx
