/*
 * Writes the record tables as CSV: a header line from the columns' headers and a line from a row's
 * texts, one field per column with commas between.
 */
#include "quendrix/records/RecordTable.h"

#include "quendrix/log/CsvRow.h"

namespace qx {

std::string RecordCsvLine(std::span<const RecordColumn> columns,
                          std::span<const std::string> texts) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            line += ',';
        // A texts span shorter than the columns gives empty fields for the rest; texts beyond the
        // columns are dropped.
        line += CsvFieldText(c < texts.size() ? texts[c] : std::string(), columns[c].alwaysQuoted);
    }
    return line;
}

std::string RecordCsvHeader(std::span<const RecordColumn> columns) {
    std::string line;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            line += ',';
        line += CsvFieldText(columns[c].header, false);
    }
    return line;
}

} // namespace qx
