/*
 * Builds a non-modal dialog that edits one of the four choice lists. It shows a three-column table
 * of number, name and lock mark, picture buttons to move and delete rows, and a line for adding an
 * entry. Each showing that is not spontaneous reads the list file into a ListEditorRows, which
 * holds every edit, and the table is rebuilt from those rows after each change. Only OK writes the
 * rows back to the file; Cancel closes without writing, so the next showing starts from the file
 * again. Read and write failures, and edits refused on locked rows, are reported through the
 * IUserDialogs given to the constructor.
 */
#include "quendrix/config/TListEditor.h"

#include "DialogSupport.h"
#include "quendrix/dialogs/IUserDialogs.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/TextValidator.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qx {
namespace {

// Column indices, in the order of the header labels; used by setItem, the fixed widths and the
// lock mark's delegate.
enum Column { ItemColumn, NameColumn, LockedColumn };

// Draws the lock mark in the middle of its cell rather than at its left edge.
class CentredMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the cell with its icon removed (background, selection, focus), then
    // paints the icon itself in a box of the option's decoration size centred on the cell; a cell
    // without a mark stops after the first step.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QIcon mark = plain.icon;
        plain.icon = QIcon();
        // Clearing HasDecoration as well as the icon keeps the style from laying out a decoration
        // area, so nothing of the mark is drawn at the left edge.
        plain.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, view);
        if (mark.isNull())
            return;
        const QSize size = option.decorationSize;
        QRect target(QPoint(0, 0), size);
        target.moveCenter(option.rect.center());
        // A selected row's mark uses the icon's Selected mode, so it matches the highlighted row.
        mark.paint(painter, target, Qt::AlignCenter,
                   (option.state & QStyle::State_Selected) ? QIcon::Selected : QIcon::Normal);
    }
};

QString Text(std::string_view text) {
    return FromProgramText(std::string(text));
}

// Makes a 20x20 picture button whose icon comes from the resources under :/quendrix/config/. `key`
// only goes into the accessible description; the keys themselves are bound by the QShortcut
// objects in the constructor.
QToolButton* PictureButton(QWidget* parent, const char* name, const char* picture, const char* hint,
                           const char* action, const QKeySequence& key = {}) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(QStringLiteral(":/quendrix/config/") + QString::fromLatin1(picture)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(QString::fromLatin1(hint));
    button->setAccessibleName(QString::fromLatin1(action));
    button->setFocusPolicy(Qt::StrongFocus);
    if (!key.isEmpty())
        button->setAccessibleDescription(QStringLiteral("Shortcut: ") +
                                         key.toString(QKeySequence::NativeText));
    return button;
}

} // namespace

