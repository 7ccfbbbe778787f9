// One log file's bytes, fed block by block, into its rows: the parser's
// survey takes a record of plain lines whole, the parser reads the rest.
#pragma once

#include "LogFileRows.h"
#include "LogText.h"
#include "quendrix/records/CsvRecordParser.h"

#include <string>
#include <string_view>
#include <vector>

namespace qx::detail {

// One file's bytes, fed block by block, into LogFileRows. A record of plain
// lines is surveyed (CsvRecordParser::Surveyor) and handed on unsplit; from a record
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
        mark_.Pass(bytes, [this](std::string_view past) { FeedPastMark(past); });
    }

    void FeedPastMark(std::string_view bytes) {
        if (!lineByLine_) {
            parser_.Feed(bytes);
            return;
        }
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::string_view rest = bytes.substr(at);
            if (!parsing_ && pending_.empty()) {
                // The common case, a line of its own: one pass finds its
                // end and surveys it.
                const auto lineFeed = surveyor_.ScanLine(rest);
                if (!lineFeed) {
                    Pend(rest);
                    return;
                }
                const std::string_view line = rest.substr(0, *lineFeed + 1);
                at += line.size();
                if (!Record(line, Lines::OneScanned))
                    pending_.assign(line);
                continue;
            }
            const std::size_t lineFeed = rest.find('\n');
            const std::string_view piece =
                lineFeed == std::string_view::npos ? rest : rest.substr(0, lineFeed + 1);
            at += piece.size();
            if (parsing_) {
                parser_.Feed(piece);
                parsing_ = lineFeed == std::string_view::npos || !parser_.AtRecordStart();
            } else if (lineFeed == std::string_view::npos) {
                Pend(piece);
            } else {
                pending_.append(piece);
                if (Record(pending_, Lines::Joined))
                    pending_.clear();
            }
        }
    }

    void Finish() {
        mark_.Finish([this](std::string_view past) { FeedPastMark(past); });
        if (!pending_.empty()) {
            if (!Record(pending_, Lines::Joined))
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

    enum class Lines {
        OneScanned, // one line, which the surveyor's ScanLine has just found
        Joined      // perhaps more than one
    };

    // One record's bytes so far, ending with a line feed unless the file ends
    // there. False when they end inside quotes and may go on over the next
    // line.
    bool Record(std::string_view bytes, Lines lines) {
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
        if (lines == Lines::Joined) {
            for (std::size_t at = text.find('\n'); at != std::string_view::npos;
                 at = text.find('\n', at + 1))
                lineEnds_.push_back(at);
        }
        const CsvRecordParser::Survey survey = lines == Lines::OneScanned
                                                   ? surveyor_.LookScanned(text)
                                                   : surveyor_.Look(text, lineEnds_);
        switch (survey.outcome) {
        case CsvRecordParser::Survey::Outcome::Record:
            rows_.AddRecord(text, survey, !lineEnds_.empty());
            return true;
        case CsvRecordParser::Survey::Outcome::Open:
            if (lineEnds_.size() + 1 < kMaxSurveyLines && bytes.back() == '\n')
                return false;
            [[fallthrough]];
        case CsvRecordParser::Survey::Outcome::Parser:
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
    detail::ByteOrderMarkSkip mark_;
    const bool lineByLine_;
    CsvRecordParser parser_;
    CsvRecordParser::Surveyor surveyor_;
    std::string pending_; // bytes of a record not yet ended
    std::vector<std::size_t> lineEnds_;
    bool parsing_ = false;
};

} // namespace qx::detail
