/*
 * Builds the controls of the program's forms. Labels are tied to their controls and give them
 * spoken accessible names, line edits and typing lists are guarded by the code page, and date and
 * time pickers are made wide enough for their widest text. FormGrid lays rows of label and control
 * into a two-column grid, with a running row counter that each call advances.
 */
#include "quendrix/qtsupport/WindowControls.h"

#include "quendrix/qtsupport/TextValidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTimeEdit>
#include <algorithm>

namespace qx {

namespace {

// A caption as it is spoken: without the marks of its mnemonic ("Sort &by"
// is "Sort by"; "&&" is an ampersand).
QString Spoken(const QString& caption) {
    QString spoken;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // "Sort &by" becomes "Sort by" and "A && B" becomes "A & B"; a trailing lone "&" is
        // dropped.
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                spoken += caption[++i];
            continue;
        }
        spoken += caption[i];
    }
    return spoken;
}

// Gives a date or time picker the width that shows the widest of `texts`
// whole. Qt sizes a picker by the texts of its earliest and latest values,
// which in many locales are not the widest ("среда, 31 декабря 2025 г."
// against a Thursday in September): here the text is measured, and to it
// come the line edit's own margins and whatever the style puts around the
// edit field (the frame, the arrow or the buttons), as the style lays it out.
void FitTexts(QDateTimeEdit* picker, const QStringList& texts) {
    // Polishing first makes the font and style final before anything is measured.
    picker->ensurePolished();
    const QFontMetrics metrics(picker->font());
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // Everything in the 400-pixel probe outside the edit field is the style's frame and arrow or
    // buttons: a field 370 wide leaves 30, so a widest text of 180 gives a minimum of 180 + 5 + 30
    // = 215.
    const QRect probe(0, 0, 400, picker->sizeHint().height());
    QRect field;
    // With a calendar popup the picker is drawn as an editable combo box, otherwise as a spin box
    // with up and down buttons.
    if (picker->calendarPopup()) {
        QStyleOptionComboBox option;
        option.initFrom(picker);
        option.rect = probe;
        option.editable = true;
        option.frame = picker->hasFrame();
        option.subControls = QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
        field = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                QStyle::SC_ComboBoxEditField, picker);
    } else {
        QStyleOptionSpinBox option;
        option.initFrom(picker);
        option.rect = probe;
        option.frame = picker->hasFrame();
        option.buttonSymbols = picker->buttonSymbols();
        option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                             QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        field = picker->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                QStyle::SC_SpinBoxEditField, picker);
    }
    // A line edit keeps 2 pixels on each side of its text, and one for the
    // cursor.
    constexpr int kLineEditMargins = 2 * 2 + 1;
    picker->setMinimumWidth(widest + kLineEditMargins + probe.width() - field.width());
}

} // namespace

QFont LargeFont(const QFont& base, bool bold) {
    QFont f = base;
    // A point size of 9 becomes 12; pointSizeF is not positive when the size was set in pixels,
    // and then 12 points is used.
    f.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 4 / 3 : 12);
    f.setBold(bold);
    return f;
}

QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent,
                 const QString& accessibleName) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    // An explicit accessible name wins; otherwise it is the caption without its mnemonic marks.
    control->setAccessibleName(accessibleName.isEmpty() ? Spoken(text) : accessibleName);
    return label;
}

void AddRow(QGridLayout* grid, int& row, const QString& label, QWidget* control,
            Qt::Alignment align) {
    grid->addWidget(LabelFor(label, control, grid->parentWidget()), row, 0);
    // The row is used, then advanced, so the caller's counter points at the next free row.
    grid->addWidget(control, row++, 1, align);
}

QLineEdit* Edit(QWidget* parent, const CodePage& codePage, const char* objectName, int maxLength,
                int width) {
    auto* edit = Named(new QLineEdit(parent), objectName);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (width > 0)
        edit->setFixedWidth(width);
    // The guard comes after setMaxLength, since its refusal handler compares the text's length
    // with that maximum.
    GuardTypedText(edit, codePage);
    return edit;
}

QComboBox* Combo(QWidget* parent, const char* objectName, const QStringList& items, int current) {
    auto* combo = Named(new QComboBox(parent), objectName);
    combo->addItems(items);
    combo->setCurrentIndex(current);
    return combo;
}

QComboBox* TypingCombo(QWidget* parent, const CodePage& codePage, const char* objectName,
                       const QStringList& items, int current) {
    auto* combo = Named(new QComboBox(parent), objectName);
    combo->setEditable(true);
    // NoInsert keeps typed text out of the list of items.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(current);
    // The line edit exists only once the combo is editable.
    GuardTypedText(combo->lineEdit(), codePage);
    return combo;
}