// Builds the widgets, layouts, tab order, shortcuts and connections; nothing is read from the file
// until the dialog is shown. Names and captions come from the kind's entry in kListDescriptions,
// and the lock mark is loaded once and shared by every locked row.
TListEditor::TListEditor(ListKind kind, std::string programDir, const CodePage& codePage,
                         IUserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), kind_(kind), programDir_(std::move(programDir)), codePage_(codePage),
      dialogs_(dialogs), lockMark_(QStringLiteral(":/quendrix/config/lock.png")) {
    const ListDescription& list = DescribeList(kind);
    setObjectName(Text(list.editorClass));
    setWindowTitle(Text(list.editorCaption));
    setModal(false);

    gbList = new QGroupBox(Text(list.groupCaption), this);
    gbList->setObjectName(QStringLiteral("gbList"));

    // Starts with no rows; ShowRows sets the count from the rows each time.
    listView = new QTableWidget(0, 3, gbList);
    listView->setObjectName(Text(list.listViewName));
    listView->setAccessibleName(Text(list.groupCaption).trimmed());
    listView->setHorizontalHeaderLabels(
        {QStringLiteral("Item"), QStringLiteral("Tube Type"), QStringLiteral("Locked")});
    listView->verticalHeader()->hide();
    listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place, so every change goes through the buttons and
    // ListEditorRows, whose Add refuses names with a comma or a control character.
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setShowGrid(true);
    listView->setWordWrap(false);
    // With Tab key navigation off, Tab leaves the table for the next control instead of stepping
    // between cells.
    listView->setTabKeyNavigation(false);
    listView->setIconSize(QSize(16, 16));
    listView->setItemDelegateForColumn(LockedColumn, new CentredMarkDelegate(listView));
    QHeaderView* header = listView->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    // The two narrow columns keep fixed widths, which FitNames adds to the name column's need to
    // get the table's minimum width.
    header->setSectionResizeMode(ItemColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(LockedColumn, QHeaderView::Fixed);
    listView->setColumnWidth(ItemColumn, 56);
    listView->setColumnWidth(LockedColumn, 64);
    // Row height is the font height plus 8 pixels, e.g. 24 for a font 16 pixels high.
    listView->verticalHeader()->setDefaultSectionSize(listView->fontMetrics().height() + 8);

    const QKeySequence upKey(Qt::CTRL | Qt::Key_Up);
    const QKeySequence downKey(Qt::CTRL | Qt::Key_Down);
    bnUp = PictureButton(gbList, "bnUp", "up.png", "Move Adsorbent Up", "Move Up", upKey);
    bnDown =
        PictureButton(gbList, "bnDown", "down.png", "Move Adsorbent Down", "Move Down", downKey);
    bnDelete = PictureButton(gbList, "bnDelete", "delete.png", "Delete Method", "Delete",
                             QKeySequence(QKeySequence::Delete));
    bnAddMethod = PictureButton(gbList, "bnAddMethod", "add.png", "Add New Adsorbent", "Add");

    edAddType = new QLineEdit(gbList);
    edAddType->setObjectName(QStringLiteral("edAddType"));
    GuardTypedText(edAddType, codePage_, TextValidator::Rule::StorableNoComma);
    // The filter lets eventFilter see the edit box's key presses before the box handles them.
    edAddType->installEventFilter(this);
    lbAddType = new QLabel(QStringLiteral("&New entry"), gbList);
    lbAddType->setObjectName(QStringLiteral("lbAddType"));
    // The buddy makes Alt+N, from the & in the label, put the focus in the edit box.
    lbAddType->setBuddy(edAddType);
    edAddType->setAccessibleName(QStringLiteral("New entry"));

    bnOK = new QPushButton(QStringLiteral("OK"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    // As the default button, OK takes Enter and so closes the dialog with a save, unless
    // eventFilter takes the key first.
    bnOK->setDefault(true);
    bnOK->setAccessibleName(QStringLiteral("OK"));
    bnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));
    bnCancel->setAccessibleName(QStringLiteral("Cancel"));

    auto* moveButtons = new QVBoxLayout;
    moveButtons->addWidget(bnUp);
    moveButtons->addWidget(bnDown);
    moveButtons->addSpacing(12);
    moveButtons->addWidget(bnDelete);
    moveButtons->addStretch();
    auto* rowsAndButtons = new QHBoxLayout;
    rowsAndButtons->addWidget(listView, 1);
    rowsAndButtons->addLayout(moveButtons);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(lbAddType);
    addRow->addWidget(edAddType, 1);
    addRow->addWidget(bnAddMethod);
    auto* groupLayout = new QVBoxLayout(gbList);
    groupLayout->addLayout(rowsAndButtons, 1);
    groupLayout->addLayout(addRow);

    auto* closeButtons = new QHBoxLayout;
    closeButtons->addStretch();
    closeButtons->addWidget(bnOK);
    closeButtons->addWidget(bnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbList, 1);
    layout->addLayout(closeButtons);

    // Tab goes from the table through the picture buttons and the edit box to OK and Cancel, top
    // to bottom.
    setTabOrder(listView, bnUp);
    setTabOrder(bnUp, bnDown);
    setTabOrder(bnDown, bnDelete);
    setTabOrder(bnDelete, edAddType);
    setTabOrder(edAddType, bnAddMethod);
    setTabOrder(bnAddMethod, bnOK);
    setTabOrder(bnOK, bnCancel);

    // Keys for the picture buttons: Ctrl+Up and Ctrl+Down anywhere in the
    // dialog, Delete while the list has the focus (the edit box keeps its own).
    auto* upShortcut = new QShortcut(upKey, this);
    ConnectGuarded(upShortcut, &QShortcut::activated, this, [this] { bnUpClick(); });
    auto* downShortcut = new QShortcut(downKey, this);
    ConnectGuarded(downShortcut, &QShortcut::activated, this, [this] { bnDownClick(); });
    auto* deleteShortcut = new QShortcut(QKeySequence(QKeySequence::Delete), listView, nullptr,
                                         nullptr, Qt::WidgetShortcut);
    ConnectGuarded(deleteShortcut, &QShortcut::activated, this, [this] { bnDeleteClick(); });

    ConnectGuarded(bnAddMethod, &QToolButton::clicked, this, [this] { bnAddMethodClick(); });
    ConnectGuarded(bnUp, &QToolButton::clicked, this, [this] { bnUpClick(); });
    ConnectGuarded(bnDown, &QToolButton::clicked, this, [this] { bnDownClick(); });
    ConnectGuarded(bnDelete, &QToolButton::clicked, this, [this] { bnDeleteClick(); });
    ConnectGuarded(bnOK, &QPushButton::clicked, this, [this] { bnOKClick(); });
    ConnectGuarded(bnCancel, &QPushButton::clicked, this, [this] { bnCancelClick(); });

    // An initial size only; FitNames may raise the table's minimum width, and the window's with
    // it.
    resize(440, 400);
}

// Worked out again at each load and save, from the program folder and the list kind's file name.
std::string TListEditor::FilePath() const {
    return ListFilePath(programDir_, kind_);
}

// With single selection there is at most one range, whose top row is the selected row. Without a
// selection this gives -1, which Move and Delete answer with Nothing.
int TListEditor::SelectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = listView->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void TListEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window coming back from being minimised is not a new showing.
    if (event->spontaneous())
        return;
    // The active window is taken before this dialog becomes active, as the one hideEvent hands the
    // keyboard back to; it stays null when the dialog is already active. Each showing reloads the
    // list, so edits dropped by Cancel are gone.
    RunGuarded(this, [this] {
        QWidget* active = QApplication::activeWindow();
        returnTo_ = active != this ? active : nullptr;
        CentreOnScreen(this);
        FormShow();
    });
}

