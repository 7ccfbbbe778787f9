#include "ConfigUiTestSupport.h"
#include "FindControl.h"
#include "quendrix/config/DataFile.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/config/TListEditor.h"
#include "quendrix/config/TPreferences.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/session/TagSession.h"
#include "quendrix/testing/FakeComPort.h"
#include "support/OpsFakes.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::BoxWatcher;
using test::ListEditorControls;
using test::PreferencesControls;
using test::RecordingDialogs;

// A program folder with a ports/ folder standing in for the machine's serial
// ports (the machine's own devices are kept out), a settings file beside it,
// and a session over the link on a scripted port in virtual time.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::App();
        ASSERT_TRUE(dir_.isValid());
        fs::create_directories(Dir() + "/ports");
    }

    std::string Dir() const { return dir_.path().toStdString(); }
    std::string SettingsFile() const { return Dir() + "/Quendrix.ini"; }

    // COMn leads to a device that opens (present) or to nothing (absent).
    void AddPort(int n, bool present = true) {
        fs::create_symlink(present ? "/dev/null" : Dir() + "/no-such-device",
                           Dir() + "/ports/COM" + std::to_string(n));
    }

    // Writes the settings a previous run saved.
    void SaveSettings(int port, const std::string& basename, const std::string& logPath) {
        PreferenceValues saved(Dir(), SettingsFile(), CodePage(1252));
        saved.LoadPreferences();
        saved.SetPortNumber(port);
        saved.SetBasename(basename);
        saved.SetLogPath(logPath);
        saved.SavePreferences();
    }

    // A start of the program: the values and the dialog as created at start-up.
    TPreferences& Start(int codePage = CodePage::kWestern) {
        dialog_.reset();
        values_ = std::make_unique<PreferenceValues>(Dir(), SettingsFile(), CodePage(codePage));
        dialog_ = std::make_unique<TPreferences>(*values_, map_, session_, dialogs_);
        return *dialog_;
    }
    // The program ends: the settings file is let go.
    void Stop() {
        dialog_.reset();
        values_.reset();
    }

    // The values a next start would read.
    PreferenceValues NextStart() {
        Stop();
        PreferenceValues next(Dir(), SettingsFile(), CodePage(1252));
        next.LoadPreferences();
        return next;
    }

    std::vector<std::string> SettingsRecords() {
        TDataFile file(SettingsFile(), CodePage(1252));
        std::vector<std::string> records;
        file.EnumerateRecords(
            [&](const TDataFile::Record& r) { records.push_back(r.section + "/" + r.key); });
        return records;
    }

    static std::vector<QString> PortTexts(const TPreferences& dlg) {
        const QComboBox* ports = PreferencesControls(dlg).cbQXPort;
        std::vector<QString> texts;
        for (int i = 0; i < ports->count(); ++i)
            texts.push_back(ports->itemText(i));
        return texts;
    }

    // Shows the dialog modally and runs `act` inside its loop; act must close it.
    static int Exec(TPreferences& dlg, const std::function<void()>& act) {
        QTimer::singleShot(0, &dlg, act);
        return dlg.exec();
    }

    // A unit on the fake port that answers every command with `reply`.
    void UnitAnswers(const std::string& reply) {
        port_.SetResponder([reply](FakeComPort& port, const std::string&, int) {
            port.ArriveAt(port.GetClock().NowMs() + 3, reply, 1);
        });
    }

    QTemporaryDir dir_;
    ComPortMap map_{Dir(), ComPortRoots{Dir() + "/sys", Dir() + "/dev"}};
    VirtualClock clock_;
    FakeComPort port_{clock_};
    TWriterLink link_{port_, clock_};
    RecordingDialogs dialogs_;
    // The unit's commands go through a session on the link, as in the program.
    test::Journal journal_;
    test::FakeProgress progress_{journal_};
    test::FakeView view_{journal_};
    test::FixedWallClock time_;
    TagSession session_{
        SessionServices{link_, clock_, dialogs_, progress_, view_, view_, time_, {}}};
    std::unique_ptr<PreferenceValues> values_;
    std::unique_ptr<TPreferences> dialog_;
};

