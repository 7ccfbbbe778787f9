// The text of the CSV operation log: its rows of twenty fields, as
// CsvFormat.h describes them. Pure formatting; the file work is in CsvLog.h.
#pragma once

#include "quendrix/log/CsvFormat.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

// One column's name as the header line gives it ("Time", "Tag Number", ...).
std::string_view CsvColumnName(std::size_t column);

// One field as written: between double quotes when `alwaysQuoted` (the
// sample reference and comments) or when it holds a comma, a double quote,
// a CR or a LF. Inside quotes every double quote is doubled (RFC 4180), so a
// CSV reader gets the text back unchanged.
std::string CsvFieldText(std::string_view text, bool alwaysQuoted);

// One row: the twenty fields joined by commas, without its line end.
std::string CsvRowText(const CsvFields& fields);

} // namespace qx
