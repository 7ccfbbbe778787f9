#include "quendrix/ops/TPassword.h"
#include "quendrix/ops/TWriteTagDlg.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/GuardedApplication.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/TextValidator.h"
#include "support/OpsWindowControls.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace qx {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "ops_widget_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics (the input devices a key
    // event creates) may already be gone.
    static QApplication* app = new GuardedApplication(argc, argv);
    return *app;
}

// Types into the dialog while it is shown modally, then presses OK or closes it.
bool Login(TPassword& dlg, const QString& user, const QString& password, bool pressOk = true) {
    QTimer::singleShot(0, &dlg, [&] {
        const test::PasswordControls ui(dlg);
        ui.edUsername->setText(user);
        ui.edPassword->setText(password);
        if (pressOk)
            ui.bnOK->click();
        else
            dlg.close();
    });
    dlg.exec();
    return dlg.PasswordAccepted();
}

TEST(TPassword, ClearsOnEveryShowingAndClosesWithoutAWord) {
    App();
    TPassword dlg;
    const test::PasswordControls ui(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Enter Password");
    EXPECT_EQ(ui.edPassword->echoMode(), QLineEdit::Password);
    // One "*" per typed character, not the style's dot.
    ui.edPassword->setText("kes7o");
    EXPECT_EQ(ui.edPassword->displayText(), "*****");
    EXPECT_TRUE(ui.bnOK->isDefault());
    EXPECT_TRUE(Login(dlg, "kesto", "KESTO"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(Login(dlg, "kesto", "nope"));
    EXPECT_EQ(dlg.result(), QDialog::Accepted); // a wrong entry closes with OK too
    EXPECT_FALSE(Login(dlg, "KESTO", "KESTO", /*pressOk=*/false));
    // The fields were emptied when shown, before this test typed into them.
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_EQ(ui.edUsername->text(), "");
        EXPECT_EQ(ui.edPassword->text(), "");
        dlg.close();
    });
    dlg.exec();
}

TEST(ErrorBox, AddsAFullStopOnlyAfterACharacterAboveTheFullStop) {
    EXPECT_EQ(WithFullStop("TAG Write Failed"), "TAG Write Failed.");
    EXPECT_EQ(WithFullStop("ReadFile function failed (win error code: 5)"),
              "ReadFile function failed (win error code: 5)");
    EXPECT_EQ(WithFullStop("Invalid file format."), "Invalid file format.");
    EXPECT_EQ(WithFullStop("'' is not a valid integer value"), "'' is not a valid integer value.");
    EXPECT_EQ(WithFullStop("ends in a comma,"), "ends in a comma,");  // ',' is below '.'
    EXPECT_EQ(WithFullStop("ends in a slash/"), "ends in a slash/."); // '/' is above '.'
    EXPECT_EQ(WithFullStop("8-bit \xE9"), "8-bit \xE9.");
    EXPECT_EQ(WithFullStop(""), "");
}

TEST(ErrorBox, RunGuardedShowsTheErrorAndReturns) {
    App();
    QString shown;
    QString title;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                shown = box->text();
                title = box->windowTitle();
                EXPECT_EQ(box->icon(), QMessageBox::Critical);
                box->accept();
            }
        }
    });
    // Reaching the checks below at all shows that the error did not escape.
    bool ran = false;
    RunGuarded(nullptr, [&] {
        ran = true;
        throw std::runtime_error("WriteFile function failed (win error code: 5)");
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(title, "Quendrix");
    EXPECT_EQ(shown, "WriteFile function failed (win error code: 5)");
}

// A widget whose key handler lets an error through, as a handler written
// without RunGuarded would.
class ThrowingWidget : public QWidget {
public:
    std::function<void()> onKey;

protected:
    void keyPressEvent(QKeyEvent*) override { onKey(); }
};

// What a handler lets through reaches the application's notify, which shows
// it as RunGuarded would (in the box of the receiver's window) and lets the
// event loop go on to the next event.
TEST(GuardedApplication, ShowsWhatAHandlerLetsThroughAndTheProgramGoesOn) {
    App();
    QWidget window;
    auto* inner = new ThrowingWidget;
    inner->setParent(&window);
    window.show();
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString shown;
    };
    const Case cases[] = {
        {"8-bit text in the window's code page",
         [] { throw std::runtime_error("Tube \xC9 not found"); },
         QStringLiteral("Tube \u00C9 not found.")},
        {"the system's text", [] { throw EUnstorableText("Sample Ref", "\xE1\xBA\xA5"); },
         QStringLiteral("Sample Ref holds \"\u1EA5\", which a tag cannot store.")},
        {"no exception type", [] { throw 42; }, QStringLiteral("Unexpected error.")},
    };
    for (const Case& c : cases) {
        for (const bool keyEvent : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (keyEvent ? ", a key event" : ", a queued call"));
            QStringList shown;
            QWidget* boxParent = nullptr;
            QTimer watcher;
            QObject::connect(&watcher, &QTimer::timeout, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    shown << box->text();
                    boxParent = box->parentWidget();
                    EXPECT_EQ(box->windowTitle(), "Quendrix");
                    EXPECT_EQ(box->icon(), QMessageBox::Critical);
                    box->accept();
                }
            });
            watcher.start(5);
            inner->onKey = c.raise;
            if (keyEvent)
                QCoreApplication::postEvent(
                    inner, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
            else
                QTimer::singleShot(0, inner, c.raise);
            // The event after the one that failed is delivered too.
            bool wentOn = false;
            QEventLoop loop;
            QTimer::singleShot(0, inner, [&] {
                wentOn = true;
                loop.quit();
            });
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
            EXPECT_TRUE(wentOn);
            EXPECT_EQ(shown, QStringList{c.shown});
            EXPECT_EQ(boxParent, &window);
        }
    }
}