TEST_F(PreferencesTest, ControlsCarryTheirNamesTextsAndAccessibleNames) {
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Preferences");
    EXPECT_EQ(ui.gbPort->title(), " Communications Port ");
    EXPECT_EQ(ui.gbListEditors->title(), " List Editors ");
    EXPECT_EQ(ui.gbControls->title(), " Quendrix Controls ");
    EXPECT_EQ(ui.gbLogFiles->title(), " Log Files ");
    const std::pair<QWidget*, const char*> named[] = {
        {ui.cbQXPort, "cbQXPort"},
        {ui.bnEditMethods, "bnEditMethods"},
        {ui.bnEditTubeTypes, "bnEditTubeTypes"},
        {ui.bnEditAdsorbents, "bnEditAdsorbents"},
        {ui.bnEditStatus, "bnEditStatus"},
        {ui.bnReset, "bnReset"},
        {ui.bnByteTrack, "bnByteTrack"},
        {ui.bnParameters, "bnParameters"},
        {ui.CSVBase, "CSVBase"},
        {ui.Path, "Path"},
        {ui.LogPath, "LogPath"},
        {ui.bnOK, "bnOK"},
        {ui.bnCancel, "bnCancel"},
    };
    for (const auto& [widget, name] : named)
        EXPECT_EQ(widget->objectName(), name);
    // Shown texts (a mnemonic's "&" is not shown).
    const std::pair<QString, const char*> texts[] = {
        {ui.lbQXPort->text(), "Quendrix Port"},
        {ui.bnEditMethods->text(), "Edit Methods"},
        {ui.bnEditTubeTypes->text(), "Edit Tube Types"},
        {ui.bnEditAdsorbents->text(), "Edit Adsorbents"},
        {ui.bnEditStatus->text(), "Edit Status"},
        {ui.bnReset->text(), "Reset Quendrix"},
        {ui.bnByteTrack->text(), "Send Config1"},
        {ui.bnParameters->text(), "Send Config2"},
        {ui.lbCSVBase->text(), "Base name for log file"},
        {ui.Path->text(), "Path"},
        {ui.bnOK->text(), "OK"},
        {ui.bnCancel->text(), "Cancel"},
    };
    for (const auto& [shown, expected] : texts)
        EXPECT_EQ(QString(shown).remove('&'), expected);
    EXPECT_FALSE(ui.cbQXPort->isEditable());
    EXPECT_TRUE(ui.bnOK->isDefault());
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(w) && w->parentWidget() &&
            !qobject_cast<QComboBox*>(w->parentWidget())) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    EXPECT_EQ(ui.CSVBase->accessibleName(), "Base name for log file");
    EXPECT_EQ(ui.cbQXPort->accessibleName(), "Quendrix Port");

    // Fixed border, centred on the screen.
    Exec(dlg, [&] {
        const QRect screen = dlg.screen()->availableGeometry();
        EXPECT_LE(std::abs(dlg.frameGeometry().center().x() - screen.center().x()), 1);
        EXPECT_LE(std::abs(dlg.frameGeometry().center().y() - screen.center().y()), 1);
        EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
        ui.bnCancel->click();
    });
}

