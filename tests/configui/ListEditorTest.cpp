#include "ConfigUiTestSupport.h"
#include "FindControl.h"
#include "quendrix/config/TListEditor.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace qx {
namespace {

using test::ListEditorControls;
using test::ReadFileBytes;
using test::RecordingDialogs;
using test::WriteFileBytes;

constexpr const char* kLocked = "This item is locked and can not be changed";

// Typing as a keyboard of any language does: one key event per character.
void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class ListEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        ASSERT_TRUE(dir_.isValid());
    }

    std::string Dir() const { return dir_.path().toStdString(); }
    std::string FileOf(ListKind kind) const { return ListFilePath(Dir(), kind); }

    // The adsorbent editor, shown over the file's content.
    TListEditor& ShowAdsorbents(const std::string& content,
                                const CodePage& codePage = test::WesternCodePage()) {
        WriteFileBytes(FileOf(ListKind::Adsorbents), content);
        editor_ = std::make_unique<TEditAdsorbents>(Dir(), codePage, dialogs_);
        editor_->show();
        return *editor_;
    }

    // The rows as the list view shows them: "number|name|L" for a locked row.
    static std::vector<std::string> Shown(const TListEditor& editor) {
        const QTableWidget* view = ListEditorControls(editor).listView;
        std::vector<std::string> rows;
        for (int row = 0; row < view->rowCount(); ++row) {
            const QTableWidgetItem* lock = view->item(row, 2);
            EXPECT_TRUE(lock->text().isEmpty());
            rows.push_back((view->item(row, 0)->text() + "|" + view->item(row, 1)->text() + "|" +
                            (lock->icon().isNull() ? "" : "L"))
                               .toStdString());
        }
        return rows;
    }

    static void Select(TListEditor& editor, int row) {
        ListEditorControls(editor).listView->selectRow(row);
        ASSERT_EQ(editor.SelectedRow(), row);
    }

    QTemporaryDir dir_;
    RecordingDialogs dialogs_;
    std::unique_ptr<TListEditor> editor_;
};

TEST_F(ListEditorTest, OneClassServesTheFourListsWithTheirOwnTexts) {
    const struct {
        std::function<std::unique_ptr<TListEditor>(const std::string&, IUserDialogs&)> make;
        const char *objectName, *caption, *group, *listView;
        ListKind kind;
    } cases[] = {
        {[](auto& d, auto& u) {
             return std::make_unique<TEditMethods>(d, test::WesternCodePage(), u);
         },
         "TEditMethods", "Edit Method List", " Tube Methods List ", "methodList",
         ListKind::Methods},
        {[](auto& d, auto& u) {
             return std::make_unique<TEditTubeTypes>(d, test::WesternCodePage(), u);
         },
         "TEditTubeTypes", "Edit Tube Type List", " Tube Types List ", "typesList",
         ListKind::TubeTypes},
        {[](auto& d, auto& u) {
             return std::make_unique<TEditAdsorbents>(d, test::WesternCodePage(), u);
         },
         "TEditAdsorbents", "Edit Adsorbents List", " Tube Adsorbents List ", "adsorbentList",
         ListKind::Adsorbents},
        {[](auto& d, auto& u) {
             return std::make_unique<TEditStatus>(d, test::WesternCodePage(), u);
         },
         "TEditStatus", "Edit Status List", " Tube Status List ", "statusList", ListKind::Statuses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objectName);
        auto editor = c.make(Dir(), dialogs_);
        const ListEditorControls ui(*editor);
        EXPECT_EQ(editor->Kind(), c.kind);
        EXPECT_EQ(editor->objectName(), c.objectName);
        EXPECT_EQ(editor->windowTitle(), c.caption);
        EXPECT_EQ(ui.gbList->title(), c.group);
        EXPECT_EQ(test::FindControl<QTableWidget>(*editor, c.listView), ui.listView);
        EXPECT_EQ(editor->FilePath(), FileOf(c.kind));
        QTableWidget* view = ui.listView;
        ASSERT_EQ(view->columnCount(), 3);
        EXPECT_EQ(view->horizontalHeaderItem(0)->text(), "Item");
        EXPECT_EQ(view->horizontalHeaderItem(1)->text(), "Tube Type");
        EXPECT_EQ(view->horizontalHeaderItem(2)->text(), "Locked");
        EXPECT_TRUE(view->showGrid());
        EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(ui.bnAddMethod->toolTip(), "Add New Adsorbent");
        EXPECT_EQ(ui.bnUp->toolTip(), "Move Adsorbent Up");
        EXPECT_EQ(ui.bnDown->toolTip(), "Move Adsorbent Down");
        EXPECT_EQ(ui.bnDelete->toolTip(), "Delete Method");
        EXPECT_EQ(ui.bnAddMethod->accessibleName(), "Add");
        EXPECT_EQ(ui.bnUp->accessibleName(), "Move Up");
        EXPECT_EQ(ui.bnDown->accessibleName(), "Move Down");
        EXPECT_EQ(ui.bnDelete->accessibleName(), "Delete");
        for (QToolButton* b : {ui.bnAddMethod, ui.bnUp, ui.bnDown, ui.bnDelete})
            EXPECT_FALSE(b->icon().pixmap(16).isNull()) << b->objectName().toStdString();
        EXPECT_EQ(ui.bnOK->text(), "OK");
        EXPECT_TRUE(ui.bnOK->isDefault());
        EXPECT_EQ(ui.bnCancel->text(), "Cancel");
        EXPECT_FALSE(editor->isModal());
        for (QWidget* w : editor->findChildren<QWidget*>()) {
            if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(w) &&
                w->isVisibleTo(editor.get()) && w->parentWidget() != view) {
                EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
            }
        }
    }
}

