#include "quendrix/log/CsvRow.h"

namespace qx {

std::string_view CsvColumnName(std::size_t column) {
    return column < kCsvColumns.size() ? kCsvColumns[column].name : std::string_view();
}

std::string CsvFieldText(std::string_view text, bool alwaysQuoted) {
    const bool quoted = alwaysQuoted || text.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quoted)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CsvRowText(const CsvFields& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        row += CsvFieldText(fields[i], kCsvColumns[i].alwaysQuoted);
    }
    return row;
}

} // namespace qx
