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
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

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

// The program exactly as start-up makes it, and every window it has: none
// is shown, so no port is opened.
class EveryWindow {
public:
    EveryWindow() {
        App();
        EXPECT_TRUE(dir_.isValid());
        test::WriteDesignLists(dir_.path());
        ProgramOptions options;
        options.programDir = test::Path(dir_.path());
        options.settingsFileName = test::Path(dir_.filePath("Quendrix.ini"));
        options.locale = test::TestLocale();
        program_ = std::make_unique<Program>(options);
        // The windows the View menu opens are made when first asked for.
        auto* view = program_->MainForm().findChild<QMenu*>("View1");
        EXPECT_NE(view, nullptr);
        if (view)
            for (QAction* item : view->actions())
                item->trigger();
        windows_ = {&program_->MainForm()};
        for (QDialog* dialog : program_->MainForm().findChildren<QDialog*>())
            windows_ << dialog;
        QStringList titles;
        for (QWidget* window : windows_)
            titles << window->windowTitle();
        // The main window, Preferences, the four list editors, progress,
        // login, and the View menu's history, register and runs.
        EXPECT_GE(windows_.size(), 11) << titles.join(", ").toStdString();
        for (const char* title :
             {"Enter Password", "Tube History", "Tube Register", "Sample Runs", "Preferences"})
            EXPECT_TRUE(titles.contains(title)) << title;
    }
    const QList<QWidget*>& Windows() const { return windows_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<Program> program_;
    QList<QWidget*> windows_;
};

TEST(Accessibility, EveryReachableControlOfEveryWindowHasAName) {
    const EveryWindow all;
    for (QWidget* window : all.Windows()) {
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

// The letter after a single "&" of a caption, lower case; none for a
// caption without one ("&&" is an ampersand).
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// Alt and a letter reach one control of a window: the captions of its
// buttons, the labels that name a control, the titles of its groups
// and its menu bar's menus share the window's letters, and each menu's items
// share that menu's.
TEST(Accessibility, EveryWindowGivesEachMnemonicToOneControl) {
    const EveryWindow all;
    for (QWidget* window : all.Windows()) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        std::map<QChar, QStringList> byLetter;
        const auto add = [&](const QString& caption, const QString& what) {
            if (const QChar letter = Mnemonic(caption); !letter.isNull())
                byLetter[letter] << what + " \"" + caption + "\"";
        };
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->window() != window)
                continue;
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                add(button->text(), Describe(w));
            else if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
                add(label->text(), Describe(w));
            else if (auto* group = qobject_cast<QGroupBox*>(w))
                add(group->title(), Describe(w));
            else if (auto* bar = qobject_cast<QMenuBar*>(w))
                for (QAction* menu : bar->actions())
                    add(menu->text(), QStringLiteral("menu"));
        }
        for (const auto& [letter, controls] : byLetter)
            EXPECT_EQ(controls.size(), 1) << "Alt+" << QString(letter).toStdString() << ": "
                                          << controls.join(", ").toStdString();
        for (QMenu* menu : window->findChildren<QMenu*>()) {
            std::map<QChar, QStringList> items;
            for (QAction* item : menu->actions())
                if (const QChar letter = Mnemonic(item->text()); !letter.isNull())
                    items[letter] << item->text();
            for (const auto& [letter, texts] : items)
                EXPECT_EQ(texts.size(), 1)
                    << menu->title().toStdString() << ": " << texts.join(", ").toStdString();
        }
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
        const test::PasswordControls controls(*login);
        // The user name field has the focus; Tab moves to the password and
        // Enter presses OK. On a busy machine the dialog may be handed over
        // before it is active: the keys wait for the focus, and a dialog
        // that never gets it fails the test at once instead of staying open.
        if (!WaitFor([&] { return QApplication::focusWidget() == controls.edUsername; }, 15000)) {
            ADD_FAILURE() << "the login dialog never gave its user name field the focus";
            dialog.close();
            return;
        }
        QTest::keyClicks(QApplication::focusWidget(), "kesto");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(controls.edPassword));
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
