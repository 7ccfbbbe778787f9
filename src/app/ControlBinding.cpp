#include "quendrix/app/ControlBinding.h"

#include "quendrix/app/LocalTime.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/tag/Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <algorithm>

namespace qx {

namespace {

// Date pickers hold dates alone. They are handed on at 00:00:01, the time of
// day of the tag's epoch, so that the whole days counted from the epoch are
// exactly the date shown (at 00:00:00 the count would fall one day short).
TagDateTime DateValue(const QDate& date) {
    return TagDateTime::FromCivil(date.year(), date.month(), date.day(), 0, 0, 1);
}

TagDateTime TimeValue(const QTime& time) {
    return TagDateTime{0, time.hour() * 3600 + time.minute() * 60 + time.second()};
}

// A masked edit's text as its mask gives it: the point kept, every unfilled
// place a blank (" .   " for an empty pressure ratio).
std::string MaskedText(const QLineEdit* edit) {
    // text() drops the blanks; the display keeps every place, blanks as "_".
    QString shown = edit->displayText();
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return ToCp1252(shown);
}

// The pressure ratio's mask "#.###": places 0 and 2 to 4 around the point at
// place 1. Setting the text as a whole would close up blanks, so each
// character is put in its own place; what the mask cannot take stays blank.
void SetMaskedText(QLineEdit* edit, const std::string& text) {
    const size_t point = text.find('.');
    const std::string whole =
        point == std::string::npos ? text.substr(0, 1) : text.substr(0, point);
    const std::string fraction =
        point == std::string::npos ? std::string() : text.substr(point + 1);
    auto fits = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; };
    edit->clear();
    auto put = [&](int place, char c) {
        if (!fits(c))
            return;
        edit->setCursorPosition(place);
        edit->insert(QString(QLatin1Char(c)));
    };
    if (!whole.empty())
        put(0, whole[0]);
    for (size_t i = 0; i < fraction.size() && i < 3; ++i)
        put(2 + static_cast<int>(i), fraction[i]);
    edit->setCursorPosition(0);
}

// Sets a tube number's text, widening the box's limit first so that nothing
// is cut off; the limit shrinks back as the user shortens the text.
void SetNumberText(QLineEdit* edit, const QString& text) {
    edit->setMaxLength(std::max(kTypedNumberLength, static_cast<int>(text.size())));
    edit->setText(text);
}

// Shows a value in a label; a label with a value name is announced with it.
void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    const QString name = label->property(kValueNameProperty).toString();
    if (name.isEmpty())
        return;
    const QString value = text.trimmed();
    label->setAccessibleName(value.isEmpty() ? name : name + u' ' + value);
}

// A text field's text, or a number's digits 0-9 (a spin box's display text
// is in the locale's own digits, which the 8-bit text cannot hold).
std::string TextOf(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->inputMask().isEmpty() ? ToCp1252(edit->text()) : MaskedText(edit);
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return ToCp1252(label->text());
    if (const auto* spin = qobject_cast<const QSpinBox*>(control))
        return std::to_string(spin->value());
    return {};
}

void SetTextOf(QWidget* control, const std::string& text, bool number) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (!edit->inputMask().isEmpty())
            SetMaskedText(edit, text);
        else if (number)
            SetNumberText(edit, FromCp1252(text));
        else
            edit->setText(FromCp1252(text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        SetLabelText(label, FromCp1252(text));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        if (const auto value = TryStrToInt(TrimText(text)))
            spin->setValue(*value);
    }
}

void StoreField(const QWidget* control, TagField field, FormState& state) {
    const TagFieldInfo& f = TagFieldInfoOf(field);
    TagRecord& r = state.record;
    switch (f.kind) {
    case TagFieldKind::Text:
    case TagFieldKind::Number:
        r.*f.text = TextOf(control);
        break;
    case TagFieldKind::Index: {
        const auto* combo = qobject_cast<const QComboBox*>(control);
        r.*f.index = ComboIndex(combo);
        state.listText[static_cast<std::size_t>(field)] = ToCp1252(combo->currentText());
        break;
    }
    case TagFieldKind::Date:
        r.*f.moment = DateValue(qobject_cast<const QDateTimeEdit*>(control)->date());
        break;
    case TagFieldKind::Time:
        r.*f.moment = TimeValue(qobject_cast<const QDateTimeEdit*>(control)->time());
        break;
    }
}

void ShowField(QWidget* control, TagField field, const TagRecord& r) {
    const TagFieldInfo& f = TagFieldInfoOf(field);
    switch (f.kind) {
    case TagFieldKind::Text:
    case TagFieldKind::Number:
        SetTextOf(control, r.*f.text, f.kind == TagFieldKind::Number);
        break;
    case TagFieldKind::Index:
        SelectIndex(qobject_cast<QComboBox*>(control), r.*f.index);
        break;
    case TagFieldKind::Date:
        qobject_cast<QDateTimeEdit*>(control)->setDate(ToQDate(r.*f.moment));
        break;
    case TagFieldKind::Time:
        qobject_cast<QDateTimeEdit*>(control)->setTime(ToQTime(r.*f.moment));
        break;
    }
}

} // namespace

void SelectIndex(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int ComboIndex(const QComboBox* combo) {
    const int current = combo->currentIndex();
    if (!combo->isEditable())
        return current;
    const QString text = combo->currentText();
    if (current >= 0 && combo->itemText(current) == text)
        return current;
    return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void StoreControl(const QWidget* control, const Binding& binding, FormState& state) {
    switch (binding.kind) {
    case Binding::Kind::None:
        break;
    case Binding::Kind::Field:
        StoreField(control, binding.field, state);
        break;
    case Binding::Kind::Option:
        state.*binding.option = qobject_cast<const QCheckBox*>(control)->isChecked();
        break;
    case Binding::Kind::Choice:
        state.*binding.choice = ComboIndex(qobject_cast<const QComboBox*>(control));
        break;
    case Binding::Kind::Comment:
        state.sampleComment = TextOf(control);
        break;
    }
}

void ShowControl(QWidget* control, const Binding& binding, const FormState& state) {
    switch (binding.kind) {
    case Binding::Kind::None:
        break;
    case Binding::Kind::Field:
        ShowField(control, binding.field, state.record);
        break;
    case Binding::Kind::Option:
        qobject_cast<QCheckBox*>(control)->setChecked(state.*binding.option);
        break;
    case Binding::Kind::Choice:
        SelectIndex(qobject_cast<QComboBox*>(control), state.*binding.choice);
        break;
    case Binding::Kind::Comment:
        SetTextOf(control, state.sampleComment, false);
        break;
    }
}

void OnControlChange(QWidget* control, QObject* context, const std::function<void()>& changed) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QObject::connect(edit, &QLineEdit::textChanged, context, changed);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, context, changed);
        QObject::connect(combo, &QComboBox::currentTextChanged, context, changed);
        QObject::connect(combo, &QComboBox::editTextChanged, context, changed);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        QObject::connect(spin, &QSpinBox::valueChanged, context, changed);
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, context, changed);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        QObject::connect(box, &QCheckBox::toggled, context, changed);
    }
}

} // namespace qx