TEST_F(ListEditorTest, ALockedRowRefusesUpDownAndDeleteAndCannotBeMovedInto) {
    TListEditor& editor = ShowAdsorbents("0,Tenax TA,Y\r\n1,Tenax GR,N\r\n");
    const ListEditorControls ui(editor);
    const std::vector<std::string> before{"0|Tenax TA|L", "1|Tenax GR|"};
    ASSERT_EQ(Shown(editor), before);
    EXPECT_FALSE(ui.listView->item(0, 2)->icon().pixmap(16).isNull());

    Select(editor, 0);
    ui.bnUp->click();
    ui.bnDown->click();
    ui.bnDelete->click();
    EXPECT_EQ(dialogs_.messages, (std::vector<std::string>{kLocked, kLocked, kLocked}));
    EXPECT_EQ(Shown(editor), before);

    dialogs_.messages.clear();
    Select(editor, 1);
    ui.bnUp->click(); // into the locked row: nothing, and no word about it
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(Shown(editor), before);
    EXPECT_EQ(editor.SelectedRow(), 1);
}

TEST_F(ListEditorTest, UpAndDownSwapNamesOnlyAndTheMovedNameStaysSelected) {
    TListEditor& editor = ShowAdsorbents("0,A,N\r\n1,B,N\r\n2,Locked,Y\r\n3,C,N\r\n");
    const ListEditorControls ui(editor);
    Select(editor, 1);
    ui.bnUp->click();
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|B|", "1|A|", "2|Locked|L", "3|C|"}));
    EXPECT_EQ(editor.SelectedRow(), 0);
    ui.bnUp->click(); // first row: nothing
    ui.bnDown->click();
    EXPECT_EQ(editor.SelectedRow(), 1);
    ui.bnDown->click(); // below is locked: nothing
    EXPECT_EQ(editor.SelectedRow(), 1);
    Select(editor, 3);
    ui.bnDown->click(); // last row: nothing
    ui.bnUp->click();   // above is locked: nothing
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|A|", "1|B|", "2|Locked|L", "3|C|"}));
    EXPECT_TRUE(dialogs_.messages.empty());

    ui.listView->clearSelection(); // no selection: the buttons do nothing
    ui.bnUp->click();
    ui.bnDown->click();
    ui.bnDelete->click();
    EXPECT_EQ(editor.Rows().Count(), 4);
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ListEditorTest, DeleteRenumbersTheRowsAfterAndOkWritesThemAll) {
    TListEditor& editor = ShowAdsorbents("0,A,N\r\n1,B,N\r\n2,C,Y\r\n3,D,N\r\n");
    const ListEditorControls ui(editor);
    Select(editor, 1);
    ui.bnDelete->click();
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|A|", "1|C|L", "2|D|"}));
    EXPECT_EQ(editor.SelectedRow(), -1); // nothing selected: a second Delete needs a choice
    ui.bnOK->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)), "0,A,N\r\n1,C,Y\r\n2,D,N\r\n");
    EXPECT_TRUE(dialogs_.messages.empty());
}

