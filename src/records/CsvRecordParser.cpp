#include "quendrix/records/CsvRecordParser.h"

#include "LogText.h"

#include <array>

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
bool CsvRecordParser::AtRecordStart() const {
    return !recordStarted_ && state_ == State::FieldStart && !skipLineFeed_;
}

} // namespace qx
