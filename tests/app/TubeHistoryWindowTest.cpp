// The View menu's "Tube History" window: it offers the tube just read, shows
// that tube's logged rows and their summary, exports them, and reads the logs
// off the GUI thread, never waiting for a read that stalls.
#include "AppTestSupport.h"
#include "Gate.h"
#include "quendrix/app/TRecordWindow.h"
#include "quendrix/app/TTubeHistory.h"
#include "quendrix/log/CsvLog.h"
#include "quendrix/session/CsvRowFrom.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>

namespace qx {
namespace {

using test::HistoryControls;
using test::RecordControls;
using test::WaitFor;
using test::WindowRig;
using namespace std::chrono_literals;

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
        form_->Session().LogOperation(form_->Time().Now(), read, operation);
    }

    // The TAG ID as a read shows it (only the program sets lbTagNo).
    void SetTagId(const QString& tagId) {
        TagRecord read;
        read.TagId = tagId.toStdString();
        form_->Session().SetFields(read, FieldBit(TagField::TagId));
    }

    TTubeHistory& OpenHistory() {
        test::MainControls(*form_).TubeHistory1->trigger();
        TTubeHistory* window = form_->Logs().TubeHistory();
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        return *window;
    }

    static bool RunScan(TTubeHistory& window) {
        HistoryControls(window).bnShow->click();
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
    EXPECT_EQ(ActionTexts(ui.File1),
              (QStringList{"&Preferences", "Admin Mode", "&Tag New Tubes...", "-", "E&xit"}));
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
                                        test::ToCivilDateTime(yesterday), form_->Time()),
                             CodePage(1252))
                    .Written());
    Log(true, "Read TAG", "T-7", "7", 0);
    Log(true, "Read TAG", "T-8", "8", 0); // another tube
    Log(true, "Read Tube Info", "T-7", "007", 1);

    TTubeHistory& window = OpenHistory();
    const HistoryControls windowUi(window);
    EXPECT_TRUE(windowUi.rbReadTube->isChecked());
    EXPECT_TRUE(WaitFor([&] { return windowUi.rbReadTube->hasFocus(); }));
    EXPECT_EQ(windowUi.rbReadTube->text(), "&Last read tube: B007, TAG ID T-7");
    ASSERT_TRUE(RunScan(window));

    ASSERT_EQ(windowUi.tbHistory->model()->rowCount(), 3);
    EXPECT_EQ(windowUi.tbHistory->model()->headerData(0, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(windowUi.tbHistory->model()->headerData(2, Qt::Horizontal).toString(), "Tube Status");
    EXPECT_EQ(windowUi.tbHistory->model()->index(0, 1).data().toString(), "Write Sample Start");
    EXPECT_EQ(windowUi.tbHistory->model()->index(0, 2).data().toString(), "Sampled");
    EXPECT_EQ(windowUi.tbHistory->model()->index(1, 2).data().toString(), "Clear");
    const QString summary = windowUi.lbSummary->text();
    EXPECT_TRUE(summary.endsWith(": 3 rows, 1 sample, 1 write, 2 status changes"))
        << summary.toStdString();
    EXPECT_EQ(windowUi.lbSummary->accessibleDescription(), summary);
    EXPECT_TRUE(windowUi.bnExport->isEnabled());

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
    EXPECT_EQ(windowUi.rbReadTube->text(), "&Last read tube: B8, TAG ID T-8");
}

// Before any row arrives every header shows whole ("Sample Start Time",
// never "ample Start Tim"), in the history and in the record windows.
TEST_F(TubeHistoryWindowTest, EveryHeaderShowsWholeBeforeAnyRow) {
    const test::MainControls ui(*form_);
    ui.TubeRegister1->trigger();
    ui.SampleRuns1->trigger();
    TTubeHistory& history = OpenHistory();
    const HistoryControls historyUi(history);
    ASSERT_EQ(historyUi.tbHistory->model()->rowCount(), 0);
    std::vector<QTableView*> tables = {historyUi.tbHistory};
    for (TRecordWindow* window : {form_->Logs().TubeRegister(), form_->Logs().SampleRuns()}) {
        ASSERT_NE(window, nullptr);
        tables.push_back(RecordControls(*window).tbRecords);
    }
    for (QTableView* table : tables) {
        SCOPED_TRACE(table->accessibleName().toStdString());
        QCoreApplication::processEvents();
        const QHeaderView& header = *table->horizontalHeader();
        const QFontMetrics metrics(header.font());
        for (int c = 0; c < header.count(); ++c) {
            const QString text = table->model()->headerData(c, Qt::Horizontal).toString();
            EXPECT_GE(header.sectionSize(c), metrics.horizontalAdvance(text)) << text.toStdString();
        }
    }
}

TEST_F(TubeHistoryWindowTest, TypedTubesCancelAndUnreadableFolders) {
    Log(true, "Read TAG", "T-7", "7", 0);
    Log(true, "Read TAG", "T-8", "8", 0);
    TTubeHistory& window = OpenHistory();
    const HistoryControls windowUi(window);

    // Typing picks the way of finding the tube.
    QTest::keyClicks(windowUi.edTubeLetter, "b");
    QTest::keyClicks(windowUi.edTubeNumber, "07");
    EXPECT_TRUE(windowUi.rbTube->isChecked());
    ASSERT_TRUE(RunScan(window));
    ASSERT_EQ(windowUi.tbHistory->model()->rowCount(), 1);
    EXPECT_EQ(window.Rows()[0].fields[CsvTagNumber], "T-7");

    QTest::keyClicks(windowUi.edTagId, "T-8");
    EXPECT_TRUE(windowUi.rbTagId->isChecked());
    ASSERT_TRUE(RunScan(window));
    ASSERT_EQ(windowUi.tbHistory->model()->rowCount(), 1);

    // Cancelled before its results arrive: none are shown, and the next
    // scan is unaffected by the one left behind.
    windowUi.bnShow->click();
    EXPECT_TRUE(window.Scanning());
    EXPECT_TRUE(windowUi.bnCancel->isEnabled());
    windowUi.bnCancel->click();
    EXPECT_FALSE(window.Scanning());
    QTest::qWait(50);
    EXPECT_EQ(windowUi.tbHistory->model()->rowCount(), 0);
    EXPECT_TRUE(windowUi.lbSummary->text().startsWith("Cancelled"))
        << windowUi.lbSummary->text().toStdString();
    ASSERT_TRUE(RunScan(window));
    EXPECT_EQ(windowUi.tbHistory->model()->rowCount(), 1);

    windowUi.edTagId->clear();
    ASSERT_TRUE(RunScan(window));
    EXPECT_EQ(windowUi.lbSummary->text(), "Type a TAG ID, or a tube letter and number.");

    rig_.preferences->SetLogPath((logs_ + "/missing").toStdString());
    QTest::keyClicks(windowUi.edTagId, "T-8");
    ASSERT_TRUE(RunScan(window));
    EXPECT_TRUE(windowUi.lbSummary->text().contains("could not be read"))
        << windowUi.lbSummary->text().toStdString();
    EXPECT_FALSE(windowUi.bnExport->isEnabled());

    // Closing stops a scan under way.
    rig_.preferences->SetLogPath(logs_.toStdString());
    windowUi.bnShow->click();
    windowUi.bnClose->click();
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
    const HistoryControls windowUi(window);
    QTest::keyClicks(windowUi.edTagId, "T-9");
    ASSERT_TRUE(RunScan(window));
    ASSERT_EQ(window.Rows().size(), 1u);
    EXPECT_EQ(window.Rows()[0].fields[CsvAdsorbentPacking], "Tenax TA, Carbograph 1TD");
    EXPECT_EQ(window.Rows()[0].fields[CsvTubeType], "ZQ");
    EXPECT_FALSE(windowUi.lbSummary->text().contains("skipped"))
        << windowUi.lbSummary->text().toStdString();
}

TEST_F(TubeHistoryWindowTest, EveryControlHasANameAndTheKeyboardReachesIt) {
    TTubeHistory& window = OpenHistory();
    const HistoryControls windowUi(window);
    // Nothing read yet: a TAG ID can be typed straight away.
    EXPECT_TRUE(WaitFor([&] { return windowUi.edTagId->hasFocus(); }));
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
    EXPECT_EQ(windowUi.lbSummary->accessibleName(), "Summary");
    EXPECT_TRUE(windowUi.bnShow->isDefault()); // Enter shows the history
    EXPECT_FALSE(windowUi.rbReadTube->isEnabled()) << "nothing read yet";
    EXPECT_EQ(windowUi.rbReadTube->accessibleName(), "Last read tube: none read yet");

    // A tag without a tube description is named by its TAG ID alone.
    window.SetReadTube({"20261213-0001", "", "0"});
    EXPECT_EQ(windowUi.rbReadTube->text(), "&Last read tube: TAG ID 20261213-0001");
    EXPECT_TRUE(windowUi.rbReadTube->isEnabled());
    EXPECT_TRUE(windowUi.rbReadTube->isChecked());
}

// Reads log files whole, except that a read of a file whose name ends in
// `held` waits at `gate` first, as a read on a stalled share does.
FileStreamer HeldReader(std::shared_ptr<test::Gate> gate, std::string held) {
    return [gate, held](const std::string& path, const BlockSink& sink) {
        if (path.ends_with(held))
            gate->Pass();
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return StreamOutcome::NotOpened;
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        return sink(bytes) ? StreamOutcome::Done : StreamOutcome::Stopped;
    };
}

// The ways of leaving a scan, and whether the window stays open.
struct LeaveScan {
    const char* name;
    std::function<void(TTubeHistory&)> act;
    bool staysVisible;
};

TEST_F(TubeHistoryWindowTest, AReadThatStallsNeverHoldsTheWindow) {
    // Two days of one tube: the first day's file reads at once, the second's
    // read stalls until the test lets it go.
    ASSERT_TRUE(QDir().mkpath(logs_));
    for (const char* day : {"20260309", "20260310"}) {
        QFile out(logs_ + "/Lab_Read_" + day + ".csv");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("3/9/2026 9:00:00 AM,Read TAG,T-9,B,9,ZQ,Tenax TA,1/1/2000,3,Method 1, .   ,"
                  "Clear,\"\",\"\",,Pumped,3/9/2026,100,3/9/2026,100\r\n");
    }
    const LeaveScan ways[] = {
        {"Cancel", [](TTubeHistory& w) { HistoryControls(w).bnCancel->click(); }, true},
        {"Close", [](TTubeHistory& w) { HistoryControls(w).bnClose->click(); }, false},
        {"Escape", [](TTubeHistory& w) { QTest::keyClick(&w, Qt::Key_Escape); }, false},
        {"Hide", [](TTubeHistory& w) { w.hide(); }, false},
    };
    for (const LeaveScan& way : ways) {
        SCOPED_TRACE(way.name);
        TTubeHistory& window = OpenHistory();
        const HistoryControls windowUi(window);
        auto gate = std::make_shared<test::Gate>(10s);
        window.UseFileReader(HeldReader(gate, "20260310.csv"));
        windowUi.edTagId->setText("T-9");
        windowUi.rbTagId->setChecked(true);
        windowUi.bnShow->click();
        ASSERT_TRUE(gate->WaitUntilHeld(1));
        // The first day's row is shown while the second day's read is held.
        ASSERT_TRUE(WaitFor([&] { return windowUi.tbHistory->model()->rowCount() == 1; }));

        way.act(window);
        EXPECT_EQ(gate->Held(), 1) << "returned while the read was still held";
        EXPECT_FALSE(gate->OpenedByDeadline());
        EXPECT_FALSE(window.Scanning());
        EXPECT_EQ(window.isVisible(), way.staysVisible);
        const QString summary = windowUi.lbSummary->text();

        // The read lets go later: what the abandoned scan found is not shown.
        gate->Open();
        ASSERT_TRUE(gate->WaitUntilPassed(1));
        QTest::qWait(100);
        EXPECT_EQ(windowUi.tbHistory->model()->rowCount(), 1);
        EXPECT_EQ(windowUi.lbSummary->text(), summary);
        EXPECT_FALSE(window.Scanning());
    }
}

TEST_F(TubeHistoryWindowTest, AStalledScanGivesWayToTheNextAndToTheWindowsEnd) {
    ASSERT_TRUE(QDir().mkpath(logs_));
    QFile out(logs_ + "/Lab_Read_20260310.csv");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("3/10/2026 9:00:00 AM,Read TAG,T-9,B,9,ZQ,Tenax TA,1/1/2000,3,Method 1, .   ,"
              "Clear,\"\",\"\",,Pumped,3/9/2026,100,3/9/2026,100\r\n");
    out.close();

    // Show History again while a read is held: the new scan starts at once;
    // both reads let go together, and the row is shown once, by the new scan.
    TTubeHistory& window = OpenHistory();
    const HistoryControls windowUi(window);
    auto gate = std::make_shared<test::Gate>(10s);
    window.UseFileReader(HeldReader(gate, "20260310.csv"));
    QTest::keyClicks(windowUi.edTagId, "T-9");
    windowUi.bnShow->click();
    ASSERT_TRUE(gate->WaitUntilHeld(1));
    windowUi.bnShow->click();
    ASSERT_TRUE(gate->WaitUntilHeld(2));
    EXPECT_FALSE(gate->OpenedByDeadline());
    EXPECT_TRUE(window.Scanning());
    gate->Open();
    ASSERT_TRUE(WaitFor([&] { return !window.Scanning(); }, 10000));
    ASSERT_TRUE(gate->WaitUntilPassed(2));
    QTest::qWait(100);
    EXPECT_EQ(windowUi.tbHistory->model()->rowCount(), 1);
    EXPECT_EQ(window.Rows().size(), 1u);

    // Minimising is not closing: the scan goes on and its rows are shown.
    auto minimised = std::make_shared<test::Gate>(10s);
    window.UseFileReader(HeldReader(minimised, "20260310.csv"));
    windowUi.bnShow->click();
    ASSERT_TRUE(minimised->WaitUntilHeld(1));
    window.showMinimized();
    EXPECT_TRUE(WaitFor([&] { return window.isMinimized(); }));
    EXPECT_TRUE(window.Scanning());
    window.showNormal();
    minimised->Open();
    ASSERT_TRUE(WaitFor([&] { return !window.Scanning(); }, 10000));
    EXPECT_EQ(windowUi.tbHistory->model()->rowCount(), 1);

    // A window of its own, destroyed while its scan is held: that returns at
    // once, and the scan that lets go later finds no window and does no harm.
    auto destroyed = std::make_shared<test::Gate>(10s);
    auto* own = new TTubeHistory(*rig_.preferences, rig_.ProgramDir().toStdString());
    const HistoryControls ownUi(*own);
    own->UseFileReader(HeldReader(destroyed, "20260310.csv"));
    ownUi.edTagId->setText("T-9");
    ownUi.rbTagId->setChecked(true);
    own->show();
    ownUi.bnShow->click();
    ASSERT_TRUE(destroyed->WaitUntilHeld(1));
    delete own;
    EXPECT_EQ(destroyed->Held(), 1);
    EXPECT_FALSE(destroyed->OpenedByDeadline());
    destroyed->Open();
    ASSERT_TRUE(destroyed->WaitUntilPassed(1));
    QTest::qWait(100);
}

// A Polish lab: its log folder's name and its tube letters in Central
// European (1250). The window reads the very folder the CSV log writes to, and
// a typed "\u0142" finds the rows of tube "\u0141" (bytes B3 and A3).
TEST(TubeHistoryWindow, ReadsTheLogsInTheSystemsCodePage) {
    WindowRig rig(1250);
    test::WriteDesignLists(rig.ProgramDir());
    TMainForm& form = rig.Show();
    const test::MainControls ui(form);
    rig.preferences->SetLogPath(rig.ProgramDir().toStdString() + "/U\xBFytkownicy");
    rig.preferences->SetBasename("Lab");
    TagRecord read;
    read.TagId = "T-1";
    form.Session().SetFields(read, FieldBit(TagField::TagId));
    ui.TubeLetter->setText(QString::fromUtf8("\u0141"));
    ui.TubeNumber->setText("5");
    form.Session().LogOperation(form.Time().Now(), true, "Read TAG");
    ASSERT_TRUE(QDir(rig.ProgramDir() + QString::fromUtf8("/U\u017Cytkownicy")).exists());

    ui.TubeHistory1->trigger();
    TTubeHistory* window = form.Logs().TubeHistory();
    ASSERT_NE(window, nullptr);
    const HistoryControls windowUi(*window);
    test::TypeText(windowUi.edTubeLetter, QString::fromUtf8("\u0142"));
    test::TypeText(windowUi.edTubeNumber, "5");
    EXPECT_EQ(windowUi.edTubeLetter->text(), QString::fromUtf8("\u0142"));
    EXPECT_TRUE(windowUi.rbTube->isChecked());
    windowUi.bnShow->click();
    ASSERT_TRUE(WaitFor([&] { return !window->Scanning(); }, 10000));
    ASSERT_EQ(windowUi.tbHistory->model()->rowCount(), 1)
        << windowUi.lbSummary->text().toStdString();
    EXPECT_EQ(window->Rows()[0].fields[CsvTubeLetter], "\xA3");
}

} // namespace
} // namespace qx
