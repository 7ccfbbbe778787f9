// The text of the CSV operation log: its rows of twenty fields, as
// CsvFormat.h describes them, each field quoted as CsvQuoting.h says. Pure formatting; the file
// work is in CsvLog.h.
#pragma once

#include "quendrix/log/CsvFormat.h"
#include "quendrix/log/CsvQuoting.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

// One column's name as the header line gives it ("Time", "Tag Number", ...).
std::string_view CsvColumnName(std::size_t column);

// One row: the twenty fields joined by commas, without its line end.
std::string CsvRowText(const CsvFields& fields);

} // namespace qx