TEST_F(PreferencesTest, PortListHoldsThePresentPortsAndSelectsTheSavedOne) {
    struct Case {
        const char* what;
        std::vector<int> present, absent;
        int saved; // 0: no settings file yet
        std::vector<QString> listed;
        QString selected;
        int savedByOk;
    };
    const Case cases[] = {
        {"first start, port 1 there", {1, 3, 12}, {}, 0, {"COM1", "COM3", "COM12"}, "COM1", 1},
        {"first start, port 1 missing", {3, 12}, {1}, 0, {"COM3", "COM12"}, "COM3", 3},
        {"saved port 12 present", {3, 12}, {}, 12, {"COM3", "COM12"}, "COM12", 12},
        {"saved port absent: the first found", {3, 64}, {5}, 5, {"COM3", "COM64"}, "COM3", 3},
        {"ports above 64 are never listed", {2, 65, 99}, {}, 0, {"COM2"}, "COM2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stop();
        fs::remove_all(Dir() + "/ports");
        fs::create_directories(Dir() + "/ports");
        fs::remove(SettingsFile());
        for (int n : c.present)
            AddPort(n);
        for (int n : c.absent)
            AddPort(n, false);
        if (c.saved)
            SaveSettings(c.saved, "Tag", Dir() + "/TagLogs");

        TPreferences& dlg = Start();
        const PreferencesControls ui(dlg);
        EXPECT_EQ(PortTexts(dlg), c.listed);
        EXPECT_EQ(ui.cbQXPort->currentText(), c.selected);
        // The device each entry leads to is its tooltip and is shown beside the list.
        EXPECT_TRUE(ui.cbQXPort->itemData(0, Qt::ToolTipRole).toString().contains("/dev/null"));
        EXPECT_TRUE(ui.lbPortDevice->text().contains("/dev/null"));
        EXPECT_EQ(Exec(dlg, [&] { ui.bnOK->click(); }), QDialog::Accepted);
        EXPECT_EQ(values_->GetPortNumber(), c.savedByOk);
        EXPECT_EQ(NextStart().GetPortNumber(), c.savedByOk);
    }
}

TEST_F(PreferencesTest, APortRememberedByANameTwoAdaptersShareSaysWhyItIsRefused) {
    // Two adapters of one make with the serial number "0001" in the dialog's
    // stand-in for the machine's devices; COM1 was remembered by their
    // shared by-id name, which udev gave to the one plugged in last.
    const std::string sys = Dir() + "/sys";
    const std::string dev = Dir() + "/dev";
    const std::string byId = dev + "/serial/by-id/usb-Silicon_Labs_CP2102_0001-if00-port0";
    fs::create_directories(dev + "/serial/by-id");
    for (const std::string n : {"0", "1"}) {
        const std::string usb = Dir() + "/usb/1-" + n;
        const std::string tty = "ttyUSB" + n;
        fs::create_directories(usb + "/1-" + n + ":1.0/" + tty);
        fs::create_directories(sys + "/" + tty);
        fs::create_directory_symlink(usb + "/1-" + n + ":1.0/" + tty, sys + "/" + tty + "/device");
        for (const auto& [attribute, value] :
             {std::pair{"idVendor", "10c4"}, {"idProduct", "ea60"}, {"serial", "0001"}})
            std::ofstream(usb + "/" + attribute) << value << "\n";
        std::ofstream(dev + "/" + tty) << "";
    }
    fs::create_symlink("../../ttyUSB1", byId);
    fs::create_symlink(byId, Dir() + "/ports/COM1");

    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    ASSERT_EQ(PortTexts(dlg), (std::vector<QString>{"COM1", "COM2"}));
    ui.cbQXPort->setCurrentIndex(0);
    EXPECT_TRUE(ui.lbPortDevice->text().endsWith("; refused: its name fits 2 adapters)"))
        << ui.lbPortDevice->text().toStdString();
    ui.cbQXPort->setCurrentIndex(1);
    EXPECT_FALSE(ui.lbPortDevice->text().contains("refused"));
}

TEST_F(PreferencesTest, FirstStartShowsTheDefaultsAndWritesNothingUntilOk) {
    AddPort(1);
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    EXPECT_EQ(ui.CSVBase->text(), "Tag");
    EXPECT_EQ(ui.LogPath->text().toStdString(), Dir() + "/TagLogs");
    EXPECT_EQ(values_->GetPortNumber(), 1);
    EXPECT_EQ(test::ReadFileBytes(SettingsFile()), ""); // created empty
    Exec(dlg, [&] { ui.bnOK->click(); });
    Stop();
    EXPECT_EQ(SettingsRecords(), (std::vector<std::string>{"Communications/QXComPort",
                                                           "Logs/Basename", "Logs/LogPath"}));
}

TEST_F(PreferencesTest, AnUnreadableSettingsFileStopsCreationWithTheErrorShown) {
    AddPort(1);
    test::WriteFileBytes(SettingsFile(), std::string(120, '\x5A'));
    BoxWatcher boxes;
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, "Quendrix");
    EXPECT_EQ(boxes.Boxes()[0].text, "Invalid file format.");
    EXPECT_EQ(boxes.Boxes()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ui.cbQXPort->count(), 0);
    EXPECT_EQ(ui.CSVBase->text(), "tag");
    EXPECT_EQ(values_->GetPortNumber(), 0);
}