void TListEditor::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Hand the keyboard back to the window the editor was opened from (the
    // Preferences dialog), which not every desktop does by itself.
    if (!event->spontaneous() && returnTo_ && returnTo_->isVisible())
        returnTo_->activateWindow();
}

bool TListEditor::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the edit box adds what was typed rather than closing the
    // dialog with OK; with the box empty it still means OK.
    if (watched == edAddType && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !edAddType->text().isEmpty()) {
            bnAddMethodClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TListEditor::FormShow() {
    LoadList();
}

// A missing file gives an empty list and no message. On a read error the entries read before it
// are still shown, and the message comes after the table is filled; no row is current after a
// load.
void TListEditor::LoadList() {
    const ListReadResult read = ReadListFile(FilePath());
    rows_ = ListEditorRows(read.entries);
    ShowRows(-1, false);
    if (read.failed)
        dialogs_.ShowMessage(std::string(DescribeList(kind_).readFailure));
}

// On failure WriteListFile leaves the old file as it was, so the message is the only sign that the
// edits were not kept.
void TListEditor::SaveList() {
    const ListWriteResult written = WriteListFile(FilePath(), rows_.Rows());
    if (!written.ok)
        dialogs_.ShowMessage(std::string(DescribeList(kind_).writeFailure));
}

// Rebuilds every cell from rows_, then makes `selected` the current row and scrolls to it. With
// select false the current index moves without selecting, so SelectedRow stays -1 and Up, Down and
// Delete do nothing until the user picks a row. A `selected` outside the rows, such as -1, skips
// this step.
void TListEditor::ShowRows(int selected, bool select) {
    listView->clearSelection();
    listView->setRowCount(rows_.Count());
    // Selectable and enabled, but not editable.
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    for (int row = 0; row < rows_.Count(); ++row) {
        const ListEntry& entry = rows_.Rows()[static_cast<size_t>(row)];
        // Shown only: the file is written from the rows' bytes.
        auto* number = new QTableWidgetItem(ShownFromCodePage(codePage_, entry.number));
        number->setFlags(flags);
        // An entry without a name shows an empty name cell.
        auto* name = new QTableWidgetItem(entry.name ? ShownFromCodePage(codePage_, *entry.name)
                                                     : QString());
        name->setFlags(flags);
        auto* lock = new QTableWidgetItem;
        lock->setFlags(flags);
        // Unlocked rows get an empty lock cell. A locked row gets the shared mark plus a tooltip
        // and accessible text, so the state is not told by the picture alone.
        if (entry.locked) {
            lock->setIcon(lockMark_);
            lock->setToolTip(QStringLiteral("Locked"));
            lock->setData(Qt::AccessibleTextRole, QStringLiteral("Locked"));
        }
        listView->setItem(row, ItemColumn, number);
        listView->setItem(row, NameColumn, name);
        listView->setItem(row, LockedColumn, lock);
    }
    // Widths are fitted only after every name cell exists, since FitNames reads each cell's text.
    FitNames();
    if (selected >= 0 && selected < rows_.Count()) {
        const QModelIndex index = listView->model()->index(selected, NameColumn);
        listView->selectionModel()->setCurrentIndex(
            index, select ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                          : QItemSelectionModel::NoUpdate);
        listView->scrollTo(index);
    }
}

void TListEditor::FitNames() {
    // The names' column stretches over what the other two leave: the table
    // is made wide enough for the longest name (as a view's item shows it,
    // between its margins and beside the grid), and the window with it.
    const QFontMetrics metrics(listView->font());
    // Starts from the header's own need, so a short list is still as wide as the column's title.
    int widest = listView->horizontalHeader()->sectionSizeHint(NameColumn);
    // Twice the style's focus-frame margin plus one, then one more; a margin of 2 gives 2*(2+1)+1
    // = 7 pixels.
    const int margins =
        2 * (listView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, listView) + 1) +
        1;
    for (int row = 0; row < listView->rowCount(); ++row)
        widest = std::max(
            widest, metrics.horizontalAdvance(listView->item(row, NameColumn)->text()) + margins);
    // Adds the two fixed columns, the frame on both sides and room for a vertical scroll bar.
    listView->setMinimumWidth(widest + listView->columnWidth(ItemColumn) +
                              listView->columnWidth(LockedColumn) + 2 * listView->frameWidth() +
                              listView->verticalScrollBar()->sizeHint().width());
}

