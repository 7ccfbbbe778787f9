// The View menu's "Tube History" window: it offers the tube just read, shows
// that tube's logged rows and their summary, exports them, and reads the logs
// off the GUI thread.
#include "AppTestSupport.h"
#include "quendrix/app/TTubeHistory.h"
#include "quendrix/log/CsvLog.h"
#include "quendrix/session/CsvRowFrom.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace qx {
namespace {

using test::WaitFor;
using test::WindowRig;

QStringList ActionTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a CR LF file after its header.
QList<QByteArray> Rows(const QString& path) {
    QList<QByteArray> lines = FileBytes(path).split('\n');
    lines.removeFirst();
    lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1);
    return lines;
}

class TubeHistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteDesignLists(rig_.ProgramDir());
        form_ = &rig_.Show();
        logs_ = rig_.ProgramDir() + "/logs";
        rig_.preferences->SetLogPath(logs_.toStdString());
        rig_.preferences->SetBasename("Lab");
    }

    // Logs an operation with the form showing this tube.
    void Log(bool read, const char* operation, const QString& tagId, const QString& number,
             int status) {
        const test::MainControls ui(*form_);
        SetTagId(tagId);
        ui.TubeLetter->setText("B");
        ui.TubeNumber->setText(number);
        ui.TubeStatus->setCurrentIndex(status);
        form_->Session().LogOperation(read, operation);
    }

    // The TAG ID as a read shows it (only the program sets lbTagNo).
    void SetTagId(const QString& tagId) {
        TagRecord read;
        read.TagId = tagId.toStdString();
        form_->Session().SetFields(read, FieldBit(TagField::TagId));
    }

    TTubeHistory& OpenHistory() {
        test::MainControls(*form_).TubeHistory1->trigger();
        TTubeHistory* window = form_->TubeHistoryWindow();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        return *window;
    }

    static bool RunScan(TTubeHistory& window) {
        window.bnShow->click();
        return WaitFor([&] { return !window.Scanning(); }, 10000);
    }

    WindowRig rig_;
    TMainForm* form_ = nullptr;
    QString logs_;
};

TEST_F(TubeHistoryWindowTest, ViewMenuOpensTheHistoryOfTheTubeJustRead) {
    // The File menu stays as it was; View comes after it.
    const test::MainControls ui(*form_);
    const QList<QAction*> menus = ui.MainMenu1->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&View");
    EXPECT_EQ(ActionTexts(ui.File1), (QStringList{"&Preferences", "Admin Mode", "-", "E&xit"}));
    EXPECT_EQ(ActionTexts(ui.View1),
              (QStringList{"Tube &History...", "Tube &Register...", "&Sample Runs..."}));

    // Yesterday's write, then today's reads (rows of one second in two
    // files could come either way round).
    const QDate today = QDate::currentDate();
    SetTagId("T-7");
    ui.TubeStatus->setCurrentIndex(1);
    const QDateTime yesterday(today.addDays(-1), QTime(10, 0, 0));
    ASSERT_TRUE(AppendCsvRow(logs_.toStdString(), "Lab", CsvLogKind::Write, yesterday,
                             CsvRowFrom(form_->Session().State(), "Write Sample Start",
                                        test::ToTagDateTime(yesterday), form_->Time()),
                             CodePage(1252))
                    .Written());
    Log(true, "Read TAG", "T-7", "7", 0);
    Log(true, "Read TAG", "T-8", "8", 0); // another tube
    Log(true, "Read Tube Info", "T-7", "007", 1);

    TTubeHistory& window = OpenHistory();
    EXPECT_TRUE(window.rbReadTube->isChecked());
    EXPECT_TRUE(WaitFor([&] { return window.rbReadTube->hasFocus(); }));
    EXPECT_EQ(window.rbReadTube->text(), "&Last read tube: B007, TAG ID T-7");
    ASSERT_TRUE(RunScan(window));

    ASSERT_EQ(window.tbHistory->rowCount(), 3);
    EXPECT_EQ(window.tbHistory->horizontalHeaderItem(0)->text(), "Time");
    EXPECT_EQ(window.tbHistory->horizontalHeaderItem(2)->text(), "Tube Status");
    EXPECT_EQ(window.tbHistory->item(0, 1)->text(), "Write Sample Start");
    EXPECT_EQ(window.tbHistory->item(0, 2)->text(), "Sampled");
    EXPECT_EQ(window.tbHistory->item(1, 2)->text(), "Clear");
    const QString summary = window.lbSummary->text();
    EXPECT_TRUE(summary.endsWith(": 3 rows, 1 sample, 1 write, 2 status changes"))
        << summary.toStdString();
    EXPECT_EQ(window.lbSummary->accessibleDescription(), summary);
    EXPECT_TRUE(window.bnExport->isEnabled());

    // The export holds exactly the rows as the log files hold them.
    const QList<QByteArray> reads =
        Rows(logs_ + "/Lab_Read_" + today.toString("yyyyMMdd") + ".csv");
    const QList<QByteArray> writes =
        Rows(logs_ + "/Lab_Write_" + yesterday.date().toString("yyyyMMdd") + ".csv");
    ASSERT_EQ(reads.size(), 3);
    ASSERT_EQ(writes.size(), 1);
    const QString exported = rig_.ProgramDir() + "/export.csv";
    QString error;
    ASSERT_TRUE(window.ExportTo(exported, &error)) << error.toStdString();
    EXPECT_EQ(FileBytes(exported), QByteArray(kCsvHeader.data(), kCsvHeader.size()) + "\r\n" +
                                       writes[0] + "\r\n" + reads[0] + "\r\n" + reads[2] + "\r\n");
    EXPECT_FALSE(window.ExportTo(rig_.ProgramDir() + "/no/such/folder/x.csv", &error));

    // A later read is offered at once in the open window.
    Log(true, "Read TAG", "T-8", "8", 0);
    EXPECT_EQ(window.rbReadTube->text(), "&Last read tube: B8, TAG ID T-8");
}