// A long method name is shown whole: the names' column holds it, whether it
// was in the file or added.
TEST_F(ListEditorTest, TheNamesColumnHoldsTheLongestName) {
    const QString longName =
        QStringLiteral("Thermal desorption method for volatile organic compounds (long)");
    TListEditor& editor = ShowAdsorbents("0,Tenax TA,Y\r\n1," + longName.toStdString() + ",N\r\n");
    const ListEditorControls ui(editor);
    // What the view's items need, as Qt measures the column's rows.
    const auto NamesHint = [](const TListEditor& e) {
        return static_cast<const QAbstractItemView*>(ListEditorControls(e).listView)
            ->sizeHintForColumn(1);
    };
    const auto holds = [&] {
        QCoreApplication::processEvents();
        return ui.listView->horizontalHeader()->sectionSize(1) >= NamesHint(editor);
    };
    ASSERT_GT(NamesHint(editor), QFontMetrics(ui.listView->font()).horizontalAdvance(longName));
    EXPECT_TRUE(holds()) << ui.listView->horizontalHeader()->sectionSize(1);
    ui.edAddType->setText(longName + longName.left(20));
    ui.bnAddMethod->click();
    EXPECT_TRUE(holds()) << ui.listView->horizontalHeader()->sectionSize(1);
}

TEST_F(ListEditorTest, AddTakesTheNameAsTypedAndABlankNameAddsNothing) {
    TListEditor& editor = ShowAdsorbents("0,Tenax TA,Y\r\n");
    const ListEditorControls ui(editor);
    ui.edAddType->setText("   ");
    ui.bnAddMethod->click();
    EXPECT_EQ(editor.Rows().Count(), 1);
    EXPECT_EQ(ui.edAddType->text(), "");

    ui.edAddType->setText(QString::fromUtf8(" Porapak N "));
    ui.bnAddMethod->click();
    ui.edAddType->setText(QString::fromUtf8("Caf\xC3\xA9"));
    ui.bnAddMethod->click();
    EXPECT_EQ(ui.edAddType->text(), "");
    EXPECT_EQ(Shown(editor),
              (std::vector<std::string>{"0|Tenax TA|L", "1| Porapak N |", "2|Caf\xC3\xA9|"}));
    ui.bnOK->click();
    // Windows-1252 in the file, blanks kept, so it reads back the same.
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)),
              "0,Tenax TA,Y\r\n1, Porapak N ,N\r\n2,Caf\xE9,N\r\n");
    editor.show();
    EXPECT_EQ(Shown(editor),
              (std::vector<std::string>{"0|Tenax TA|L", "1| Porapak N |", "2|Caf\xC3\xA9|"}));
}

// A lab's list files are in its system's code page: a file written by another
// program (the bytes are iconv's for the names) shows the lab's letters, a
// name typed in them is saved in the same code page, and letters beyond it are
// refused, whether typed or set through the accessibility interface.
TEST_F(ListEditorTest, ListsAreInTheSystemsCodePage) {
    const struct {
        int codePage;
        const char* file;    // one entry, as the lab's PCs hold it
        const char* shown;   // its name
        const char* typed;   // a new name
        const char* saved;   // the new name's bytes
        const char* foreign; // a letter the code page lacks
    } cases[] = {
        {1250, "0,W\xEAgiel aktywny,N\r\n", "W\u0119giel aktywny", "\u017Bwir", "\xAFwir",
         "\u044F"},
        {1251, "0,\xD3\xE3\xEE\xEB\xFC,N\r\n", "\u0423\u0433\u043E\u043B\u044C",
         "\u0421\u0438\u0442\u043E", "\xD1\xE8\xF2\xEE", "\u0142"},
        {1253, "0,\xA2\xED\xE8\xF1\xE1\xEA\xE1\xF2,N\r\n",
         "\u0386\u03BD\u03B8\u03C1\u03B1\u03BA\u03B1\u03C2", "\u03A9", "\xD9", "\u015F"},
        {1254,
         "0,\xDE"
         "i\xFE"
         "e,N\r\n",
         "\u015Ei\u015Fe", "\u011F", "\xF0", "\u03BB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        TListEditor& editor = ShowAdsorbents(c.file, CodePage(c.codePage));
        const ListEditorControls ui(editor);
        EXPECT_EQ(Shown(editor), (std::vector<std::string>{std::string("0|") + c.shown + "|"}));
        ui.edAddType->clear();
        TypeText(ui.edAddType, QString::fromUtf8(c.foreign) + QString::fromUtf8(c.typed));
        EXPECT_EQ(ui.edAddType->text(), QString::fromUtf8(c.typed));
        ui.bnAddMethod->click();
        {
            // Set through the accessibility interface: refused with the
            // message, the box kept, nothing added.
            test::BoxWatcher boxes;
            QAccessible::queryAccessibleInterface(ui.edAddType)
                ->editableTextInterface()
                ->insertText(0, QString::fromUtf8(c.foreign));
            ASSERT_EQ(ui.edAddType->text(), QString::fromUtf8(c.foreign));
            ui.bnAddMethod->click();
            EXPECT_EQ(boxes.Texts(),
                      (std::vector<QString>{QString::fromUtf8("The new entry holds \"") +
                                            QString::fromUtf8(c.foreign) +
                                            "\", which a list file cannot store."}));
            EXPECT_EQ(ui.edAddType->text(), QString::fromUtf8(c.foreign));
        }
        ui.bnOK->click();
        EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)),
                  std::string(c.file) + "1," + c.saved + ",N\r\n");
    }
}

