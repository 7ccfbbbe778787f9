/*
 * Joins one row's fields into CSV text, quoting each by its column.
 */
#include "quendrix/log/CsvRow.h"

namespace qx {

std::string_view CsvColumnName(std::size_t column) {
    return column < kCsvColumns.size() ? kCsvColumns[column].name : std::string_view();
}

std::string CsvRowText(const CsvFields& fields) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            row += ',';
        // Relies on fields having no more entries than kCsvColumns.
        row += CsvFieldText(fields[i], kCsvColumns[i].alwaysQuoted);
    }
    return row;
}

} // namespace qx