TEST(QtText, ConvertsAtTheEdgeByTheCodePage) {
    const CodePage western(1252);
    const CodePage centralEuropean(1250);
    EXPECT_EQ(FromCodePage(western, "\x80\xE9\xA3"), QString::fromUtf8("\u20AC\u00E9\u00A3"));
    EXPECT_EQ(FromCodePage(centralEuropean, "\x80\xE9\xA3"),
              QString::fromUtf8("\u20AC\u00E9\u0141"));
    EXPECT_EQ(ToCodePage(western, QString::fromUtf8("\u20AC\u00E9")), "\x80\xE9");
    EXPECT_EQ(ToCodePage(centralEuropean, QString::fromUtf8("\u0141\u00D3D\u01791")),
              "\xA3\xD3\x44\x8F\x31");
    // Refused, never replaced: nothing, or the tool's message.
    EXPECT_EQ(ToCodePage(western, QString::fromUtf8("\u0141\u00D3D\u01791")), std::nullopt);
    try {
        ToCodePage(western, QString::fromUtf8("ok\u0141"), "Sample Ref");
        ADD_FAILURE() << "not refused";
    } catch (const EUnstorableText& e) {
        EXPECT_STREQ(e.what(), "Sample Ref holds \"\u0141\", which a tag cannot store");
    }
    // A character beyond the 16-bit range is named whole; a lone surrogate,
    // no character at all, as the replacement character.
    EXPECT_EQ(FirstUnheld(western, QString::fromUtf8("ok\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(FirstUnheld(western, QStringLiteral("ok") + QChar(0xD800)), "\uFFFD");
    EXPECT_EQ(FirstUnheld(western, QString::fromUtf8("\u0141") + QChar(0xD800)), "\u0141");
    EXPECT_EQ(FirstUnheld(western, QString::fromUtf8("caf\u00E9")), "");
    EXPECT_FALSE(Holds(western, QString::fromUtf8("\xCE\xA9")));
    EXPECT_TRUE(Holds(CodePage(1253), QString::fromUtf8("\xCE\xA9")));
    EXPECT_TRUE(Holds(western, QString::fromUtf8("caf\xC3\xA9 \xE2\x80\x9Cok\xE2\x80\x9D")));
    // A lone surrogate is no character of any code page.
    EXPECT_FALSE(Holds(western, QString(QChar(0xD800))));
    EXPECT_FALSE(Holds(western, QString::fromUtf8("\xF0\x9F\x98\x80")));
    // System texts (a path beyond any one code page in an error text) are
    // UTF-8 on every platform, whatever the local 8-bit encoding.
    EXPECT_EQ(FromSystemText("Cannot open file \"C:\\\xCE\xA9\xE6\x97\xA5\\Quendrix.ini\"."),
              QString::fromUtf8("Cannot open file \"C:\\\u03A9\u65E5\\Quendrix.ini\"."));
}

// A text shown with the mark for undefined bytes turns back into the bytes it
// was shown from, each mark the edit left alone with its own byte, whatever
// else was edited around them; a mark with no byte behind it is refused as
// any other character the code page lacks.
TEST(QtText, ShownTextTakesItsUndefinedBytesBack) {
    const CodePage western(1252);                    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined
    const std::string lodz = "\xA3\xD3\x44\x8F\x31"; // ŁÓDŹ1 of a Polish PC
    EXPECT_EQ(ShownFromCodePage(western, lodz), QString::fromUtf8("\u00A3\u00D3D\uFFFD1"));
    struct Case {
        const char* shown; // UTF-8
        std::string held;  // the bytes the box was shown from
        std::optional<std::string> bytes;
        std::string firstUnheld;
    };
    const Case cases[] = {
        {"\u00A3\u00D3D\uFFFD1", lodz, lodz, ""},                   // as shown
        {"\u00A3\u00D3D\uFFFD12", lodz, lodz + "2", ""},            // a letter added
        {"\u00A3\u00D3d\uFFFD1", lodz, "\xA3\xD3\x64\x8F\x31", ""}, // one changed
        {"\uFFFD1", lodz, "\x8F\x31", ""},                          // letters before cut
        {"x\uFFFDy\uFFFD", "x\x81y\x9D", "x\x81y\x9D", ""},         // in order
        {"X\uFFFDY\uFFFDZ", "x\x81y\x9Dz", "X\x81Y\x9DZ", ""},      // the letters replaced at once
        {"xy\uFFFD", "x\x81y\x9D", "xy\x9D", ""},                   // the first deleted
        {"x\uFFFDy", "x\x81y\x9D", "x\x81y", ""},                   // the last deleted
        {"\uFFFD", "\x90\x90", "\x90", ""},
        {"\uFFFD", "", std::nullopt, "\uFFFD"},             // pasted in
        {"a\uFFFD\uFFFD", "a\x8F", std::nullopt, "\uFFFD"}, // one more than held
        {"\uFFFDa\uFFFD", "\x8F", std::nullopt, "\uFFFD"},  // typed before it
        {"\u0141\uFFFD", "\x8F", std::nullopt, "\u0141"},   // the first is named
        {"\uFFFD\u0141", "", std::nullopt, "\uFFFD"},
        {"", "\x8F", std::string(), ""},
        {"caf\u00E9", "", "caf\xE9", ""},
        {"\u008F", "", "\x8F", ""}, // the control character still stands for its byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(FromShownText(western, shown, c.held), c.bytes);
        EXPECT_EQ(FirstUnheldShown(western, shown, c.held), c.firstUnheld);
    }
    // A code page that composes a letter and its tone mark converts each
    // stretch between the marks whole.
    const CodePage vietnamese(1258);
    const std::string toned = "a\xEC\x8F"; // "a", the acute accent, an undefined byte
    const QString shown = ShownFromCodePage(vietnamese, toned);
    ASSERT_EQ(shown.back(), QChar(kUndefinedByteShown));
    EXPECT_EQ(FromShownText(vietnamese, shown, toned),
              ToCodePage(vietnamese, shown.chopped(1)).value() + "\x8F");
    // The guard's rule: no more marks than the box showed.
    EXPECT_TRUE(HoldsShown(western, QString::fromUtf8("caf\u00E9\uFFFD\uFFFD"), 2));
    EXPECT_FALSE(HoldsShown(western, QString::fromUtf8("caf\u00E9\uFFFD\uFFFD"), 1));
    EXPECT_FALSE(HoldsShown(western, QString::fromUtf8("\u0141\uFFFD"), 1));
}

// A box that shows the mark for an undefined byte can still be edited; no
// new mark can be typed or pasted into it.
TEST(TextValidator, LetsABoxKeepTheMarksItShowsButTakesNoNewOne) {
    App();
    const CodePage western(1252);
    QLineEdit edit;
    GuardTypedText(&edit, western);
    const QString shown = QString::fromUtf8("\u00A3\u00D3D\uFFFD1");
    SetShownText(&edit, shown);
    EXPECT_TRUE(edit.hasAcceptableInput());
    edit.end(false);
    edit.insert(QStringLiteral("2"));
    EXPECT_EQ(edit.text(), shown + u'2');
    edit.insert(QString(QChar(kUndefinedByteShown)));
    EXPECT_EQ(edit.text(), shown + u'2');
    edit.insert(QString::fromUtf8("\u0141"));
    EXPECT_EQ(edit.text(), shown + u'2');
    // Once deleted, the mark cannot come back by typing: its byte is gone.
    edit.setCursorPosition(4);
    edit.backspace();
    EXPECT_EQ(edit.text(), QString::fromUtf8("\u00A3\u00D3D12"));
    edit.insert(QString(QChar(kUndefinedByteShown)));
    EXPECT_EQ(edit.text(), QString::fromUtf8("\u00A3\u00D3D12"));
    // A box the program never gave a mark takes none.
    QLineEdit other;
    GuardTypedText(&other, western);
    other.insert(QStringLiteral("a") + QChar(kUndefinedByteShown));
    EXPECT_EQ(other.text(), QString());
}

TEST(TWriteTagDlg, ShowsCentredTextWithoutBeingModal) {
    App();
    TWriteTagDlg dlg;
    const test::WriteTagControls ui(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Writing Tag");
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    dlg.ShowProgress();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isModal());
    dlg.SetProgressText("Writing Tube Information");
    EXPECT_EQ(ui.Label1->text(), "Writing Tube Information");
    EXPECT_TRUE(ui.Label1->alignment() & Qt::AlignHCenter);
    // Drawn at 24 pixels in a font whose lines fit the 29-pixel label; the
    // longest progress text fits its width too, narrowed where the font is
    // wide, and a short one is drawn as the font is.
    for (const char* text : {"Clearing Sample Information", "Writing Tag Block 0"}) {
        dlg.SetProgressText(text);
        EXPECT_EQ(ui.Label1->font().pixelSize(), 24);
        EXPECT_EQ(ui.Label1->height(), 29);
        const QFontMetrics metrics(ui.Label1->font());
        EXPECT_LE(metrics.height(), ui.Label1->height());
        EXPECT_LE(metrics.horizontalAdvance(ui.Label1->text()), ui.Label1->width()) << text;
    }
    EXPECT_EQ(ui.Label1->font().stretch(), QFont::Unstretched);
    dlg.close(); // the user cannot close it
    EXPECT_TRUE(dlg.isVisible());
    dlg.HideProgress();
    EXPECT_FALSE(dlg.isVisible());
}

} // namespace
} // namespace qx
