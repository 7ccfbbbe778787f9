#include "quendrix/qtsupport/TextValidator.h"

#include "quendrix/qtsupport/QtText.h"

namespace qx {

TextValidator::TextValidator(const CodePage& codePage, QObject* parent, Rule rule)
    : QValidator(parent), codePage_(codePage), rule_(rule) {}

QValidator::State TextValidator::validate(QString& input, int&) const {
    if (!Holds(codePage_, input))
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
