/*
 * Accepts the text only while every character fits the 1252 code page; otherwise the edit is
 * refused outright, and the cursor position is ignored.
 */
#include "Cp1252Validator.h"

#include "quendrix/ops/QtText.h"

namespace qx {

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
    return FitsCp1252(input) ? Acceptable : Invalid;
}

} // namespace qx
