/*
 * Checks edit text first by whether it fits Windows-1252, then by rule: control characters and DEL
 * are refused unless any character is allowed, and commas too under StorableNoComma.
 */
#include "quendrix/qtsupport/Cp1252Validator.h"

#include "quendrix/qtsupport/QtText.h"

namespace qx {

Cp1252Validator::Cp1252Validator(QObject* parent, Rule rule) : QValidator(parent), rule_(rule) {}

QValidator::State Cp1252Validator::validate(QString& input, int&) const {
    if (!FitsCp1252(input))
        return Invalid;
    if (rule_ == Rule::AnyCharacter)
        return Acceptable;
    for (QChar c : input) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return Invalid;
        if (rule_ == Rule::StorableNoComma && c == QLatin1Char(','))
            return Invalid;
    }
    return Acceptable;
}

} // namespace qx
