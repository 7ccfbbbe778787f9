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
//
// Header only, so that the readers' loops over every field of every row
// inline them.
#pragma once

#include <cstddef>
#include <cstring>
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

// --- the rules -------------------------------------------------------------

inline std::string CsvFieldText(std::string_view text, bool alwaysQuoted) {
    const bool quoted = alwaysQuoted || text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quoted)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += kCsvQuote;
    for (char c : text) {
        if (c == kCsvQuote)
            out += kCsvQuote;
        out += c;
    }
    out += kCsvQuote;
    return out;
}

inline CsvQuoteMeaning QuoteInQuotedField(std::string_view rest) {
    if (rest.empty() || rest.front() == kCsvSeparator)
        return CsvQuoteMeaning::EndsField;
    if (rest.front() == kCsvQuote)
        return CsvQuoteMeaning::Doubled;
    if (rest.front() == '\r' || rest.front() == '\n')
        return CsvQuoteMeaning::EndsRecord;
    return CsvQuoteMeaning::Literal;
}

inline CsvTextShape ShapeOfCsvText(std::string_view text) {
    CsvTextShape shape;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        shape.commas += c == kCsvSeparator;
        if (c != kCsvQuote)
            continue;
        if (!quoted) {
            shape.strictlyQuoted = shape.strictlyQuoted && OpensQuotedField(text, i);
            quoted = true;
            continue;
        }
        switch (QuoteInQuotedField(text.substr(i + 1))) {
        case CsvQuoteMeaning::Doubled:
            ++i;
            break;
        case CsvQuoteMeaning::Literal:
            shape.strictlyQuoted = false;
            quoted = false;
            break;
        case CsvQuoteMeaning::EndsField:
        case CsvQuoteMeaning::EndsRecord:
            quoted = false;
            break;
        }
    }
    shape.strictlyQuoted = shape.strictlyQuoted && !quoted;
    return shape;
}

inline std::string_view CsvFieldWalk::Field(std::string& undone) {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + next_;
    if (p != end && *p == kCsvQuote)
        return Quoted(p, end, undone);
    const auto* comma = static_cast<const char*>(std::memchr(p, kCsvSeparator, end - p));
    const char* const stop = comma ? comma : end;
    next_ = static_cast<std::size_t>(stop - begin) + 1;
    return std::string_view(p, stop - p);
}

inline std::string_view CsvFieldWalk::Quoted(const char* open, const char* end,
                                             std::string& undone) {
    const char* piece = open + 1; // the text not yet taken
    std::size_t undoneAt = std::string::npos;
    for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(piece, kCsvQuote, end - piece));
        if (!quote) // not a record of its own: the rest is the field
            quote = end;
        const char* const after = quote == end ? end : quote + 1;
        const CsvQuoteMeaning meaning =
            QuoteInQuotedField(std::string_view(after, static_cast<std::size_t>(end - after)));
        // A line end after a quote ends a record, so in one record's text it
        // stands inside the field: only the comma or the end closes it here.
        if (meaning == CsvQuoteMeaning::EndsField) {
            next_ = static_cast<std::size_t>(after - text_.data()) + 1;
            if (undoneAt == std::string::npos)
                return std::string_view(open + 1, quote - open - 1);
            undone.append(piece, quote);
            return std::string_view(undone).substr(undoneAt);
        }
        if (undoneAt == std::string::npos) {
            // Room for every field of the text at once: the undone texts are
            // never longer than their quoted bytes.
            if (undone.empty())
                undone.reserve(text_.size());
            undoneAt = undone.size();
        }
        undone.append(piece, quote);
        undone += kCsvQuote;
        piece = meaning == CsvQuoteMeaning::Doubled ? after + 1 : after;
    }
}

} // namespace qx
