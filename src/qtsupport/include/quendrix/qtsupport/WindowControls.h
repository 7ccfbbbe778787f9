// The controls the program's windows are built of, made alike everywhere:
// named as the window and the tests know them, with the accessible name a
// screen reader announces, and text fields that take only what the
// program's 8-bit text can hold.
#pragma once

#include "quendrix/base/CodePage.h"

#include <QDate>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace qx {

// A control named as the window and the tests know it.
template <class W> W* Named(W* widget, const char* objectName) {
    widget->setObjectName(QString::fromLatin1(objectName));
    return widget;
}

// The base font a third larger, bold or not: the window's large captions.
QFont LargeFont(const QFont& base, bool bold);

// A label for `control`, which also gives the control its accessible name:
// the label's own text (without its mnemonic's mark) unless `accessibleName`
// says otherwise.
QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent,
                 const QString& accessibleName = {});

// One row of a form: the label in column 0, the control in column 1.
void AddRow(QGridLayout* grid, int& row, const QString& label, QWidget* control,
            Qt::Alignment align = {});

// An edit box for text in `codePage`; maxLength and width 0 leave the
// toolkit's own.
QLineEdit* Edit(QWidget* parent, const CodePage& codePage, const char* objectName,
                int maxLength = 0, int width = 0);

// A list to choose from.
QComboBox* Combo(QWidget* parent, const char* objectName, const QStringList& items, int current);
// A list that also takes typing, of text in `codePage` only, like the edit
// boxes.
QComboBox* TypingCombo(QWidget* parent, const CodePage& codePage, const char* objectName,
                       const QStringList& items, int current);

// A whole number from 0 to `maximum`.
QSpinBox* Spin(QWidget* parent, const char* objectName, int value, int maximum, int minimumWidth);

// A check box, whose accessible name is its text (without its mnemonic's
// mark).
QCheckBox* Check(QWidget* parent, const char* objectName, const QString& text,
                 bool checked = false);

// A push button with its caption.
QPushButton* Button(QWidget* parent, const char* objectName, const QString& caption);

// A list whose entries come from a file the user edits: its width does not
// depend on them.
QComboBox* FixedWidth(QComboBox* combo);

// A date picker in the locale's long date format, with a calendar; `date`
// when given.
QDateEdit* DatePicker(QWidget* parent, const char* objectName, const QLocale& locale,
                      const QDate& date = {});
// A time picker in `format`.
QTimeEdit* TimePicker(QWidget* parent, const char* objectName, const QLocale& locale,
                      const QString& format);

// Widgets side by side, left to right; nullptr stands for a stretch.
// `spacing` -1 keeps the style's.
QHBoxLayout* HBox(std::initializer_list<QWidget*> widgets, int spacing = -1);

// Moves a window so that its client area sits in the middle of the primary
// screen's available area.
void CentreOnPrimaryScreen(QWidget* window);

// Widgets that are shown and hidden keep their place in the layout.
void KeepPlaceWhenHidden(std::initializer_list<QWidget*> widgets);

// A group box's grid, filled row by row: a label and its control (AddRow)
// or line, two controls side by side, or a whole line across both columns.
// The second column takes the width.
class FormGrid {
public:
    FormGrid(QWidget* group, int verticalSpacing);
    void Row(const QString& label, QWidget* control, Qt::Alignment align = {});
    void Row(QWidget* left, QWidget* right);
    void Row(QWidget* label, QLayout* line);
    void Whole(QWidget* widget);
    void Whole(QLayout* line);
    // A row that takes the height left over.
    void Stretch();

private:
    QGridLayout* grid_;
    int row_ = 0;
};

} // namespace qx