TEST_F(ListEditorTest, ANameCannotTakeACommaThatWouldCutItInTheFile) {
    // Read back, a comma in a name ends the name and the rest is taken as the
    // flag: a file made elsewhere shows the name cut and the row unlocked.
    TListEditor& editor = ShowAdsorbents("0,Tenax, TA,Y\r\n");
    const ListEditorControls ui(editor);
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|Tenax|"}));
    // So the editor keeps commas out of new names: typed, they do not arrive,
    // and the box says why, in its tooltip and to a screen reader.
    EXPECT_EQ(ui.edAddType->toolTip(), "");
    QTest::keyClicks(ui.edAddType, "Tenax, TA");
    EXPECT_EQ(ui.edAddType->text(), "Tenax TA");
    const QString rule = "Only letters and signs of this PC's code page (1252) can be typed here, "
                         "and no comma: the list file separates an entry's fields by commas.";
    EXPECT_EQ(ui.edAddType->toolTip(), rule);
    EXPECT_EQ(ui.edAddType->accessibleDescription(), rule);
    ui.edAddType->clear();
    ui.edAddType->insert("Porapak,Q"); // a paste of it is refused whole
    EXPECT_EQ(ui.edAddType->text(), "");
    ListEditorRows rows;
    EXPECT_EQ(rows.Add("Porapak,Q"), RowEdit::Nothing);
    EXPECT_EQ(rows.Add("Line\r\nbreak"), RowEdit::Nothing);
    EXPECT_EQ(rows.Add("Porapak Q"), RowEdit::Done);
}

TEST_F(ListEditorTest, CancelAndEveryNewShowingDropUnsavedChanges) {
    const std::string file = "0,A,N\r\n1,B,N\r\n";
    TListEditor& editor = ShowAdsorbents(file);
    const ListEditorControls ui(editor);
    Select(editor, 1);
    ui.bnDelete->click();
    ui.edAddType->setText("C");
    ui.bnAddMethod->click();
    ui.bnCancel->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)), file);
    editor.show();
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|A|", "1|B|"}));

    // A change of the file while the editor is hidden shows at its next showing.
    editor.close();
    WriteFileBytes(FileOf(ListKind::Adsorbents), "0,Z,Y\r\n");
    editor.show();
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|Z|L"}));
}

TEST_F(ListEditorTest, RowsLeftAloneAreWrittenBackExactlyAsRead) {
    // Each line holds something the fields cannot tell: the text after a
    // single comma (the main window skips that line), blanks, a small "y".
    const std::string file = "0,Tenax TA,Y\r\n1,Orphan\r\n 2, Carbopack B ,y \r\n3,Chromosorb,N\r\n"
                             "4,Silica,N\r\n";
    TListEditor& editor = ShowAdsorbents(file);
    const ListEditorControls ui(editor);
    ui.bnOK->click();
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)), file);

    // Rows that Delete renumbers and Up/Down move keep their lines but for
    // the number; new rows are written from their fields.
    TListEditor& again = ShowAdsorbents(file);
    const ListEditorControls againUi(again);
    Select(again, 4);
    againUi.bnUp->click(); // Silica and Chromosorb change places
    Select(again, 2);
    againUi.bnDelete->click();
    againUi.edAddType->setText("New");
    againUi.bnAddMethod->click();
    againUi.bnOK->click();
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)),
              "0,Tenax TA,Y\r\n1,Orphan\r\n2,Silica,N\r\n3,Chromosorb,N\r\n4,New,N\r\n");
}