TEST_F(PreferencesTest, OkWithNoPortListedShowsTheConversionErrorAndWritesNothing) {
    SaveSettings(4, "Old", "/old/logs");
    const std::string before = test::ReadFileBytes(SettingsFile());
    TPreferences& dlg = Start(); // no port present
    const PreferencesControls ui(dlg);
    ASSERT_EQ(ui.cbQXPort->count(), 0);
    EXPECT_EQ(ui.lbPortDevice->text(), "No serial port found");
    BoxWatcher boxes;
    EXPECT_EQ(Exec(dlg, [&] { ui.bnOK->click(); }), QDialog::Accepted);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{"'' is not a valid integer value."});
    EXPECT_EQ(values_->GetPortNumber(), 4);
    Stop();
    EXPECT_EQ(test::ReadFileBytes(SettingsFile()), before);
}

TEST_F(PreferencesTest, LogNameAndFolderTakeEffectAtOnceAndLastOnlyWhenSaved) {
    AddPort(1);
    SaveSettings(1, "Old", "/old/logs");
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    EXPECT_EQ(ui.CSVBase->text(), "Old");
    EXPECT_EQ(Exec(dlg,
                   [&] {
                       ui.CSVBase->selectAll();
                       QTest::keyClicks(ui.CSVBase, "New");
                       EXPECT_EQ(values_->GetBasename(), "New"); // while still typing
                       ui.LogPath->setText("/new/logs");
                       EXPECT_EQ(values_->GetLogPath(), "/new/logs");
                       ui.bnCancel->click();
                   }),
              QDialog::Rejected);
    EXPECT_EQ(values_->GetBasename(), "New"); // for the rest of the run
    EXPECT_EQ(values_->GetLogPath(), "/new/logs");
    {
        const PreferenceValues next = NextStart();
        EXPECT_EQ(next.GetBasename(), "Old");
        EXPECT_EQ(next.GetLogPath(), "/old/logs");
    }

    TPreferences& again = Start();
    const PreferencesControls againUi(again);
    againUi.CSVBase->setText(QString::fromUtf8("Caf\xC3\xA9"));
    Exec(again, [&] { againUi.bnOK->click(); });
    const PreferenceValues next = NextStart();
    EXPECT_EQ(next.GetBasename(), "Caf\xE9");
    EXPECT_EQ(next.GetLogPath(), "/old/logs");
}

