// The window's lists loaded from the list files, the locks on the tube
// description, the re-collected fields and the admin login.
#include "AppTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace qx {
namespace {

using test::ModalDriver;
using test::WindowRig;
using test::WriteListFile;

// Returns the combo's entry texts in list order, so a whole list can be compared in one check; an
// empty combo gives an empty list.
QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Builds count status-list lines of the form index,name,N from the seven names, so count must be
// at most seven. For example, Statuses(3) gives "0,Clear,N", "1,Conditioned,N" and "2,In use,N".
std::vector<std::string> Statuses(int count) {
    static const char* names[] = {"Clear",    "Conditioned",  "In use", "Sampled",
                                  "Analysed", "Re-collected", "Damaged"};
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(std::to_string(i) + "," + names[i] + ",N");
    return lines;
}

// Only lines with at least two commas become entries. Empty, blank, one-comma and no-comma lines
// are skipped. The name between the first two commas is kept with its spaces, and further fields
// are ignored. The file's index does not set the position: the line with 9 lands fifth.
TEST(ListLoading, NamesComeFromTheFileAsWritten) {
    WindowRig rig;
    WriteListFile(rig.ProgramDir(), ListKind::Adsorbents,
                  {"0,Tenax TA,Y", "1,Tenax GR,N", "", "   ", "2,no second comma", "no comma",
                   " 3, Porapak N ,N ", "4,Silica Gel,y",
                   "9,Carbopack B"
                   ",N,extra"});
    ModalDriver driver;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    EXPECT_EQ(Items(ui.Adsorbent),
              QStringList({"Tenax TA", "Tenax GR", " Porapak N ", "Silica Gel", "Carbopack B"}));
    // Eleven characters: the spaces on both sides of Porapak N stay.
    EXPECT_EQ(ui.Adsorbent->itemText(2).size(), 11);
    // The first entry is selected, and the skipped lines raise no message box.
    EXPECT_EQ(ui.Adsorbent->currentIndex(), 0);
    EXPECT_TRUE(driver.Boxes().empty());
}

// With no list files in the program folder, every list is empty with no selection, and no box
// reports the missing files.
TEST(ListLoading, MissingFilesLeaveEmptyListsWithoutAMessage) {
    WindowRig rig;
    ModalDriver driver;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    for (QComboBox* c : {ui.TDMethod, ui.TubeType, ui.Adsorbent, ui.TubeStatus, ui.SampEndStatus,
                         ui.ClearSampStatus}) {
        EXPECT_EQ(c->count(), 0) << c->objectName().toStdString();
        EXPECT_EQ(c->currentIndex(), -1) << c->objectName().toStdString();
        EXPECT_EQ(c->currentText(), "") << c->objectName().toStdString();
    }
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(ListLoading, SelectionsAreKeptWhenTheNewListIsLongEnoughElseFallBack) {
    WindowRig rig;
    WriteListFile(rig.ProgramDir(), ListKind::Statuses, Statuses(7));
    WriteListFile(rig.ProgramDir(), ListKind::Methods, {"0,M0,N", "1,M1,N", "2,M2,N"});
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    // After the first load, TubeStatus and ClearSampStatus select the first entry and
    // SampEndStatus the fourth (index 3).
    EXPECT_EQ(ui.TubeStatus->currentIndex(), 0);
    EXPECT_EQ(ui.SampEndStatus->currentIndex(), 3);
    EXPECT_EQ(ui.ClearSampStatus->currentIndex(), 0);

    ui.TubeStatus->setCurrentIndex(4);
    ui.SampEndStatus->setCurrentIndex(6);
    ui.ClearSampStatus->setCurrentIndex(2);
    ui.TDMethod->setCurrentIndex(2);

    // Each case rewrites the status file and reloads it. An index that still fits is kept.
    // Otherwise TubeStatus falls back to 0, and SampEndStatus to 3, or to -1 when the list has no
    // fourth entry. ClearSampStatus's 2 fits every case.
    const struct {
        int statuses;
        int tube, end, clear;
    } cases[] = {
        {7, 4, 6, 2},  // all kept
        {5, 4, 3, 2},  // SampEndStatus's 6 is gone: the fourth entry
        {3, 0, -1, 2}, // TubeStatus's 4 is gone: the first; no fourth entry: none
        {3, 0, -1, 2}, // a lost selection stays lost
    };
    for (const auto& c : cases) {
        WriteListFile(rig.ProgramDir(), ListKind::Statuses, Statuses(c.statuses));
        f.LoadList(ListKind::Statuses);
        EXPECT_EQ(ui.TubeStatus->count(), c.statuses);
        EXPECT_EQ(ui.TubeStatus->currentIndex(), c.tube) << c.statuses;
        EXPECT_EQ(ui.SampEndStatus->currentIndex(), c.end) << c.statuses;
        EXPECT_EQ(ui.ClearSampStatus->currentIndex(), c.clear) << c.statuses;
    }
    // A status typed by hand that names no entry counts as no selection.
    ui.SampEndStatus->setEditText("Lost in transit");
    // The index is cleared first, so only the edit text can carry this selection into the reload.
    ui.ClearSampStatus->setCurrentIndex(-1);
    ui.ClearSampStatus->setEditText("In use"); // names the third entry exactly
    WriteListFile(rig.ProgramDir(), ListKind::Statuses, Statuses(6));
    f.LoadList(ListKind::Statuses);
    // The typed text names no entry, so the six-entry reload gives SampEndStatus the fourth-entry
    // fallback.
    EXPECT_EQ(ui.SampEndStatus->currentIndex(), 3);
    EXPECT_EQ(ui.ClearSampStatus->currentIndex(), 2);

    // The other lists are reloaded on their own: the method list kept its place.
    WriteListFile(rig.ProgramDir(), ListKind::Methods, {"0,N0,N", "1,N1,N", "2,N2,N", "3,N3,N"});
    f.LoadList(ListKind::Methods);
    // TDMethod's index 2, set earlier, survives a four-entry reload and now shows that list's
    // third name.
    EXPECT_EQ(ui.TDMethod->currentText(), "N2");
    WriteListFile(rig.ProgramDir(), ListKind::Methods, {"0,N0,N"});
    f.LoadList(ListKind::Methods);
    // A one-entry list cannot hold index 2, so the method list falls back to its first entry.
    EXPECT_EQ(ui.TDMethod->currentText(), "N0");
}

TEST(ListLoading, AFileThatCannotBeReadIsReportedAndSelectsNothing) {
    WindowRig rig;
    WriteListFile(rig.ProgramDir(), ListKind::Adsorbents, {"0,Tenax TA,N"});
    // A folder where the method list should be cannot be read as a file.
    ASSERT_TRUE(QDir(rig.ProgramDir()).mkdir("tagmethods.txt"));
    ModalDriver driver;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    // Exactly one box, with this text; the ASSERT stops the test before Boxes()[0] is read if no
    // box came.
    ASSERT_EQ(driver.Texts(), QStringList({"Unable to read method list file"}));
    // The box's title is the program's name.
    EXPECT_EQ(driver.Boxes()[0].title, "Quendrix");
    // The unreadable method list stays empty with no selection.
    EXPECT_EQ(ui.TDMethod->count(), 0);
    EXPECT_EQ(ui.TDMethod->currentIndex(), -1);
    // The lists after it still loaded.
    EXPECT_EQ(ui.Adsorbent->currentText(), "Tenax TA");
}

TEST(FieldLocks, OrdinaryModeKeepsTheRecollectedFieldsHidden) {
    WindowRig rig;
    WriteListFile(rig.ProgramDir(), ListKind::Statuses, Statuses(7));
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    // Whatever the status shows, by program or by the user.
    for (int status : {5, 0, 5, 6}) {
        // setCurrentIndex alone stands for a choice made by the program, and the emitted activated
        // signal for the user's. Index 5, the Re-collected status, is tried both ways.
        ui.TubeStatus->setCurrentIndex(status);
        emit ui.TubeStatus->activated(status);
        EXPECT_TRUE(ui.RecollLetter->isHidden()) << status;
        EXPECT_TRUE(ui.lbRecollected->isHidden()) << status;
        // The tube controls stay disabled outside admin mode.
        EXPECT_FALSE(ui.TubeLetter->isEnabled());
    }
}

TEST(FieldLocks, InAdminModeTheUsersStatusChoiceShowsOrHidesTheRecollectedFields) {
    WindowRig rig;
    WriteListFile(rig.ProgramDir(), ListKind::Statuses, Statuses(7));
    ModalDriver driver;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    test::Login(driver, f, "KESTO", "KESTO");
    ASSERT_TRUE(f.AdminMode());
    EXPECT_TRUE(ui.RecollLetter->isHidden()); // status 0

    // The user picks the sixth status: shown.
    ui.TubeStatus->setCurrentIndex(5);
    emit ui.TubeStatus->activated(5);
    EXPECT_FALSE(ui.RecollLetter->isHidden());
    EXPECT_FALSE(ui.RecollNumber->isHidden());
    EXPECT_FALSE(ui.lbRecollected->isHidden());
    // The letter is typed as a user would; the number is set directly.
    QTest::keyClicks(ui.RecollLetter, "B");
    ui.RecollNumber->setText("77");

    // A selection made by the program changes nothing about them.
    TagRecord r;
    r.TubeStatus = 1;
    // Only the TubeStatus bit is passed, so the selection changes without the activated signal.
    f.Session().SetFields(r, FieldBit(TagField::TubeStatus));
    EXPECT_FALSE(ui.RecollLetter->isHidden());
    EXPECT_EQ(ui.RecollNumber->text(), "77");

    // The user picks another status: hidden and emptied.
    ui.TubeStatus->setCurrentIndex(6);
    emit ui.TubeStatus->activated(6);
    EXPECT_TRUE(ui.RecollLetter->isHidden());
    EXPECT_TRUE(ui.lbRecollected->isHidden());
    // A hide caused by the user's choice also clears both texts.
    EXPECT_EQ(ui.RecollLetter->text(), "");
    EXPECT_EQ(ui.RecollNumber->text(), "");

    // Typing a status counts as the user's change too.
    ui.TubeStatus->lineEdit()->clear();
    // Typing the sixth status's full name counts as choosing it. One Backspace leaves a text that
    // names no entry, which hides the fields again.
    QTest::keyClicks(ui.TubeStatus->lineEdit(), "Re-collected");
    EXPECT_FALSE(ui.RecollLetter->isHidden());
    QTest::keyClick(ui.TubeStatus->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(ui.RecollLetter->isHidden());

    // A tag read with status 5 while they are hidden leaves them hidden but filled.
    r.TubeStatus = 5;
    r.RecollLetter = "C";
    r.RecollNumber = "12";
    // The status and both re-collection bits fill the hidden fields without showing them.
    f.Session().SetFields(r, FieldBit(TagField::TubeStatus) | FieldBit(TagField::RecollLetter) |
                                 FieldBit(TagField::RecollNumber));
    EXPECT_TRUE(ui.RecollLetter->isHidden());
    EXPECT_EQ(ui.RecollLetter->text(), "C");
    // Logging in again with that status selected shows them.
    test::Login(driver, f, "kesto", "kesto");
    EXPECT_FALSE(ui.RecollLetter->isHidden());
    EXPECT_EQ(ui.RecollNumber->text(), "12");
}

TEST(AdminLogin, OnlyTheRightEntriesUnlockAndSayEnteringAdminMode) {
    const struct {
        const char* user;
        const char* password;
        bool ok;
    } cases[] = {
        {"KESTO", "KESTO", true},   {"kesto", "KeStO", true},  {" KESTO", "KESTO", false},
        {"KESTO", "KESTO ", false}, {"KESTO", "wrong", false}, {"other", "KESTO", false},
    };
    // Each case gets its own rig and window, so no earlier login carries over.
    for (const auto& c : cases) {
        WindowRig rig;
        ModalDriver driver;
        TMainForm& f = rig.Show();
        const test::MainControls ui(f);
        // Name and password are compared ignoring letter case but not spaces. A leading space on
        // the name or a trailing one on the password fails.
        test::Login(driver, f, c.user, c.password);
        EXPECT_EQ(f.AdminMode(), c.ok) << c.user << "/" << c.password;
        // Success enables the tube controls, checked here through three of them.
        EXPECT_EQ(ui.TubeLetter->isEnabled(), c.ok);
        EXPECT_EQ(ui.ClearTube->isEnabled(), c.ok);
        EXPECT_EQ(ui.PressureRatio->isEnabled(), c.ok);
        // Every attempt shows the Enter Password dialog. Only a successful one adds a second box,
        // titled with the program's name.
        QStringList expected{"Enter Password"};
        if (c.ok)
            expected << "Quendrix";
        QStringList titles;
        for (const auto& b : driver.Boxes())
            titles << b.title;
        EXPECT_EQ(titles, expected) << c.user << "/" << c.password;
        if (c.ok) {
            // The success box says Entering admin mode, with no icon and only an OK button.
            EXPECT_EQ(driver.Boxes().back().text, "Entering admin mode");
            EXPECT_EQ(driver.Boxes().back().icon, QMessageBox::NoIcon);
            EXPECT_EQ(driver.Boxes().back().buttons, QStringList({"OK"}));
        }
    }
}

TEST(AdminLogin, OnceOnAWrongEntryOrAClosedDialogChangesNothing) {
    WindowRig rig;
    ModalDriver driver;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    // Closing the dialog with its close box: nothing happens.
    ui.AdminMode1->trigger();
    EXPECT_FALSE(f.AdminMode());
    // The dialog is the only box recorded, and admin mode stays off.
    EXPECT_EQ(driver.Boxes().size(), 1u);

    test::Login(driver, f, "KESTO", "KESTO");
    ASSERT_TRUE(f.AdminMode());
    // Logging in while already in admin mode shows the success box again.
    test::Login(driver, f, "KESTO", "KESTO");
    EXPECT_EQ(driver.Texts().count("Entering admin mode"), 2);
    // After the clear, the driver's record holds only the failed login's boxes.
    driver.Clear();
    test::Login(driver, f, "KESTO", "nope");
    // A wrong entry after a successful login leaves admin mode on and the tube controls enabled,
    // with no error box.
    EXPECT_TRUE(f.AdminMode());
    EXPECT_TRUE(ui.bnWriteTube->isEnabled());
    EXPECT_EQ(driver.Boxes().size(), 1u); // only the login dialog
}

} // namespace
} // namespace qx
