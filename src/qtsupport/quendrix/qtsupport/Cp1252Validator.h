// Lets into a text field only what Windows-1252 can hold: the program's text
// is 8-bit, and a character outside the set would reach the tag, the logs and
// the files as a replacement without a word.
#pragma once

#include <QValidator>

namespace qx {

class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    enum class Rule {
        // Any character of Windows-1252 (the tag's fields).
        AnyCharacter,
        // No control characters either: text stored in the program's
        // line-based files.
        StorableText,
        // Stored text without a comma, which would cut a list entry when the
        // list file is read back.
        StorableNoComma,
    };

    explicit Cp1252Validator(QObject* parent = nullptr, Rule rule = Rule::AnyCharacter);
    State validate(QString& input, int& pos) const override;

private:
    Rule rule_;
};

} // namespace qx