TEST_F(TubeHistoryWindowTest, TypedTubesCancelAndUnreadableFolders) {
    Log(true, "Read TAG", "T-7", "7", 0);
    Log(true, "Read TAG", "T-8", "8", 0);
    TTubeHistory& window = OpenHistory();

    // Typing picks the way of finding the tube.
    QTest::keyClicks(window.edTubeLetter, "b");
    QTest::keyClicks(window.edTubeNumber, "07");
    EXPECT_TRUE(window.rbTube->isChecked());
    ASSERT_TRUE(RunScan(window));
    ASSERT_EQ(window.tbHistory->rowCount(), 1);
    EXPECT_EQ(window.Rows()[0].fields[CsvTagNumber], "T-7");

    QTest::keyClicks(window.edTagId, "T-8");
    EXPECT_TRUE(window.rbTagId->isChecked());
    ASSERT_TRUE(RunScan(window));
    ASSERT_EQ(window.tbHistory->rowCount(), 1);

    // Cancelled before its results arrive: none are shown, and the next
    // scan is unaffected by the one left behind.
    window.bnShow->click();
    EXPECT_TRUE(window.Scanning());
    EXPECT_TRUE(window.bnCancel->isEnabled());
    window.bnCancel->click();
    EXPECT_FALSE(window.Scanning());
    QTest::qWait(50);
    EXPECT_EQ(window.tbHistory->rowCount(), 0);
    EXPECT_TRUE(window.lbSummary->text().startsWith("Cancelled"))
        << window.lbSummary->text().toStdString();
    ASSERT_TRUE(RunScan(window));
    EXPECT_EQ(window.tbHistory->rowCount(), 1);

    window.edTagId->clear();
    ASSERT_TRUE(RunScan(window));
    EXPECT_EQ(window.lbSummary->text(), "Type a TAG ID, or a tube letter and number.");

    rig_.preferences->SetLogPath((logs_ + "/missing").toStdString());
    QTest::keyClicks(window.edTagId, "T-8");
    ASSERT_TRUE(RunScan(window));
    EXPECT_TRUE(window.lbSummary->text().contains("could not be read"))
        << window.lbSummary->text().toStdString();
    EXPECT_FALSE(window.bnExport->isEnabled());

    // Closing stops a scan under way.
    rig_.preferences->SetLogPath(logs_.toStdString());
    window.bnShow->click();
    window.bnClose->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Scanning());
}

TEST_F(TubeHistoryWindowTest, TheProgramsListsPlaceACommaInAnEarlierRowsListName) {
    // Written by the earlier version: list names unquoted. The comma is the
    // adsorbent's, since the tube type list knows "ZQ" and not "ZQ,Tenax TA".
    const QString file = logs_ + "/Lab_Read_20260309.csv";
    ASSERT_TRUE(QDir().mkpath(logs_));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("3/9/2026 9:00:00 AM,Read TAG,T-9,B,9,ZQ,Tenax TA, Carbograph 1TD,1/1/2000,3,"
              "Method 1, .   ,Clear,\"\",\"\",,Pumped,3/9/2026,100,3/9/2026,100\r\n");
    out.close();

    TTubeHistory& window = OpenHistory();
    QTest::keyClicks(window.edTagId, "T-9");
    ASSERT_TRUE(RunScan(window));
    ASSERT_EQ(window.Rows().size(), 1u);
    EXPECT_EQ(window.Rows()[0].fields[CsvAdsorbentPacking], "Tenax TA, Carbograph 1TD");
    EXPECT_EQ(window.Rows()[0].fields[CsvTubeType], "ZQ");
    EXPECT_FALSE(window.lbSummary->text().contains("skipped"))
        << window.lbSummary->text().toStdString();
}

TEST_F(TubeHistoryWindowTest, EveryControlHasANameAndTheKeyboardReachesIt) {
    TTubeHistory& window = OpenHistory();
    // Nothing read yet: a TAG ID can be typed straight away.
    EXPECT_TRUE(WaitFor([&] { return window.edTagId->hasFocus(); }));
    int reachable = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->window() != &window)
            continue;
        ++reachable;
        const auto* button = qobject_cast<QAbstractButton*>(w);
        const bool named = !w->accessibleName().isEmpty() ||
                           (button && !button->text().remove('&').trimmed().isEmpty());
        EXPECT_TRUE(named) << w->objectName().toStdString();
    }
    EXPECT_GE(reachable, 11);
    EXPECT_EQ(window.lbSummary->accessibleName(), "Summary");
    EXPECT_TRUE(window.bnShow->isDefault()); // Enter shows the history
    EXPECT_FALSE(window.rbReadTube->isEnabled()) << "nothing read yet";
    EXPECT_EQ(window.rbReadTube->accessibleName(), "Last read tube: none read yet");

    // A tag without a tube description is named by its TAG ID alone.
    window.SetReadTube({"20261213-0001", "", "0"});
    EXPECT_EQ(window.rbReadTube->text(), "&Last read tube: TAG ID 20261213-0001");
    EXPECT_TRUE(window.rbReadTube->isEnabled());
    EXPECT_TRUE(window.rbReadTube->isChecked());
}

} // namespace
} // namespace qx
