// The reader of the CSV operation log's bytes: records and their fields by
// the quoting rules of quendrix/log/CsvQuoting.h, as robust to the earlier version's quoting and to
// cut rows as a reader of stored files must be. Nothing here throws on bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

// The reader of one log file's bytes, fed block by block, by the quoting
// rules of CsvQuoting.h. CR LF, LF and
// CR alone all end a record; empty lines are no records.
class CsvRecordParser {
public:
    // A record longer than this is dropped whole (counted as bad): a file
    // without line ends must not be gathered into memory.
    static constexpr std::size_t kMaxRecordBytes = 1 << 20;
    // Likewise a record of more fields than any log row (a file of commas).
    static constexpr std::size_t kMaxFields = 1024;
    // A quoted field that runs on over more line ends than this is taken for
    // a quote left open (a row cut off, a quote the earlier writer left
    // undoubled), not for a comment of many lines: the record's first line is
    // handed on as Cut and the lines after it are read again as records of
    // their own. Without this, one open quote would gather every row behind
    // it into a single record, and beyond kMaxRecordBytes drop them all.
    static constexpr std::size_t kMaxRecordLineEnds = 64;

    enum class Record { Complete, TooLong, Cut };
    struct RecordView {
        Record kind;
        // Only for Complete.
        std::span<std::string> fields;
        // The record's bytes as they stand in the file, without the line end
        // that ends it (empty for TooLong).
        std::string_view raw;
        // What the quoted fields held: a line end makes the record span
        // lines; a comma followed by 'R' or 'W' (as an operation's name
        // begins, "Read TAG", "Write Tube Info") may be the fields of another
        // row that a cut-off one ran into.
        bool lineEndInQuotes = false;
        bool operationInQuotes = false;
    };
    // Called for every record; the view is valid during the call.
    using Sink = std::function<void(const RecordView&)>;

    // The parser's quick way with a record of plain lines: one pass over its
    // text tells enough to take it as the parser would without splitting it
    // (the commas only counted, the few quotes followed one by one by the
    // rules of CsvQuoting.h). A record that is not plain enough goes through
    // the parser itself.
    struct Survey {
        enum class Outcome {
            Record,
            Open,  // it ends inside a quoted field: the record goes on
            Parser // not plain enough: the parser reads it
        };
        Outcome outcome = Outcome::Parser;
        std::size_t fields = 0;
        bool operationInQuotes = false; // as RecordView's
    };
    class Surveyor {
    public:
        // Records of more fields than this go to the parser, which bounds them.
        static constexpr std::size_t kMaxFields = 64;

        // Surveys `text` (a record's bytes without the line end that ends
        // it), whose line ends inside stand at `lineEnds` (LFs; a CR LF
        // counts as its LF) and must lie inside quotes.
        Survey Look(std::string_view text, std::span<const std::size_t> lineEnds);

        // One pass over `bytes` up to the first LF: where it stands (nothing
        // when there is none), and on the way what Look needs of the line
        // before it, so that LookScanned surveys that line without reading
        // its bytes again.
        std::optional<std::size_t> ScanLine(std::string_view bytes);
        // Look for the line the last ScanLine found: `text` is its bytes
        // without the LF and without the CR of a CR LF.
        Survey LookScanned(std::string_view text);

    private:
        // Marks the quotes, commas and CRs of `bytes`, up to the first LF
        // when `toLineFeed` (and says where it stands), else of them all.
        std::optional<std::size_t> Mark(std::string_view bytes, bool toLineFeed);
        // The commas in text[from, to), inside a quoted field; notes one
        // that an 'R' or a 'W' follows, as the parser does.
        static std::size_t CommasInside(std::string_view text, std::size_t from, std::size_t to,
                                        bool& operation);
        Survey Walk(std::string_view text, std::span<const std::size_t> lineEnds);

        static constexpr std::size_t kNoCr = static_cast<std::size_t>(-1);
        // Of the text Mark marked last: its commas and its CRs.
        std::size_t commas_ = 0;
        std::size_t crs_ = 0;
        std::size_t lastCr_ = kNoCr;
        std::vector<std::size_t> quotes_;
        // The quotes of each quoted field.
        std::vector<std::pair<std::size_t, std::size_t>> ranges_;
    };

    explicit CsvRecordParser(Sink sink);
    void Feed(std::string_view bytes);
    // The end of the file: a record still open is handed on, as Cut when it
    // ends inside a quoted field (a row still being written), else as it is.
    void Finish();
    // Whether the bytes fed so far end exactly where a record begins: no
    // record is open and no line feed of a CR LF is still to come.
    bool AtRecordStart() const;

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
    void EndField();
    void EndRecord();
    void Reset();
    void MarkTooLong();
    void Append(std::string_view text);
    void Raw(std::string_view bytes);
    // Reads on inside a quoted field from `i`; returns where it stopped.
    std::size_t FeedQuoted(std::string_view bytes, std::size_t i);
    // Hands on the first line of a record whose quote ran on too long and
    // reads the rest again.
    void SplitRunOnRecord();
    std::string& Field();

    Sink sink_;
    std::string raw_;
    State state_ = State::FieldStart;
    // The record's fields; their strings are kept from record to record so
    // that their memory is reused. fields_[count_] is the one being read.
    std::vector<std::string> fields_;
    std::size_t count_ = 0;
    std::size_t recordBytes_ = 0;
    std::size_t quotedLineEnds_ = 0;
    bool quotedOperation_ = false;
    bool lastQuotedWasCr_ = false;
    bool lastQuotedWasComma_ = false;
    bool recordStarted_ = false;
    bool tooLong_ = false;
    bool skipLineFeed_ = false;
};

} // namespace qx
