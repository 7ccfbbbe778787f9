#include "quendrix/app/ControlBinding.h"

#include "quendrix/app/LocalTime.h"
#include "quendrix/base/Text.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/TextValidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <algorithm>
#include <optional>

namespace qx {

namespace {

// Date pickers hold dates alone. They are handed on at 00:00:01, the time of
// day of the tag's epoch, so that the whole days counted from the epoch are
// exactly the date shown (at 00:00:00 the count would fall one day short).
CivilDateTime DateValue(const QDate& date) {
    return {date.year(), date.month(), date.day(), 0, 0, 1};
}

// Time pickers hold a time of day alone, handed on with the default date.
CivilDateTime TimeValue(const QTime& time) {
    return {2000, 1, 1, time.hour(), time.minute(), time.second()};
}

// The pressure ratio's mask "#.###": one place before the point, three after it.
constexpr int kWholePlaces = 1;
constexpr int kFractionPlaces = 3;

// A part of a widened mask's text in `places` places, where its blanks leave
// room: the blanks at its end go first, then those at its start; nothing
// when more places than that are filled.
std::optional<QString> InPlaces(QString part, int places) {
    while (part.size() > places && part.endsWith(QLatin1Char(' ')))
        part.chop(1);
    while (part.size() > places && part.startsWith(QLatin1Char(' ')))
        part.remove(0, 1);
    if (part.size() > places)
        return std::nullopt;
    return part;
}

// A masked edit's text as its mask gives it: the point kept, every unfilled
// place a blank (" .   " for an empty pressure ratio). A digit of the
// locale's own (Arabic-Indic, Devanagari...) is read as the number it
// stands for, as the spin boxes read theirs. A mask widened for a ratio read
// from a tag gives what is typed into it in the mask's own places, once it
// fits them again ("2.5  ", not "2 .5   "), as the CSV log has always shown it.
QString MaskedText(const QLineEdit* edit) {
    // text() drops the blanks; the display keeps every place, blanks as "_".
    QString shown = edit->displayText();
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    for (QChar& c : shown)
        if (c.isDigit() && c.unicode() > 127)
            c = QLatin1Char(static_cast<char>('0' + c.digitValue()));
    const qsizetype point = shown.indexOf(QLatin1Char('.'));
    if (point < 0 || (point == kWholePlaces && shown.size() - point - 1 == kFractionPlaces))
        return shown;
    const auto whole = InPlaces(shown.left(point), kWholePlaces);
    const auto fraction = InPlaces(shown.mid(point + 1), kFractionPlaces);
    return whole && fraction ? *whole + QLatin1Char('.') + *fraction : shown;
}

// Shows a pressure ratio. A value read from a tag may need more places than
// the mask has (a whole digit of 10-15, a fraction of 1000 or more:
// "12.4095"); the mask then widens to show it whole, and narrows again with
// the next value that fits. Each character is put in
// its own place, since setting the text as a whole would close up blanks;
// what the mask cannot take stays blank.
void SetMaskedText(QLineEdit* edit, const std::string& text) {
    const size_t point = text.find('.');
    const std::string whole =
        point == std::string::npos ? text.substr(0, 1) : text.substr(0, point);
    const std::string fraction =
        point == std::string::npos ? std::string() : text.substr(point + 1);
    const int wholePlaces = std::max(kWholePlaces, static_cast<int>(whole.size()));
    const int fractionPlaces = std::max(kFractionPlaces, static_cast<int>(fraction.size()));
    edit->setInputMask(QString(wholePlaces, QLatin1Char('#')) + QLatin1Char('.') +
                       QString(fractionPlaces, QLatin1Char('#')) + QStringLiteral(";_"));
    auto fits = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; };
    edit->clear();
    auto put = [&](int place, char c) {
        if (!fits(c))
            return;
        edit->setCursorPosition(place);
        edit->insert(QString(QLatin1Char(c)));
    };
    for (size_t i = 0; i < whole.size(); ++i)
        put(static_cast<int>(i), whole[i]);
    for (size_t i = 0; i < fraction.size(); ++i)
        put(wholePlaces + 1 + static_cast<int>(i), fraction[i]);
    edit->setCursorPosition(0);
}

// Sets a tube number's text, widening the box's limit first so that nothing
// is cut off; the limit shrinks back as the user shortens the text.
void SetNumberText(QLineEdit* edit, const QString& text) {
    edit->setMaxLength(std::max(kTypedNumberLength, static_cast<int>(text.size())));
    SetShownText(edit, text);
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

// An edit's or a label's text as it stands.
QString ShownText(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->inputMask().isEmpty() ? edit->text() : MaskedText(edit);
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    return {};
}

// Stores what `control` shows in the code page, or a number's digits 0-9 (a
// spin box's display text is in the locale's own digits, which the 8-bit text
// cannot hold). A byte the code page leaves undefined shows as
// kUndefinedByteShown and is taken back from `stored`, the bytes the control
// was showing. A text the code page cannot hold is marked unstorable with its
// first such character, and `stored` keeps the last storable bytes.
void StoreText(const QWidget* control, std::string& stored, std::string& unstorable,
               const CodePage& codePage) {
    if (const auto* spin = qobject_cast<const QSpinBox*>(control)) {
        unstorable.clear();
        stored = std::to_string(spin->value());
        return;
    }
    const QString shown = ShownText(control);
    auto text = FromShownText(codePage, shown, stored);
    unstorable = text ? std::string() : FirstUnheldShown(codePage, shown, stored);
    if (text)
        stored = *std::move(text);
}

void SetTextOf(QWidget* control, const std::string& text, bool number, const CodePage& codePage) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (!edit->inputMask().isEmpty())
            SetMaskedText(edit, text);
        else if (number)
            SetNumberText(edit, ShownFromCodePage(codePage, text));
        else
            SetShownText(edit, ShownFromCodePage(codePage, text));
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        SetLabelText(label, ShownFromCodePage(codePage, text));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        if (const auto value = TryStrToInt(TrimText(text)))
            spin->setValue(*value);
    }
}