TEST_F(PreferencesTest, TheDialogKeepsItsStateBetweenShowings) {
    AddPort(1);
    AddPort(7);
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    EXPECT_EQ(Exec(dlg,
                   [&] {
                       ui.cbQXPort->setCurrentIndex(1);
                       dlg.close(); // the close box is Cancel
                   }),
              QDialog::Rejected);
    EXPECT_EQ(values_->GetPortNumber(), 1); // Cancel leaves the port in force alone
    Exec(dlg, [&] {
        EXPECT_EQ(ui.cbQXPort->currentText(), "COM7");
        QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    Exec(dlg, [&] {
        // Enter in a box is OK (on a focused button it presses that button).
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        ui.CSVBase->setFocus();
        QTest::keyClick(ui.CSVBase, Qt::Key_Return);
        if (dlg.isVisible())
            dlg.reject(); // so that a failure does not hang the test
    });
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(values_->GetPortNumber(), 7);
    EXPECT_EQ(NextStart().GetPortNumber(), 7);
}

TEST_F(PreferencesTest, TheFolderPickerStartsAtTheBoxAndItsChoiceReplacesTheText) {
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    std::vector<std::pair<QString, QString>> asked; // title, start folder
    std::optional<QString> answer = QStringLiteral("/chosen/folder");
    dlg.SetFolderPicker([&](QWidget* parent, const QString& title, const QString& start) {
        EXPECT_EQ(parent, &dlg);
        asked.emplace_back(title, start);
        return answer;
    });
    ui.LogPath->setText("/start/here");
    ui.bnLogPathBrowse->click();
    EXPECT_EQ(ui.LogPath->text(), "/chosen/folder");
    EXPECT_EQ(values_->GetLogPath(), "/chosen/folder");
    ui.LogPath->clear();
    answer.reset(); // cancelled
    ui.bnLogPathBrowse->click();
    EXPECT_EQ(ui.LogPath->text(), "");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::pair<QString, QString>{"Select Directory", "/start/here"}));
    EXPECT_EQ(asked[1], (std::pair<QString, QString>{"Select Directory", QDir::currentPath()}));
}

TEST_F(PreferencesTest, AFolderTheSettingsFileCannotStoreIsRefusedAndTheOldOneStays) {
    AddPort(1);
    SaveSettings(1, "Tag", "/old/logs");
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    dlg.SetFolderPicker([](QWidget*, const QString&, const QString&) -> std::optional<QString> {
        return QString::fromUtf8("/home/lab/\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5"
                                 "\xD0\xBD\xD1\x82\xD1\x8B"); // .../Документы
    });
    const std::vector<std::string> refused{TPreferences::kFolderNotStorable};

    // Picked.
    ui.bnLogPathBrowse->click();
    EXPECT_EQ(dialogs_.messages, refused);
    EXPECT_EQ(ui.LogPath->text(), "/old/logs");
    EXPECT_EQ(values_->GetLogPath(), "/old/logs");

    // Typed: the letters go nowhere, and the user is told why once, in the
    // box's tooltip and accessible description: no box for every key.
    dialogs_.messages.clear();
    ui.LogPath->setFocus();
    ui.LogPath->end(false);
    QTest::keyClick(ui.LogPath, '/');
    for (int i = 0; i < 3; ++i) {
        QKeyEvent cyrillic(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                           QString::fromUtf8("\xD0\x94"));
        QApplication::sendEvent(ui.LogPath, &cyrillic);
    }
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
    EXPECT_EQ(ui.LogPath->toolTip(), TPreferences::kFolderNotStorable);
    EXPECT_EQ(ui.LogPath->accessibleDescription(), TPreferences::kFolderNotStorable);
    EXPECT_EQ(ui.LogPath->text(), "/old/logs/");
    EXPECT_EQ(values_->GetLogPath(), "/old/logs/");
    // The next letter taken clears the note.
    QTest::keyClick(ui.LogPath, 'x');
    EXPECT_EQ(ui.LogPath->toolTip(), "");
    QTest::keyClick(ui.LogPath, Qt::Key_Backspace);

    // Set by other means: the box goes back to the folder in force, and says why.
    ui.LogPath->setText(QString::fromUtf8("/home/micha\xC5\x82"));
    EXPECT_EQ(ui.LogPath->text(), "/old/logs/");
    EXPECT_EQ(values_->GetLogPath(), "/old/logs/");
    EXPECT_EQ(ui.LogPath->toolTip(), TPreferences::kFolderNotStorable);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});

    EXPECT_EQ(Exec(dlg, [&] { ui.bnOK->click(); }), QDialog::Accepted);
    EXPECT_EQ(NextStart().GetLogPath(), "/old/logs/");
}

