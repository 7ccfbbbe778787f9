// The quoting rules of the CSV log (RFC 4180, and what the earlier version
// wrote), in one place for the writer and the readers: how a field is quoted
// when it is written, and how a quote is taken when a record is read back.
//
// Written: a field is put between double quotes when it must be (a comma, a
// double quote, a CR or a LF in it) or when its column always is; inside
// quotes every double quote is doubled, so a CSV reader gets the text back
// unchanged.
//
// Read: a field that begins with a quote is quoted; inside it a doubled quote
// stands for one, and a quote followed by a comma, a line end or the end of
// the text closes it. A quote followed by anything else is, as the earlier
// version wrote a quote typed into the sample fields, part of the text; so is
// a quote inside an unquoted field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

inline constexpr char kCsvQuote = '"';
inline constexpr char kCsvSeparator = ',';

// One field as written: between double quotes when `alwaysQuoted` or when it
// holds a comma, a double quote, a CR or a LF; inside them every double quote
// doubled.
std::string CsvFieldText(std::string_view text, bool alwaysQuoted);

// What a quote inside a quoted field means, by what follows it (`rest`: the
// bytes after the quote; empty at the end of the text).
enum class CsvQuoteMeaning {
    Doubled,    // the first of a doubled quote: one quote of the text
    EndsField,  // closes the field; a comma or the end of the text follows
    EndsRecord, // closes the field, and a line end follows
    Literal     // an undoubled quote the earlier version wrote: part of the text
};
CsvQuoteMeaning QuoteInQuotedField(std::string_view rest);

// Whether a quote at `at` of a record's text opens a quoted field: it stands
// where a field begins.
inline bool OpensQuotedField(std::string_view text, std::size_t at) {
    return at == 0 || text[at - 1] == kCsvSeparator || text[at - 1] == '\r' || text[at - 1] == '\n';
}

// What one pass over a text tells: how many commas it holds, and whether its
// quotes are exactly where the rules put them (around a whole field, doubled
// inside one, none left open or undoubled).
struct CsvTextShape {
    std::size_t commas = 0;
    bool strictlyQuoted = true;
};
CsvTextShape ShapeOfCsvText(std::string_view text);

// Steps through one record's text (without its line end) field by field, by
// the rules above.
class CsvFieldWalk {
public:
    explicit CsvFieldWalk(std::string_view text, std::size_t from = 0) : text_(text), next_(from) {}

    bool Done() const { return next_ > text_.size(); }
    std::size_t Next() const { return next_; }

    // The next field. Texts whose quotes had to be undone are put in
    // `undone`, which must be empty or hold only this text's fields, so that
    // views into it stay valid.
    std::string_view Field(std::string& undone);

private:
    std::string_view Quoted(const char* open, const char* end, std::string& undone);

    std::string_view text_;
    std::size_t next_;
};

} // namespace qx