// Only Locked is reported; Nothing (no selected row, an end of the list, a locked neighbour)
// passes silently.
void TListEditor::Report(RowEdit outcome) {
    if (outcome == RowEdit::Locked)
        dialogs_.ShowMessage(kLockedMessage);
}

void TListEditor::bnAddMethodClick() {
    RunGuarded(this, [this] {
        // Refused whole, as typing refuses it, when the code page lacks a
        // character (a text set through the accessibility interface).
        const RowEdit outcome = rows_.Add(
            ToCodePage(codePage_, edAddType->text(), "The new entry", TextPlace::ListFile));
        edAddType->clear();
        // The new row comes into view without being selected, as after Delete.
        if (outcome == RowEdit::Done)
            ShowRows(rows_.Count() - 1, /*select=*/false);
    });
}

// Move swaps names and lines with the row above and sets `selected` to that row, so the selection
// follows the name: with row 2 selected, Up puts the name in row 1, still selected. The numbers
// stay where they are.
void TListEditor::bnUpClick() {
    RunGuarded(this, [this] {
        int selected = SelectedRow();
        const RowEdit outcome = rows_.MoveUp(selected);
        if (outcome == RowEdit::Done)
            ShowRows(selected, /*select=*/true);
        Report(outcome);
    });
}

// As Up, toward the end: a locked selected row gives the message, while the last row or a locked
// row below gives nothing.
void TListEditor::bnDownClick() {
    RunGuarded(this, [this] {
        int selected = SelectedRow();
        const RowEdit outcome = rows_.MoveDown(selected);
        if (outcome == RowEdit::Done)
            ShowRows(selected, /*select=*/true);
        Report(outcome);
    });
}

// Rows after the deleted one are renumbered, and the row now in its place comes into view
// unselected. Of 3 rows, deleting row 2 shows row min(2, 1) = 1; deleting the only row gives -1,
// so no row is placed.
void TListEditor::bnDeleteClick() {
    RunGuarded(this, [this] {
        const int selected = SelectedRow();
        const RowEdit outcome = rows_.Delete(selected);
        if (outcome == RowEdit::Done)
            ShowRows(std::min(selected, rows_.Count() - 1), /*select=*/false);
        Report(outcome);
    });
}

// accept() runs after SaveList whether or not the write succeeded.
void TListEditor::bnOKClick() {
    RunGuarded(this, [this] { SaveList(); });
    accept();
}

// Closes without writing; the edited rows are dropped at the next showing, which reads the file
// again.
void TListEditor::bnCancelClick() {
    reject();
}

} // namespace qx