// A Polish lab's log folder: its letters are typed and saved in the code page
// of the system (Central European), and read back as the same folder; on a
// Western European system the same letters are refused.
TEST_F(PreferencesTest, TheLogFolderTakesTheLettersOfTheSystemsCodePage) {
    AddPort(1);
    SaveSettings(1, "Tag", "/old/logs");
    const QString folder = QString::fromUtf8("C:\\U\u017Cytkownicy\\lab\\TagLogs");
    {
        TPreferences& dlg = Start(1250);
        const PreferencesControls ui(dlg);
        ui.LogPath->clear();
        for (QChar c : folder) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(ui.LogPath, &key);
        }
        EXPECT_EQ(ui.LogPath->text(), folder);
        EXPECT_EQ(values_->GetLogPath(), "C:\\U\xBFytkownicy\\lab\\TagLogs");
        EXPECT_EQ(ui.LogPath->toolTip(), "");
        EXPECT_EQ(Exec(dlg, [&] { ui.bnOK->click(); }), QDialog::Accepted);
    }
    TPreferences& again = Start(1250);
    const PreferencesControls againUi(again);
    EXPECT_EQ(againUi.LogPath->text(), folder);
    Stop();
    TPreferences& western = Start(1252);
    const PreferencesControls westernUi(western);
    westernUi.LogPath->clear();
    for (QChar c : folder.left(5)) { // up to the "\u017C" Western European lacks
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(westernUi.LogPath, &key);
    }
    EXPECT_EQ(westernUi.LogPath->text(), "C:\\U");
    EXPECT_EQ(westernUi.LogPath->toolTip(), TPreferences::kFolderNotStorable);
}

TEST_F(PreferencesTest, UnitButtonsSendTheirCommandAndComplainUnlessTheUnitSaysAck) {
    struct Button {
        QPushButton* PreferencesControls::*button;
        const char* command;
        const char* failure;
    };
    const Button buttons[] = {
        {&PreferencesControls::bnReset, ":x\n", "Quendrix Reset Failed"},
        {&PreferencesControls::bnByteTrack, ":b\n", "Config Send Failed"},
        {&PreferencesControls::bnParameters, ":p\n", "Config Send Failed"},
    };
    const struct {
        const char* reply; // nullptr: the unit stays silent
        bool complains;
    } replies[] = {{"ack", false}, {"ack\r\n", false}, {"ACK", true},
                   {"nak", true},  {"\nack", true},    {nullptr, true}};
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    link_.OpenPort(1);
    for (const Button& b : buttons) {
        for (const auto& r : replies) {
            SCOPED_TRACE(std::string(b.command) + " / " + (r.reply ? r.reply : "(silence)"));
            if (r.reply)
                UnitAnswers(r.reply);
            else
                port_.SetResponder({});
            dialogs_.messages.clear();
            clock_.Advance(1000); // the last case's trailing characters are in, to be cleared
            const auto writesBefore = port_.Writes().size();
            const auto start = clock_.NowMs();
            (ui.*b.button)->click();
            ASSERT_EQ(port_.Writes().size(), writesBefore + 1); // one exchange, no retry
            EXPECT_EQ(port_.Writes().back().text, b.command);
            EXPECT_EQ(dialogs_.messages, r.complains ? std::vector<std::string>{b.failure}
                                                     : std::vector<std::string>{});
            if (!r.reply) {
                EXPECT_GE(clock_.NowMs() - start, 500); // waited the whole 500 ms
            }
        }
    }
}

TEST_F(PreferencesTest, ASerialErrorInAUnitButtonGoesToTheErrorBox) {
    TPreferences& dlg = Start(); // the port is not open
    const PreferencesControls ui(dlg);
    BoxWatcher boxes;
    ui.bnReset->click();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, QString::fromLatin1(EComPort(ComStep::Purge, EBADF).what()));
    EXPECT_TRUE(port_.Writes().empty());
    EXPECT_TRUE(dialogs_.messages.empty());
}

