// A CSV log row as a pure function of the form's state: each column's text
// taken where kCsvColumns says it comes from.
#pragma once

#include "quendrix/log/CsvFormat.h"
#include "quendrix/ops/FormState.h"
#include "quendrix/session/SessionInterfaces.h"

#include <string_view>

namespace qx {

// The row of `operation` logged at `now`, the form being `state`; `texts`
// gives the dates and times their regional texts.
CsvFields CsvRowFrom(const FormState& state, std::string_view operation, const CivilDateTime& now,
                     const ILocalTime& texts);

} // namespace qx