// A name written under another code page may hold a byte this one leaves
// undefined ("ŁÓDŹ" of a Polish PC, 0x8F, under Western European): it shows
// as a visible stand-in, and OK writes the byte back as it was.
TEST_F(ListEditorTest, AnUndefinedByteShowsAndIsWrittenBackAsItWas) {
    const std::string file = "0,\xA3\xD3\x44\x8F,N\r\n";
    TListEditor& editor = ShowAdsorbents(file);
    const ListEditorControls ui(editor);
    EXPECT_EQ(ui.listView->item(0, 1)->text(), QStringLiteral("\u00A3\u00D3D\uFFFD"));
    ui.bnOK->click();
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)), file);
}

TEST_F(ListEditorTest, OddLinesMissingFilesAndFailuresAsTheFileSays) {
    // No file: an empty editor and no message; OK creates the file.
    editor_ = std::make_unique<TEditStatus>(Dir(), test::WesternCodePage(), dialogs_);
    editor_->show();
    const ListEditorControls statusUi(*editor_);
    EXPECT_EQ(statusUi.listView->rowCount(), 0);
    statusUi.bnOK->click();
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Statuses)), "");
    EXPECT_TRUE(dialogs_.messages.empty());

    // Lines without a comma are skipped; a line with one comma keeps its row
    // (number, no name) and, like every row left alone, its line exactly.
    TListEditor& editor = ShowAdsorbents("junk\r\n\r\n 7,Orphan \r\n3,Kept, y \r\n");
    const ListEditorControls ui(editor);
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"7||", "3|Kept|"}));
    ui.bnOK->click();
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)), " 7,Orphan \r\n3,Kept, y \r\n");

    // A list file that cannot be read: the read-failure message.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("tagmethods.txt"));
    TEditMethods methods(Dir(), test::WesternCodePage(), dialogs_);
    methods.show();
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Unable to read method list file"});

    // A list file that cannot be written: the write-failure message, and the
    // editor closes as after a save.
    dialogs_.messages.clear();
    TEditTubeTypes types(Dir() + "/missing-folder", test::WesternCodePage(), dialogs_);
    types.show();
    const ListEditorControls typesUi(types);
    typesUi.edAddType->setText("Stainless");
    typesUi.bnAddMethod->click();
    typesUi.bnOK->click();
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{"Unable to write tube type list file"});
    EXPECT_FALSE(types.isVisible());
}

TEST_F(ListEditorTest, KeyboardAlone) {
    TListEditor& editor = ShowAdsorbents("0,A,N\r\n1,B,N\r\n");
    const ListEditorControls ui(editor);
    editor.activateWindow(); // shortcuts go to the active window
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    // Enter in the edit box adds the name and leaves the dialog open.
    ui.edAddType->setFocus();
    QTest::keyClicks(ui.edAddType, "C");
    QTest::keyClick(ui.edAddType, Qt::Key_Return);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|A|", "1|B|", "2|C|"}));
    // Ctrl+Up moves the selected name, Delete in the list deletes the row.
    Select(editor, 2);
    QTest::keyClick(ui.listView, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|A|", "1|C|", "2|B|"}));
    EXPECT_EQ(editor.SelectedRow(), 1);
    ui.listView->setFocus();
    QTest::keyClick(ui.listView, Qt::Key_Delete);
    EXPECT_EQ(Shown(editor), (std::vector<std::string>{"0|A|", "1|B|"}));
    // Delete in the edit box edits the text, not the list.
    ui.edAddType->setText("xy");
    ui.edAddType->setCursorPosition(0);
    Select(editor, 0);
    ui.edAddType->setFocus();
    QTest::keyClick(ui.edAddType, Qt::Key_Delete);
    EXPECT_EQ(ui.edAddType->text(), "y");
    EXPECT_EQ(editor.Rows().Count(), 2);
    // With the box empty, Enter is OK: saved and closed.
    ui.edAddType->clear();
    QTest::keyClick(ui.edAddType, Qt::Key_Return);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)), "0,A,N\r\n1,B,N\r\n");
    // Escape is Cancel.
    editor.show();
    ui.edAddType->setText("D");
    ui.bnAddMethod->click();
    QTest::keyClick(ui.listView, Qt::Key_Escape);
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(ReadFileBytes(FileOf(ListKind::Adsorbents)), "0,A,N\r\n1,B,N\r\n");
}

} // namespace
} // namespace qx