// The tests reach the dialog's controls by name only. A lent editor is the
// dialog's child with an OK and a Cancel of its own: the lookup takes the
// dialog's, and a name the dialog lacks fails the test.
TEST_F(PreferencesTest, ControlsAreFoundByNameAndLentEditorsKeepTheirsApart) {
    TPreferences& dlg = Start();
    TEditMethods methods(Dir(), test::WesternCodePage(), dialogs_);
    dlg.SetListEditors(&methods, nullptr, nullptr, nullptr);
    ASSERT_EQ(methods.parentWidget(), &dlg);
    const PreferencesControls ui(dlg);
    const ListEditorControls editorUi(methods);
    for (QPushButton* own : {ui.bnOK, ui.bnCancel})
        EXPECT_EQ(own->window(), &dlg) << own->objectName().toStdString();
    EXPECT_EQ(editorUi.bnOK->window(), &methods);
    EXPECT_NE(editorUi.bnOK, ui.bnOK);
    EXPECT_THROW(test::FindControl<QPushButton>(dlg, "bnAddMethod"), std::runtime_error);
    EXPECT_THROW(test::FindControl<QLineEdit>(dlg, "cbQXPort"), std::runtime_error);
}

TEST_F(PreferencesTest, ListEditorButtonsShowTheirEditorWithoutWaiting) {
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    TEditMethods methods(Dir(), test::WesternCodePage(), dialogs_, &dlg);
    TEditTubeTypes types(Dir(), test::WesternCodePage(), dialogs_, &dlg);
    TEditAdsorbents adsorbents(Dir(), test::WesternCodePage(), dialogs_, &dlg);
    dlg.SetListEditors(&methods, &types, &adsorbents, nullptr);
    const std::pair<QPushButton*, QDialog*> pairs[] = {{ui.bnEditMethods, &methods},
                                                       {ui.bnEditTubeTypes, &types},
                                                       {ui.bnEditAdsorbents, &adsorbents}};
    Exec(dlg, [&] {
        for (const auto& [button, editor] : pairs) {
            button->click(); // returns at once: the editor is not modal
            EXPECT_TRUE(editor->isVisible());
            EXPECT_FALSE(editor->isModal());
            editor->close();
        }
        ui.bnEditStatus->click(); // no editor given: nothing
        ui.bnCancel->click();
    });
}

TEST_F(PreferencesTest, EditorsTakeInputWhileTheDialogIsModalAndGoBackToTheirOwners) {
    // The editors may belong to the main window, which the modal dialog
    // blocks, or to nobody (held by the program itself).
    auto mainWindow = std::make_unique<QWidget>();
    mainWindow->show();
    QPointer<TListEditor> methods =
        new TEditMethods(Dir(), test::WesternCodePage(), dialogs_, mainWindow.get());
    TEditStatus status(Dir(), test::WesternCodePage(), dialogs_);
    TPreferences& dlg = Start();
    const PreferencesControls ui(dlg);
    dlg.SetListEditors(methods, nullptr, nullptr, &status);
    const std::pair<QPushButton*, TListEditor*> opened[] = {{ui.bnEditMethods, methods},
                                                            {ui.bnEditStatus, &status}};
    Exec(dlg, [&] {
        for (const auto& [button, editor] : opened) {
            button->click();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
            const ListEditorControls controls(*editor);
            controls.edAddType->setText("Clicked");
            // A click delivered to the window as the window system delivers
            // it, so that the toolkit's modal blocking applies to it.
            const QPoint centre =
                controls.bnAddMethod->mapTo(editor, controls.bnAddMethod->rect().center());
            QTest::mouseClick(editor->windowHandle(), Qt::LeftButton, {}, centre);
            EXPECT_EQ(editor->Rows().Count(), 1) << editor->objectName().toStdString();
            editor->close();
        }
        ui.bnCancel->click();
    });
    Stop(); // the dialog goes first, as when the main window closes
    ASSERT_TRUE(methods);
    EXPECT_EQ(methods->parentWidget(), mainWindow.get());
    EXPECT_EQ(status.parentWidget(), nullptr);
    mainWindow.reset(); // takes its editor with it
    EXPECT_FALSE(methods);
}

} // namespace
} // namespace qx
