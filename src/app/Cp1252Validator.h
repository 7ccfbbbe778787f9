// Lets into a text field only what Windows-1252 can hold: the program's text
// is 8-bit, and a character outside the set would reach the tag and the logs
// as a replacement without a word.
#pragma once

#include <QValidator>

namespace qx {

class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace qx
