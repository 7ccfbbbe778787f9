/*
 * Keeps line edits to text the code page can hold, within an optional byte limit and, by rule,
 * free of control characters or commas. GuardTypedText installs the validator with the edit as its
 * parent. On every text change it stores how many replacement marks the edit shows, in a property
 * that validate reads, so marks already shown may stay but no new one can come in. When a key is
 * refused, the edit's tooltip gives either the byte limit's reason or the rule's text.
 */
#include "quendrix/qtsupport/TextValidator.h"

#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"

#include <QLineEdit>
#include <QToolTip>
#include <QVariant>
#include <stdexcept>

namespace qx {

namespace {

// The number of kUndefinedByteShown in a box's text as it stands: read by
// its guard while a change is being checked, before the text changes.
constexpr const char* kShownMarksProperty = "quendrixShownMarks";

void SetShownMarks(QLineEdit* edit, const QString& text) {
    edit->setProperty(kShownMarksProperty,
                      QVariant::fromValue(text.count(QChar(kUndefinedByteShown))));
}

} // namespace

TextValidator::TextValidator(const CodePage& codePage, QObject* parent, Rule rule)
    : QValidator(parent), codePage_(codePage), rule_(rule) {}

QValidator::State TextValidator::validate(QString& input, int&) const {
    // The marks the box showed before this change stand for bytes it holds
    // and may stay; no new one goes in.
    const QVariant marks = parent() ? parent()->property(kShownMarksProperty) : QVariant();
    if (!HoldsShown(codePage_, input, marks.isValid() ? marks.value<qsizetype>() : 0))
        return Invalid;
    // Checked on the converted bytes rather than on characters, since one typed character may take
    // two bytes in the code page.
    if (maxBytes_ > 0)
        if (const auto bytes = ToCodePage(codePage_, input); bytes && bytes->size() > maxBytes_)
            return Invalid;
    if (rule_ == Rule::AnyCharacter)
        return Acceptable;
    for (QChar c : input) {
        // Codes below 32 and 127 (DEL) are the control characters; the validator never answers
        // Intermediate, only Acceptable or Invalid.
        if (c.unicode() < 32 || c.unicode() == 127)
            return Invalid;
        if (rule_ == Rule::StorableNoComma && c == QLatin1Char(','))
            return Invalid;
    }
    return Acceptable;
}

QString TextValidator::RuleText() const {
    QString text =
        QStringLiteral("Only letters and signs of this PC's code page (%1) can be typed here")
            .arg(codePage_.Number());
    switch (rule_) {
    case Rule::AnyCharacter:
        return text + QStringLiteral(": a tag and the CSV log have no byte for any other.");
    case Rule::StorableText:
        return text + QStringLiteral(", and no control characters.");
    case Rule::StorableNoComma:
        return text + QStringLiteral(
                          ", and no comma: the list file separates an entry's fields by commas.");
    }
    return text + QLatin1Char('.');
}

void TextValidator::LimitBytes(std::size_t bytes, const QString& why) {
    maxBytes_ = bytes;
    bytesWhy_ = why;
}

bool TextValidator::NearByteLimit(const QString& text) const {
    if (maxBytes_ == 0)
        return false;
    const auto bytes = ToCodePage(codePage_, text);
    // The 2 covers a key that adds a letter and its separate mark: with a 10-byte limit, a 9-byte
    // text gives 11 > 10 and counts as near, while an 8-byte text still has room.
    return bytes && bytes->size() + 2 > maxBytes_;
}

void GuardTypedText(QLineEdit* edit, const CodePage& codePage, TextValidator::Rule rule) {
    auto* validator = new TextValidator(codePage, edit, rule);
    edit->setValidator(validator);
    ConnectGuarded(edit, &QLineEdit::textChanged, edit,
                   [edit](const QString& text) { SetShownMarks(edit, text); });
    ConnectGuarded(edit, &QLineEdit::inputRejected, edit, [edit, validator] {
        // A refusal at the length limit says nothing, because the box's own limit already explains
        // it.
        if (edit->text().size() >= edit->maxLength())
            return;
        const QString text = validator->NearByteLimit(edit->text()) ? validator->ByteLimitText()
                                                                    : validator->RuleText();
        edit->setToolTip(text);
        edit->setAccessibleDescription(text);
        QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), text, edit);
    });
}

void LimitTypedBytes(QLineEdit* edit, std::size_t bytes, const QString& why) {
    auto* validator = qobject_cast<TextValidator*>(const_cast<QValidator*>(edit->validator()));
    if (!validator)
        throw std::logic_error("LimitTypedBytes on a box that GuardTypedText does not guard");
    validator->LimitBytes(bytes, why);
    // The character limit equals the byte count, since every character takes at least one byte;
    // the validator catches texts that fit in characters but not in bytes.
    edit->setMaxLength(static_cast<int>(bytes));
}

void SetShownText(QLineEdit* edit, const QString& text) {
    // The count comes from the new text itself, so the marks it contains are allowed by the
    // validator from the start.
    SetShownMarks(edit, text);
    edit->setText(text);
}

} // namespace qx