QSpinBox* Spin(QWidget* parent, const char* objectName, int value, int maximum, int minimumWidth) {
    // The range is set before the value, so the value is clamped into 0..maximum.
    auto* spin = Named(new QSpinBox(parent), objectName);
    spin->setRange(0, maximum);
    spin->setValue(value);
    spin->setMinimumWidth(minimumWidth);
    return spin;
}

QCheckBox* Check(QWidget* parent, const char* objectName, const QString& text, bool checked) {
    auto* box = Named(new QCheckBox(text, parent), objectName);
    if (checked)
        box->setChecked(true);
    box->setAccessibleName(Spoken(text));
    return box;
}

QPushButton* Button(QWidget* parent, const char* objectName, const QString& caption) {
    return Named(new QPushButton(caption, parent), objectName);
}

QComboBox* FixedWidth(QComboBox* combo) {
    // The width follows 8 characters rather than the longest item, so long items do not widen the
    // form.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    return combo;
}

QDateEdit* DatePicker(QWidget* parent, const char* objectName, const QLocale& locale,
                      const QDate& date) {
    auto* picker =
        Named(date.isValid() ? new QDateEdit(date, parent) : new QDateEdit(parent), objectName);
    picker->setLocale(locale);
    picker->setDisplayFormat(locale.dateFormat(QLocale::LongFormat));
    picker->setCalendarPopup(true);
    if (date.isValid())
        picker->setDate(date); // the format may have moved it
    // Every day of a year: the names of its months and weekdays.
    const int year = QDate::currentDate().year();
    QStringList texts;
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1))
        texts << picker->locale().toString(day, picker->displayFormat());
    FitTexts(picker, texts);
    return picker;
}

QTimeEdit* TimePicker(QWidget* parent, const char* objectName, const QLocale& locale,
                      const QString& format) {
    auto* picker = Named(new QTimeEdit(parent), objectName);
    picker->setLocale(locale);
    picker->setDisplayFormat(format);
    // Every hour, morning and afternoon, with each of the digits.
    QStringList texts;
    // The minute doubles as the second, giving 1440 texts that cover morning and afternoon hours
    // and every digit.
    for (int hour = 0; hour < 24; ++hour)
        for (int minute = 0; minute < 60; ++minute)
            texts << picker->locale().toString(QTime(hour, minute, minute), format);
    FitTexts(picker, texts);
    return picker;
}

QHBoxLayout* HBox(std::initializer_list<QWidget*> widgets, int spacing) {
    auto* box = new QHBoxLayout;
    // A negative spacing keeps the layout's default.
    if (spacing >= 0)
        box->setSpacing(spacing);
    for (QWidget* w : widgets) {
        // A null entry becomes a stretch, so {nullptr, ok, cancel} pushes both buttons to the
        // right.
        if (w)
            box->addWidget(w);
        else
            box->addStretch(1);
    }
    return box;
}

void CentreOnPrimaryScreen(QWidget* window) {
    // Without a primary screen the window stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // This uses the window's current size, so the window should be sized before it is centred.
        window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
}

void KeepPlaceWhenHidden(std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) {
        QSizePolicy p = w->sizePolicy();
        // The hidden widget keeps its space in the layout, so its neighbours do not shift when it
        // hides.
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
}

FormGrid::FormGrid(QWidget* group, int verticalSpacing) : grid_(new QGridLayout(group)) {
    grid_->setContentsMargins(9, 4, 9, 7);
    grid_->setVerticalSpacing(verticalSpacing);
    // Only the control column stretches, so labels keep their natural width and controls take the
    // rest.
    grid_->setColumnStretch(1, 1);
}

void FormGrid::Row(const QString& label, QWidget* control, Qt::Alignment align) {
    AddRow(grid_, row_, label, control, align);
}

void FormGrid::Row(QWidget* left, QWidget* right) {
    grid_->addWidget(left, row_, 0);
    grid_->addWidget(right, row_++, 1);
}

void FormGrid::Row(QWidget* label, QLayout* line) {
    grid_->addWidget(label, row_, 0);
    grid_->addLayout(line, row_++, 1);
}

void FormGrid::Whole(QWidget* widget) {
    // The widget spans both columns of its own row.
    grid_->addWidget(widget, row_++, 0, 1, 2);
}

void FormGrid::Whole(QLayout* line) {
    grid_->addLayout(line, row_++, 0, 1, 2);
}

void FormGrid::Stretch() {
    // The stretching row takes up spare height, keeping the rows above it packed at the top; it
    // uses up a row index.
    grid_->setRowStretch(row_++, 1);
}

} // namespace qx
