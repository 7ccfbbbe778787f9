// Lets into a text field only what the code page in force can hold: the
// program's text is 8-bit, and a character outside the code page has no byte
// on the tag, in the logs or in the files.
#pragma once

#include "quendrix/base/CodePage.h"

#include <QValidator>
#include <cstddef>

class QLineEdit;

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

    // What the rule lets in, as the box tells the user.
    QString RuleText() const;

    // No text of more than `bytes` bytes in the code page goes in (0: no
    // limit), however few characters the box counts: a letter the code page
    // writes with a separate mark takes two. `why` says so when a key is
    // refused for it.
    void LimitBytes(std::size_t bytes, const QString& why);
    // Whether a key more, of at least one byte and perhaps of a letter and
    // its mark, could overrun the limit on `text`, and what the box then says.
    bool NearByteLimit(const QString& text) const;
    const QString& ByteLimitText() const { return bytesWhy_; }

private:
    CodePage codePage_;
    Rule rule_;
    std::size_t maxBytes_ = 0;
    QString bytesWhy_;
};

// Lets into `edit` (a line edit, or a typing list's) only what `rule` lets
// in, and says why a key did not go in, once, where the user looks rather
// than in a box for every key: the box's tooltip and accessible description
// become the rule's text, and the tooltip shows at the box. A key refused
// by the length limit, which the box itself shows, says nothing.
void GuardTypedText(QLineEdit* edit, const CodePage& codePage,
                    TextValidator::Rule rule = TextValidator::Rule::AnyCharacter);

// Limits a box that GuardTypedText guards to `bytes` bytes in its code page
// (TextValidator::LimitBytes); its maximum length becomes `bytes` characters.
void LimitTypedBytes(QLineEdit* edit, std::size_t bytes, const QString& why);

// Sets a text the program shows in a guarded box, ShownFromCodePage's: the
// marks it holds for undefined bytes stay while the user edits the rest,
// though no new one can be typed or pasted in.
void SetShownText(QLineEdit* edit, const QString& text);

} // namespace qx
