// Lets into a text field only what the code page in force can hold: the
// program's text is 8-bit, and a character outside the code page has no byte
// on the tag, in the logs or in the files.
#pragma once

#include "quendrix/base/CodePage.h"

#include <QValidator>

namespace qx {

class TextValidator : public QValidator {
    Q_OBJECT
public:
    enum class Rule {
        // Any character of the code page (the tag's fields).
        AnyCharacter,
        // No control characters either: text stored in the program's
        // line-based files.
        StorableText,
        // Stored text without a comma, which would cut a list entry when the
        // list file is read back.
        StorableNoComma,
    };

    TextValidator(const CodePage& codePage, QObject* parent, Rule rule = Rule::AnyCharacter);
    State validate(QString& input, int& pos) const override;

private:
    CodePage codePage_;
    Rule rule_;
};

} // namespace qx