void StoreField(const QWidget* control, TagField field, FormState& state,
                const CodePage& codePage) {
    const TagFieldInfo& f = TagFieldInfoOf(field);
    TagRecord& r = state.record;
    std::string& unstorable = state.unstorable[static_cast<std::size_t>(field)];
    switch (f.kind) {
    case TagFieldKind::Text:
    case TagFieldKind::Number:
        StoreText(control, r.*f.text, unstorable, codePage);
        break;
    case TagFieldKind::Index: {
        const auto* combo = qobject_cast<const QComboBox*>(control);
        r.*f.index = ComboIndex(combo);
        // The lists show their entries as FromCodePage gives them, every
        // byte as a character of its own.
        const QString shown = combo->currentText();
        auto text = ToCodePage(codePage, shown);
        unstorable = text ? std::string() : FirstUnheld(codePage, shown);
        if (text)
            state.listText[static_cast<std::size_t>(field)] = *std::move(text);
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

void ShowField(QWidget* control, TagField field, const TagRecord& r, const CodePage& codePage) {
    const TagFieldInfo& f = TagFieldInfoOf(field);
    switch (f.kind) {
    case TagFieldKind::Text:
    case TagFieldKind::Number:
        SetTextOf(control, r.*f.text, f.kind == TagFieldKind::Number, codePage);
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

void StoreControl(const QWidget* control, const Binding& binding, FormState& state,
                  const CodePage& codePage) {
    switch (binding.kind) {
    case Binding::Kind::None:
        break;
    case Binding::Kind::Field:
        StoreField(control, binding.field, state, codePage);
        break;
    case Binding::Kind::Option:
        state.*binding.option = qobject_cast<const QCheckBox*>(control)->isChecked();
        break;
    case Binding::Kind::Choice:
        state.*binding.choice = ComboIndex(qobject_cast<const QComboBox*>(control));
        break;
    case Binding::Kind::Comment:
        StoreText(control, state.sampleComment, state.unstorableComment, codePage);
        break;
    }
}

void ShowControl(QWidget* control, const Binding& binding, const FormState& state,
                 const CodePage& codePage) {
    switch (binding.kind) {
    case Binding::Kind::None:
        break;
    case Binding::Kind::Field:
        ShowField(control, binding.field, state.record, codePage);
        break;
    case Binding::Kind::Option:
        qobject_cast<QCheckBox*>(control)->setChecked(state.*binding.option);
        break;
    case Binding::Kind::Choice:
        SelectIndex(qobject_cast<QComboBox*>(control), state.*binding.choice);
        break;
    case Binding::Kind::Comment:
        SetTextOf(control, state.sampleComment, false, codePage);
        break;
    }
}

void OnControlChange(QWidget* control, QWidget* window, const std::function<void()>& changed) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        ConnectGuarded(edit, &QLineEdit::textChanged, window, changed);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        ConnectGuarded(combo, &QComboBox::currentIndexChanged, window, changed);
        ConnectGuarded(combo, &QComboBox::currentTextChanged, window, changed);
        ConnectGuarded(combo, &QComboBox::editTextChanged, window, changed);
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        ConnectGuarded(spin, &QSpinBox::valueChanged, window, changed);
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(control)) {
        ConnectGuarded(picker, &QDateTimeEdit::dateTimeChanged, window, changed);
    } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
        ConnectGuarded(box, &QCheckBox::toggled, window, changed);
    }
}

} // namespace qx
