// The two tables the lab's tube records are shown as (the tube register and
// the sampling runs): what a column is, and a row's text for an export.
// Each table's columns are described once, in its header; the windows, the
// exports and quendrix-tool read them there.
#pragma once

#include "quendrix/log/CsvFormat.h"

#include <span>
#include <string>
#include <string_view>

namespace qx {

struct RecordColumn {
    // The window's column header, the export's header and the JSON key.
    std::string_view header;
    // How the column sorts.
    enum class Kind { Text, Number, Time };
    Kind kind = Kind::Text;
    // Quoted in an export whatever it holds, as the log quotes its Sample Ref
    // (a reference of digits stays text in a spreadsheet).
    bool alwaysQuoted = false;
};

// One line of an export (without its line end), quoted as the log's rows are
// (CsvFieldText): `texts` in the columns' order, 8-bit like the log's fields.
std::string RecordCsvLine(std::span<const RecordColumn> columns,
                          std::span<const std::string> texts);
// The header line of an export: the columns' headers.
std::string RecordCsvHeader(std::span<const RecordColumn> columns);

} // namespace qx
