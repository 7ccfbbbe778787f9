/*
 * Writes and reads CSV fields. CsvFieldText quotes a field when asked to, or when it holds a
 * separator, a quote or a line end. QuoteInQuotedField reads a quote inside a quoted field by the
 * character after it, and both ShapeOfCsvText and CsvFieldWalk go by its answer. CsvFieldWalk
 * returns one field per Field call and moves next_ past each separator.
 */
#include "quendrix/log/CsvQuoting.h"

#include <cstring>

namespace qx {

std::string CsvFieldText(std::string_view text, bool alwaysQuoted) {
    const bool quoted = alwaysQuoted || text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quoted)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += kCsvQuote;
    for (char c : text) {
        // Each quote is doubled, so a"b becomes "a""b".
        if (c == kCsvQuote)
            out += kCsvQuote;
        out += c;
    }
    out += kCsvQuote;
    return out;
}

CsvQuoteMeaning QuoteInQuotedField(std::string_view rest) {
    if (rest.empty() || rest.front() == kCsvSeparator)
        return CsvQuoteMeaning::EndsField;
    if (rest.front() == kCsvQuote)
        return CsvQuoteMeaning::Doubled;
    if (rest.front() == '\r' || rest.front() == '\n')
        return CsvQuoteMeaning::EndsRecord;
    return CsvQuoteMeaning::Literal;
}

CsvTextShape ShapeOfCsvText(std::string_view text) {
    CsvTextShape shape;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Separators count whether or not they lie inside quotes.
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
            // Steps over the pair's second quote, which would otherwise be judged again as a
            // closing one.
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
    // Text that ends inside an open quoted field is not strictly quoted.
    shape.strictlyQuoted = shape.strictlyQuoted && !quoted;
    return shape;
}

std::string_view CsvFieldWalk::Field(std::string& undone) {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + next_;
    if (p != end && *p == kCsvQuote)
        return Quoted(p, end, undone);
    const auto* comma = static_cast<const char*>(std::memchr(p, kCsvSeparator, end - p));
    const char* const stop = comma ? comma : end;
    // Points one past the separator; at the text's end this is one past its size.
    next_ = static_cast<std::size_t>(stop - begin) + 1;
    return std::string_view(p, stop - p);
}

// When no quote needs undoing, the field is a view into text_; otherwise it is collected in undone
// from undoneAt, and the view points into undone. For "a""b",c the doubled pair adds a and one
// quote, the quote before the comma closes the field, a"b is returned and next_ lands past the
// comma.
std::string_view CsvFieldWalk::Quoted(const char* open, const char* end, std::string& undone) {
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
        // A doubled pair is taken as one quote; a literal quote is kept and the scan goes on after
        // it.
        piece = meaning == CsvQuoteMeaning::Doubled ? after + 1 : after;
    }
}

} // namespace qx
