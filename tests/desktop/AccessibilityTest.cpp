// Keyboard and screen-reader access to every window the program makes: each
// control that Tab can reach tells a screen reader what it is, and the menu,
// the login and the dialogs' default buttons work from the keyboard alone.
#include "AppTestSupport.h"
#include "quendrix/app/Program.h"
#include "quendrix/app/TMainForm.h"
#include "quendrix/ops/TPassword.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace qx {
namespace {

using test::App;
using test::WaitFor;

// The name a screen reader announces: the accessible name when set, else a
// button's own text, else the text of the label that names the control (its
// buddy). A value shown in the control (a list's current item) is no name.
QString SpokenName(QWidget* w) {
    if (!w->accessibleName().trimmed().isEmpty())
        return w->accessibleName().trimmed();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text().remove('&').trimmed();
    for (QLabel* label : w->window()->findChildren<QLabel*>())
        if (label->buddy() == w && !label->text().remove('&').trimmed().isEmpty())
            return label->text().remove('&').trimmed();
    return {};
}

// The controls of a window that Tab can reach and that are not the inner
// editor of a compound control (a spin box's or a combo box's line edit,
// which the compound control speaks for), nor inside a pop-up of its own
// (a drop-down list's list).
QList<QWidget*> ReachableControls(QWidget& window) {
    QList<QWidget*> controls;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->window() != &window)
            continue;
        QWidget* parent = w->parentWidget();
        if (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent))
            continue;
        controls << w;
    }
    return controls;
}

QString Describe(QWidget* w) {
    return QStringLiteral("%1 (%2)").arg(w->objectName(), w->metaObject()->className());
}

TEST(Accessibility, EveryReachableControlOfEveryWindowHasAName) {
    App();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::WriteDesignLists(dir.path());
    ProgramOptions options;
    options.programDir = test::Path(dir.path());
    options.settingsFileName = test::Path(dir.filePath("Quendrix.ini"));
    options.locale = test::TestLocale();
    // The windows exactly as start-up makes them; none is shown, so no
    // port is opened.
    Program program(options);
    // The windows the View menu opens are made when first asked for.
    auto* view = program.MainForm().findChild<QMenu*>("View1");
    ASSERT_NE(view, nullptr);
    for (QAction* item : view->actions())
        item->trigger();

    QList<QWidget*> windows = {&program.MainForm()};
    for (QDialog* dialog : program.MainForm().findChildren<QDialog*>())
        windows << dialog;
    QStringList titles;
    for (QWidget* window : windows)
        titles << window->windowTitle();
    // The main window, Preferences, the four list editors, progress, login,
    // and the View menu's history, register and runs.
    EXPECT_GE(windows.size(), 11) << titles.join(", ").toStdString();
    for (const char* title : {"Enter Password", "Tube History", "Tube Register", "Sample Runs"})
        EXPECT_TRUE(titles.contains(title)) << title;

    for (QWidget* window : windows) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        // Each window, and so each dialog, carries the program's icon.
        EXPECT_FALSE(window->windowIcon().isNull());
        const QList<QWidget*> controls = ReachableControls(*window);
        QStringList unnamed;
        for (QWidget* w : controls)
            if (SpokenName(w).isEmpty())
                unnamed << Describe(w);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    }
}

// A control that shows a value tells a screen reader the value, not only
// what it is: the TAG ID label is announced with the ID read.
TEST(Accessibility, TheTagIdIsAnnouncedWithItsValue) {
    App();
    test::WindowRig rig;
    TMainForm& form = rig.Create();
    const test::MainControls ui(form);
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(ui.lbTagNo);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(QAccessible::Name), "TAG ID"); // nothing read yet

    for (const char* id : {"20070530-0042", "20261213-1234"}) {
        TagRecord read;
        read.TagId = id;
        form.Session().SetFields(read, FieldBit(TagField::TagId));
        EXPECT_EQ(ui.lbTagNo->text(), id);
        EXPECT_EQ(label->text(QAccessible::Name), QStringLiteral("TAG ID ") + id);
    }
}

// The menu by its mnemonics, the login typed and confirmed with Enter (its
// default button), the confirmation box, and Exit: no mouse anywhere.
TEST(Accessibility, MenuLoginAndExitWorkFromTheKeyboard) {
    App();
    test::WindowRig rig;
    TMainForm& form = rig.Show();
    form.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return form.isActiveWindow(); }));
    const test::MainControls ui(form);

    EXPECT_EQ(ui.File1->title(), "&File");
    EXPECT_EQ(ui.Preferences1->text(), "&Preferences");
    EXPECT_EQ(ui.AdminMode1->text(), "Admin Mode");
    EXPECT_EQ(ui.Exit1->text(), "E&xit");

    test::ModalDriver driver(&form);
    bool loginShown = false;
    driver.OnDialog([&](QDialog& dialog) {
        auto* login = qobject_cast<TPassword*>(&dialog);
        if (!login) {
            dialog.close();
            return;
        }
        loginShown = true;
        // The user name field has the focus; Tab moves to the password and
        // Enter presses OK. On a busy machine the dialog may be handed over
        // before it is active: the keys wait for the focus, and a dialog
        // that never gets it fails the test at once instead of staying open.
        if (!WaitFor([&] { return QApplication::focusWidget() == login->edUsername; }, 15000)) {
            ADD_FAILURE() << "the login dialog never gave its user name field the focus";
            dialog.close();
            return;
        }
        QTest::keyClicks(QApplication::focusWidget(), "kesto");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(login->edPassword));
        QTest::keyClicks(QApplication::focusWidget(), "KESTO");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });

    // Alt+F opens the File menu; "Admin Mode" has no mnemonic of its own and
    // is reached with the arrow keys: it is the second item.
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == ui.File1; }));
    QTest::keyClick(ui.File1, Qt::Key_Down);
    QTest::keyClick(ui.File1, Qt::Key_Down);
    QTest::keyClick(ui.File1, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return form.AdminMode(); }, 15000));
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(WaitFor([&] { return driver.Texts().contains("Entering admin mode"); }, 15000))
        << driver.Texts().join(" | ").toStdString();

    // Alt+F, then X for "E&xit", closes the main window.
    bool closed = false;
    QObject::connect(&form, &TMainForm::Closed, &driver, [&] { closed = true; });
    ASSERT_TRUE(WaitFor([&] { return !QApplication::activeModalWidget(); }));
    form.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return form.isActiveWindow(); }));
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == ui.File1; }));
    QTest::keyClick(ui.File1, Qt::Key_X);
    EXPECT_TRUE(WaitFor([&] { return closed; }));
    EXPECT_FALSE(form.isVisible());
}

} // namespace
} // namespace qx
