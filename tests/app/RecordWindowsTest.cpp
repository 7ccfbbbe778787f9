// The View menu's "Tube Register" and "Sample Runs" windows over hand-made
// logs of a few tubes (two PCs' date orders, both quoting forms, a cut row, a
// sample with no end): the rows shown, the filters, sorting from the
// keyboard, the export's bytes, a row opening its tube's history, a window
// that never waits for a scan that is held, and the width that shows every
// column.
#include "AppTestSupport.h"
#include "Gate.h"
#include "ScopedLocale.h"
#include "quendrix/app/TRecordWindow.h"
#include "quendrix/app/TTubeHistory.h"
#include "quendrix/records/SampleRuns.h"
#include "quendrix/records/TubeRegister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace qx {
namespace {

using test::HistoryControls;
using test::RecordControls;
using test::WaitFor;
using Texts = std::vector<std::string>;

const QString kRecords = QStringLiteral(QX_RECORDS_DATA);
// The lab's own PC: day-first dates, a 24-hour clock.
const RegionalFormats kDayFirst{"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}};
const CivilDateTime kNow{2026, 3, 20, 10, 0, 0};

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the rows the table shows, in the order shown.
std::vector<Texts> TableTexts(const QTableView& table) {
    std::vector<Texts> rows;
    const QAbstractItemModel& model = *table.model();
    for (int r = 0; r < model.rowCount(); ++r) {
        Texts row;
        for (int c = 0; c < model.columnCount(); ++c)
            row.push_back(model.index(r, c).data().toString().toStdString());
        rows.push_back(row);
    }
    return rows;
}

// One column of the rows shown, joined by blanks.
std::string Column(const QTableView& table, int column) {
    std::string out;
    for (const Texts& row : TableTexts(table))
        out += (out.empty() ? "" : " ") + row[static_cast<std::size_t>(column)];
    return out;
}

int RowOf(const QTableView& table, const QString& tagId) {
    for (int r = 0; r < table.model()->rowCount(); ++r)
        if (table.model()->index(r, 0).data().toString() == tagId)
            return r;
    return -1;
}

class RecordWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteDesignLists(rig_.ProgramDir());
        form_ = &rig_.Show();
        rig_.preferences->SetLogPath(kRecords.toStdString());
        rig_.preferences->SetBasename("Lab");
    }

    // A window of its own, with the lab's day-first formats and a fixed now,
    // opened and read.
    std::unique_ptr<TRecordWindow> Open(std::unique_ptr<RecordSource> source) {
        auto window = std::make_unique<TRecordWindow>(std::move(source), *rig_.preferences,
                                                      rig_.ProgramDir().toStdString(), kDayFirst);
        window->SetClock([] { return kNow; });
        window->show();
        EXPECT_TRUE(WaitFor([&] { return !window->Scanning(); }, 10000));
        return window;
    }

    // Holds the window's scan as the fourth file (10 March's) is begun: 3
    // and 9 March have been read by then, with T-1, T-2 and T-5.
    static std::shared_ptr<test::Gate> HoldAtTheFourthFile(TRecordWindow& window) {
        auto gate = std::make_shared<test::Gate>(std::chrono::seconds(10));
        window.SetScanProbe([gate](int filesDone) {
            if (filesDone == 3)
                gate->Pass();
        });
        return gate;
    }

    static bool Rescan(TRecordWindow& window) {
        RecordControls(window).bnScan->click();
        return WaitFor([&] { return !window.Scanning(); }, 10000);
    }

    test::WindowRig rig_;
    TMainForm* form_ = nullptr;
};

TEST_F(RecordWindowsTest, TheRegisterShowsEveryTubeAndFiltersWhatItHolds) {
    auto window = Open(MakeRegisterSource(CodePage(CodePage::kWestern)));
    const RecordControls windowUi(*window);
    const std::vector<Texts> expected = {
        {"T-1", "A", "42", "ZQ", "Tenax TA", "2025-01-01", "4", "Method 1", "Sampled",
         "2026-03-09 08:00:00", "2026-03-12 12:00:00", "Write Sample End", "2", "S-4", "", "", "",
         ""},
        {"T-2", "B", "7", "ZQ", "Carbograph", "2025-02-01", "13", "Method 2", "Clean",
         "2026-03-09 09:30:00", "2026-03-11 11:00:00", "Write Tube Info", "1", "S-2", "", "", "",
         ""},
        {"T-3", "C", "1", "ZQ", "Tenax TA", "2025-01-01", "25", "Method 1", "Sampling",
         "2026-03-11 10:00:00", "2026-03-11 10:00:00", "Write Sample Start", "1", "S-3", "S-3",
         "2026-03-11 10:00:00", "9", ""},
        {"T-4", "D", "9", "ZQ", "Tenax TA", "2025-01-01", "1", "Method 1", "Sampled",
         "2026-03-12 13:00:00", "2026-03-12 13:00:00", "Write Sample End", "0", "S-5", "", "", "",
         ""},
        {"T-5", "E", "5", "ZQ", "Tenax TA", "2025-01-01", "2", "Method 1", "Sampled",
         "2026-03-03 12:00:00", "2026-03-03 12:00:00", "Write Sample End", "0", "S-6", "", "", "",
         ""},
    };
    EXPECT_EQ(TableTexts(*windowUi.tbRecords), expected);
    const QString all = "5 tubes, 1 with an open sample; 1 row had no TAG ID; 1 row was skipped";
    EXPECT_EQ(windowUi.lbSummary->text(), all);
    EXPECT_EQ(windowUi.lbSummary->accessibleDescription(), all);
    EXPECT_EQ(windowUi.lbSummary->accessibleName(), "Summary");

    auto* openOlder = window->findChild<QCheckBox*>("cbOpenOlder");
    auto* openDays = window->findChild<QSpinBox*>("seOpenOlder");
    auto* cycles = window->findChild<QCheckBox*>("cbCyclesAtLeast");
    auto* cycleCount = window->findChild<QSpinBox*>("seCyclesAtLeast");
    auto* notSeen = window->findChild<QCheckBox*>("cbNotSeenFor");
    auto* notSeenDays = window->findChild<QSpinBox*>("seNotSeenFor");
    auto* status = window->findChild<QComboBox*>("cbStatus");
    auto* search = window->findChild<QLineEdit*>("edSearch");
    ASSERT_TRUE(openOlder && openDays && cycles && cycleCount && notSeen && notSeenDays && status &&
                search);
    // Screen readers hear the captions without their mnemonics' marks.
    EXPECT_EQ(windowUi.cbSortBy->accessibleName(), "Sort by");
    EXPECT_EQ(windowUi.chDescending->accessibleName(), "Descending");
    EXPECT_EQ(status->accessibleName(), "Status");
    EXPECT_EQ(openDays->accessibleName(), "Open sample older than, days");
    // The lab's list of statuses is offered, after a blank for any.
    EXPECT_EQ(status->itemText(0), "");
    EXPECT_GT(status->count(), 1);

    // Each filter as a user sets it, then cleared again.
    struct Case {
        const char* name;
        std::function<void()> set, clear;
        const char* tags;
    };
    const Case cases[] = {
        {"open older than 8 days", [&] { openDays->setValue(8), openOlder->setChecked(true); },
         [&] { openOlder->setChecked(false); }, "T-3"},
        // Exactly 9 days old is not older than 9 days.
        {"open older than 9 days", [&] { openDays->setValue(9), openOlder->setChecked(true); },
         [&] { openOlder->setChecked(false); }, ""},
        {"cycles at least 13", [&] { cycleCount->setValue(13), cycles->setChecked(true); },
         [&] { cycles->setChecked(false); }, "T-2 T-3"},
        {"status", [&] { status->setCurrentText("sampled"); }, [&] { status->setCurrentIndex(0); },
         "T-1 T-4 T-5"},
        {"not seen for 9 days", [&] { notSeenDays->setValue(9), notSeen->setChecked(true); },
         [&] { notSeen->setChecked(false); }, "T-2 T-3 T-5"},
        {"letter and number", [&] { QTest::keyClicks(search, "A 42"); }, [&] { search->clear(); },
         "T-1"},
        {"sample reference", [&] { QTest::keyClicks(search, "s-2"); }, [&] { search->clear(); },
         "T-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(Column(*windowUi.tbRecords, 0), c.tags);
        const auto shown = static_cast<int>(window->ShownRows().size());
        EXPECT_EQ(windowUi.lbSummary->text(), all + QStringLiteral("; %1 shown").arg(shown));
        EXPECT_EQ(windowUi.bnExport->isEnabled(), shown > 0);
        c.clear();
        EXPECT_EQ(Column(*windowUi.tbRecords, 0), "T-1 T-2 T-3 T-4 T-5");
    }
    EXPECT_EQ(windowUi.lbSummary->text(), all);

    // The export holds the rows shown, quoted and ended as the log's rows.
    QTest::keyClicks(search, "c1");
    const QString exported = rig_.ProgramDir() + "/register.csv";
    QString error;
    ASSERT_TRUE(window->ExportTo(exported, &error)) << error.toStdString();
    EXPECT_EQ(
        FileBytes(exported),
        "TAG ID,Tube Letter,Tube Number,Tube Type,Adsorbent Packing,Packing Date,Thermal "
        "Cycles,TD Method,Tube Status,First Seen,Last Seen,Last Operation,Samples,Last "
        "Sample Ref,Open Sample Ref,Open Since,Open Days,Note\r\n"
        "T-3,C,1,ZQ,Tenax TA,2025-01-01,25,Method 1,Sampling,2026-03-11 10:00:00,"
        "2026-03-11 10:00:00,Write Sample Start,1,\"S-3\",\"S-3\",2026-03-11 10:00:00,9,\r\n");
    EXPECT_FALSE(window->ExportTo(rig_.ProgramDir() + "/no/such/folder/x.csv", &error));
}

// A character the code page cannot hold, given to the register's search box
// or status list by typing, by the program or through the accessibility
// interface (which passes by the box's guard): typing refuses it, a text
// set otherwise matches no tube and the summary says why; no error box, and
// the program goes on. Each case runs in a child process, so that a program
// that ends on it fails the case instead of ending the test run.
TEST_F(RecordWindowsTest, AnUnstorableSearchTextMatchesNoTubeAndTheProgramGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int codePage;
        const char* character; // UTF-8
    };
    const Case cases[] = {{1252, "\u1EA5"}, {1252, "\u03B4"}, {1253, "\u0416"}, {1251, "\u03B4"}};
    for (const Case& c : cases) {
        const QString character = QString::fromUtf8(c.character);
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.character);
        const auto scenario = [&] {
            std::string fault;
            const auto check = [&](bool holds, const std::string& what) {
                if (!holds && fault.empty())
                    fault = what;
            };
            test::ModalDriver boxes;
            auto window = Open(MakeRegisterSource(CodePage(c.codePage)));
            const RecordControls windowUi(*window);
            auto* search = window->findChild<QLineEdit*>("edSearch");
            auto* status = window->findChild<QComboBox*>("cbStatus");
            check(search && status, "no search box or status list");
            const QString all = windowUi.lbSummary->text();
            const QString refused = QStringLiteral("The search holds \"%1\", which the CSV log "
                                                   "cannot store")
                                        .arg(character);
            // Typed: refused, as every text box refuses it.
            search->setFocus();
            test::TypeText(search, character);
            check(search->text().isEmpty(), "typing let the character in");
            check(window->ShownRows().size() == 5, "typing a refused key filtered the rows");
            // Set from outside the keyboard, as the event loop delivers it.
            for (QWidget* box : std::initializer_list<QWidget*>{search, status}) {
                QTimer::singleShot(0, window.get(), [&] {
                    if (box == search)
                        search->setText(QStringLiteral("T") + character);
                    else
                        status->setEditText(character);
                });
                QTest::qWait(50);
                check(window->ShownRows().empty(), "a tube matched an unstorable text");
                check(windowUi.lbSummary->text().contains(
                          box == search ? refused : QStringLiteral("The status holds")),
                      "the summary does not say why: " + windowUi.lbSummary->text().toStdString());
                search->clear();
                status->setCurrentIndex(0);
                check(window->ShownRows().size() == 5, "clearing the box did not show the tubes");
                check(windowUi.lbSummary->text() == all, "the summary did not come back");
            }
            check(boxes.Boxes().empty(), "an error box: " + boxes.Texts().join('|').toStdString());
            std::fprintf(stderr, "%s\n", fault.c_str());
            std::fflush(stderr);
            std::_Exit(fault.empty() ? 0 : 1);
        };
        EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
    }
}

TEST_F(RecordWindowsTest, TheTableSortsFromTheKeyboardAndByItsHeadersAlike) {
    auto window = Open(MakeRegisterSource(CodePage(CodePage::kWestern)));
    const RecordControls windowUi(*window);
    QTableView& table = *windowUi.tbRecords;
    QHeaderView& header = *table.horizontalHeader();
    const int cyclesColumn = static_cast<int>(RegisterColumn::ThermalCycles);

    // Sort by, then Descending, then on to the table: all by keys.
    window->activateWindow();
    windowUi.cbSortBy->setFocus();
    ASSERT_TRUE(WaitFor([&] { return windowUi.cbSortBy->hasFocus(); }));
    QTest::keyClicks(windowUi.cbSortBy, "Thermal");
    EXPECT_EQ(windowUi.cbSortBy->currentIndex(), cyclesColumn);
    // Numbers sort by value: 4 before 13 and 25.
    EXPECT_EQ(Column(table, cyclesColumn), "1 2 4 13 25");
    QTest::keyClick(windowUi.cbSortBy, Qt::Key_Tab);
    ASSERT_TRUE(windowUi.chDescending->hasFocus());
    QTest::keyClick(windowUi.chDescending, Qt::Key_Space);
    EXPECT_EQ(Column(table, cyclesColumn), "25 13 4 2 1");
    EXPECT_EQ(header.sortIndicatorSection(), cyclesColumn);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::keyClick(windowUi.chDescending, Qt::Key_Tab);
    EXPECT_TRUE(table.hasFocus());

    // A click on a header sorts by it, and the list and the box follow.
    const int lastSeen = static_cast<int>(RegisterColumn::LastSeen);
    table.scrollTo(table.model()->index(0, lastSeen));
    const QPoint at(header.sectionViewportPosition(lastSeen) + header.sectionSize(lastSeen) / 2,
                    header.height() / 2);
    std::optional<bool> before;
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(header.sortIndicatorSection(), lastSeen);
        EXPECT_EQ(windowUi.cbSortBy->currentIndex(), lastSeen);
        const bool descending = header.sortIndicatorOrder() == Qt::DescendingOrder;
        if (before) {
            EXPECT_NE(descending, *before) << "a second click turns the order round";
        }
        before = descending;
        EXPECT_EQ(windowUi.chDescending->isChecked(), descending);
        EXPECT_EQ(Column(table, 0), descending ? "T-4 T-1 T-2 T-3 T-5" : "T-5 T-3 T-2 T-1 T-4");
    }
}

// Tubes that arrive while the scan runs go into their places in the order
// chosen, and a tube seen again is replaced in place: the row the user chose
// stays chosen, and the table is never cleared and filled anew.
TEST_F(RecordWindowsTest, RowsThatArriveKeepTheSortAndTheChosenRow) {
    auto window = std::make_unique<TRecordWindow>(MakeRegisterSource(CodePage(CodePage::kWestern)),
                                                  *rig_.preferences,
                                                  rig_.ProgramDir().toStdString(), kDayFirst);
    window->SetClock([] { return kNow; });
    const RecordControls windowUi(*window);
    QTableView& table = *windowUi.tbRecords;
    const auto gate = HoldAtTheFourthFile(*window);
    window->show();
    ASSERT_TRUE(gate->WaitUntilHeld(1));
    ASSERT_TRUE(WaitFor([&] { return window->ShownRows().size() == 3; }));
    windowUi.chDescending->setChecked(true);
    EXPECT_EQ(Column(table, 0), "T-5 T-2 T-1");
    const int lastSeen = static_cast<int>(RegisterColumn::LastSeen);
    EXPECT_EQ(table.model()->index(RowOf(table, "T-1"), lastSeen).data().toString(),
              "2026-03-09 09:00:00");
    table.selectRow(RowOf(table, "T-2"));

    int resets = 0;
    QObject::connect(table.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    gate->Open();
    ASSERT_TRUE(WaitFor([&] { return !window->Scanning(); }, 10000));
    EXPECT_EQ(Column(table, 0), "T-5 T-4 T-3 T-2 T-1");
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // T-1 was seen again on 12 March: its row now says so.
    EXPECT_EQ(table.model()->index(RowOf(table, "T-1"), lastSeen).data().toString(),
              "2026-03-12 12:00:00");
    const QModelIndexList chosen = table.selectionModel()->selectedRows();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].data().toString(), "T-2");
    EXPECT_EQ(table.currentIndex().row(), RowOf(table, "T-2"));
    EXPECT_EQ(resets, 0);
}

TEST_F(RecordWindowsTest, TheRunsWindowReadsTheRunsItsFiltersChoose) {
    auto window = Open(MakeRunsSource(CodePage(CodePage::kWestern)));
    const RecordControls windowUi(*window);
    const std::vector<Texts> expected = {
        // Its Time fits both date orders (3 March), so its start on "02/03"
        // is not guessed, not even by the day-first formats in force.
        {"2026-03-03 12:00:00", "T-5", "E", "5", "S-6", "P01", "Pumped", "02/03/2026 09:00:00",
         "2026-03-03 11:00:00", "50", "50", "", "",
         "Sample Start Time \"02/03/2026 09:00:00\" is ambiguous (day and month)"},
        {"2026-03-10 16:15:00", "T-1", "A", "42", "S-1", "P01", "Pumped", "2026-03-09 09:00:00",
         "2026-03-10 09:00:00", "100", "110", "1440", "151.2", ""},
        {"2026-03-10 17:00:00", "T-2", "B", "7", "S-2", "", "Diffusive", "2026-03-09 09:30:00",
         "2026-03-10 17:00:00", "0", "0", "1890", "", ""},
        {"2026-03-12 12:00:00", "T-1", "A", "42", "S-4", "P01", "Pumped", "2026-03-12 08:00:00",
         "2026-03-12 12:00:00", "100", "", "240", "", "no volume: no End Flow Rate"},
        {"2026-03-12 13:00:00", "T-4", "D", "9", "S-5", "P03", "Pumped", "31/02/2026 08:00:00",
         "2026-03-12 13:00:00", "100", "100", "", "",
         "Sample Start Time \"31/02/2026 08:00:00\" could not be read"},
    };
    EXPECT_EQ(TableTexts(*windowUi.tbRecords), expected);
    EXPECT_EQ(windowUi.lbSummary->text(), "5 sampling runs, 1 with a volume; 2 runs have a time "
                                          "that is unreadable or ambiguous; 1 row was skipped");

    auto* fromCheck = window->findChild<QCheckBox*>("cbFrom");
    auto* from = window->findChild<QDateEdit*>("dpFrom");
    auto* toCheck = window->findChild<QCheckBox*>("cbTo");
    auto* to = window->findChild<QDateEdit*>("dpTo");
    auto* tube = window->findChild<QLineEdit*>("edTube");
    auto* sampleRef = window->findChild<QLineEdit*>("edSampleRef");
    ASSERT_TRUE(fromCheck && from && toCheck && to && tube && sampleRef);
    const int refColumn = static_cast<int>(RunColumn::SampleRef);
    struct Case {
        const char* name;
        std::function<void()> set;
        const char* refs;
    };
    const Case cases[] = {
        // By the log's day, from its file's name: both ends count.
        {"days",
         [&] {
             fromCheck->setChecked(true);
             from->setDate(QDate(2026, 3, 10));
             toCheck->setChecked(true);
             to->setDate(QDate(2026, 3, 11));
         },
         "S-1 S-2"},
        {"letter and number", [&] { QTest::keyClicks(tube, "a042"); }, "S-1 S-4"},
        {"TAG ID", [&] { QTest::keyClicks(tube, "T-4"); }, "S-5"},
        {"sample reference", [&] { QTest::keyClicks(sampleRef, "s-2"); }, "S-2"},
        {"none", [] {}, "S-6 S-1 S-2 S-4 S-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fromCheck->setChecked(false);
        toCheck->setChecked(false);
        tube->clear();
        sampleRef->clear();
        c.set();
        // Enter in a filter reads the logs again (Show Runs is the default).
        sampleRef->setFocus();
        QTest::keyClick(sampleRef, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !window->Scanning(); }, 10000));
        EXPECT_EQ(Column(*windowUi.tbRecords, refColumn), c.refs);
    }

    QTest::keyClicks(tube, "T-5");
    ASSERT_TRUE(Rescan(*window));
    const QString exported = rig_.ProgramDir() + "/runs.csv";
    QString error;
    ASSERT_TRUE(window->ExportTo(exported, &error)) << error.toStdString();
    EXPECT_EQ(FileBytes(exported),
              "Logged,TAG ID,Tube Letter,Tube Number,Sample Ref,Pump Ref,Sampling Mode,Start "
              "Time,End Time,Start Flow (ml/min),End Flow (ml/min),Duration (min),Volume (L),"
              "Note\r\n"
              "2026-03-03 12:00:00,T-5,E,5,\"S-6\",P01,Pumped,02/03/2026 09:00:00,"
              "2026-03-03 11:00:00,50,50,,,\"Sample Start Time \"\"02/03/2026 09:00:00\"\" is "
              "ambiguous (day and month)\"\r\n");

    // The folder of Preferences is taken at each reading.
    rig_.preferences->SetLogPath((kRecords + "/missing").toStdString());
    ASSERT_TRUE(Rescan(*window));
    EXPECT_TRUE(windowUi.lbSummary->text().startsWith("The log folder \"" + kRecords +
                                                      "/missing\" could not be read"))
        << windowUi.lbSummary->text().toStdString();
    EXPECT_EQ(windowUi.tbRecords->model()->rowCount(), 0);
    EXPECT_FALSE(windowUi.bnExport->isEnabled());
}

// The program runs under the user's locale, whose C library writes a decimal
// comma in Polish: the numbers the window works out are shown and exported
// in one machine form (digits and a point), as the tool writes them.
TEST_F(RecordWindowsTest, RunNumbersKeepTheirPointUnderACommaLocale) {
    const test::ScopedLocale polish("pl_PL.UTF-8");
    if (!polish.Active())
        GTEST_SKIP() << polish.Missing();
    auto window = Open(MakeRunsSource(CodePage(1250)));
    const RecordControls windowUi(*window);
    const auto durationColumn = static_cast<int>(RunColumn::Duration);
    const auto volumeColumn = static_cast<int>(RunColumn::Volume);
    // The first run (3 March) has neither: its start is ambiguous.
    EXPECT_EQ(Column(*windowUi.tbRecords, durationColumn), "1440 1890 240 ");
    EXPECT_EQ(Column(*windowUi.tbRecords, volumeColumn), "151.2   ");

    QTest::keyClicks(window->findChild<QLineEdit*>("edTube"), "T-1");
    ASSERT_TRUE(Rescan(*window));
    const QString exported = rig_.ProgramDir() + "/runs.csv";
    QString error;
    ASSERT_TRUE(window->ExportTo(exported, &error)) << error.toStdString();
    EXPECT_EQ(FileBytes(exported).split('\n').value(1),
              "2026-03-10 16:15:00,T-1,A,42,\"S-1\",P01,Pumped,2026-03-09 09:00:00,"
              "2026-03-10 09:00:00,100,110,1440,151.2,\r");
}

// "ŁÓDŹ1" logged by a Polish PC (code page 1250) and read under Western
// European (1252), which leaves its byte 0x8F undefined: the windows show a
// visible stand-in where an invisible control character would hide it, and
// the export keeps the byte.
TEST_F(RecordWindowsTest, AByteTheCodePageLeavesUndefinedShowsAndIsKept) {
    const QString folder = rig_.ProgramDir() + "/polish";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray polishRef("\xA3\xD3\x44\x8F\x31"); // ŁÓDŹ1 in 1250
    {
        QFile log(folder + "/Lab_Write_20260312.csv");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(QByteArray(kCsvHeader.data(), kCsvHeader.size()) + "\r\n" +
                  "12/03/2026 12:00:00,Write Sample End,T-9,A,42,ZQ,Tenax TA,01/01/2025,4,"
                  "Method 1, .   ,Sampled,\"" +
                  polishRef +
                  "\",\"\",P01,Pumped,12/03/2026 08:00:00,100,12/03/2026 12:00:00,100\r\n");
    }
    rig_.preferences->SetLogPath(folder.toStdString());
    const QString shown = QStringLiteral("\u00A3\u00D3D\uFFFD1"); // £ÓD�1
    auto window = Open(MakeRunsSource(CodePage(CodePage::kWestern)));
    const RecordControls windowUi(*window);
    EXPECT_EQ(Column(*windowUi.tbRecords, static_cast<int>(RunColumn::SampleRef)),
              shown.toStdString());
    const QString exported = rig_.ProgramDir() + "/runs.csv";
    QString error;
    ASSERT_TRUE(window->ExportTo(exported, &error)) << error.toStdString();
    EXPECT_TRUE(FileBytes(exported).contains(",\"" + polishRef + "\","))
        << FileBytes(exported).toStdString();

    auto history =
        std::make_unique<TTubeHistory>(*rig_.preferences, rig_.ProgramDir().toStdString());
    const HistoryControls historyUi(*history);
    history->ShowTag("T-9");
    ASSERT_TRUE(WaitFor([&] { return !history->Scanning(); }, 10000));
    ASSERT_EQ(historyUi.tbHistory->model()->rowCount(), 1);
    EXPECT_EQ(historyUi.tbHistory->model()->index(0, 3).data().toString(), shown);
    ASSERT_TRUE(history->ExportTo(exported, &error)) << error.toStdString();
    EXPECT_TRUE(FileBytes(exported).contains(",\"" + polishRef + "\","))
        << FileBytes(exported).toStdString();
}

TEST_F(RecordWindowsTest, ARegisterRowOpensItsTubesHistory) {
    const test::MainControls ui(*form_);
    ui.TubeRegister1->trigger();
    TRecordWindow* window = form_->Logs().TubeRegister();
    ASSERT_NE(window, nullptr);
    const RecordControls windowUi(*window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Tube Register");
    ASSERT_TRUE(WaitFor([&] { return !window->Scanning(); }, 10000));
    QTableView& table = *windowUi.tbRecords;

    // A double-click on T-2's row.
    const int t2 = RowOf(table, "T-2");
    ASSERT_GE(t2, 0);
    const QRect cell = table.visualRect(table.model()->index(t2, 1));
    // A user's double-click begins with a click; the test's double-click
    // event alone does not.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    TTubeHistory* history = form_->Logs().TubeHistory();
    ASSERT_NE(history, nullptr);
    const HistoryControls historyUi(*history);
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(historyUi.rbTagId->isChecked());
    EXPECT_EQ(historyUi.edTagId->text(), "T-2");
    ASSERT_TRUE(WaitFor([&] { return !history->Scanning(); }, 10000));
    ASSERT_GT(historyUi.tbHistory->model()->rowCount(), 0);
    for (const HistoryRow& row : history->Rows())
        EXPECT_EQ(row.fields[CsvTagNumber], "T-2");

    // Enter on T-4's row: the history follows, and Refresh is not pressed.
    const int t4 = RowOf(table, "T-4");
    table.setFocus();
    table.setCurrentIndex(table.model()->index(t4, 0));
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_FALSE(window->Scanning());
    EXPECT_EQ(historyUi.edTagId->text(), "T-4");
    ASSERT_TRUE(WaitFor([&] { return !history->Scanning(); }, 10000));
    ASSERT_GT(historyUi.tbHistory->model()->rowCount(), 0);
    EXPECT_EQ(history->Rows().back().fields[CsvTagNumber], "T-4");

    // The runs window is the other item.
    ui.SampleRuns1->trigger();
    ASSERT_NE(form_->Logs().SampleRuns(), nullptr);
    EXPECT_EQ(form_->Logs().SampleRuns()->windowTitle(), "Sample Runs");
}

TEST_F(RecordWindowsTest, AScanThatIsHeldNeverHoldsTheWindow) {
    // The ways of leaving a scan, and whether the window stays open.
    struct Leave {
        const char* name;
        std::function<void(TRecordWindow&)> act;
        bool staysVisible;
    };
    const Leave ways[] = {
        {"Cancel", [](TRecordWindow& w) { RecordControls(w).bnCancel->click(); }, true},
        {"Close", [](TRecordWindow& w) { RecordControls(w).bnClose->click(); }, false},
        {"Escape", [](TRecordWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, false},
    };
    for (const Leave& way : ways) {
        SCOPED_TRACE(way.name);
        auto window = std::make_unique<TRecordWindow>(
            MakeRegisterSource(CodePage(CodePage::kWestern)), *rig_.preferences,
            rig_.ProgramDir().toStdString(), kDayFirst);
        const RecordControls windowUi(*window);
        const auto gate = HoldAtTheFourthFile(*window);
        window->show();
        ASSERT_TRUE(gate->WaitUntilHeld(1));
        // The first tubes are shown while the scan is held.
        ASSERT_TRUE(WaitFor([&] { return window->ShownRows().size() == 3; }));
        EXPECT_EQ(Column(*windowUi.tbRecords, 0), "T-1 T-2 T-5");
        EXPECT_TRUE(windowUi.lbSummary->text().startsWith("Reading the log files... 3 tubes"))
            << windowUi.lbSummary->text().toStdString();

        way.act(*window);
        EXPECT_EQ(gate->Held(), 1) << "returned only once the scan was let go";
        EXPECT_FALSE(window->Scanning());
        EXPECT_EQ(window->isVisible(), way.staysVisible);
        const QString summary = windowUi.lbSummary->text();
        EXPECT_EQ(summary, "Cancelled: 3 tubes found before the scan was stopped.");

        // The scan lets go later: nothing more of it is shown.
        gate->Open();
        ASSERT_TRUE(gate->WaitUntilPassed(1));
        QTest::qWait(300);
        EXPECT_EQ(window->ShownRows().size(), 3u);
        EXPECT_EQ(windowUi.lbSummary->text(), summary);
        EXPECT_FALSE(gate->OpenedByDeadline());
    }

    // Minimising is not closing: the scan goes on and its tubes are shown.
    {
        auto window = std::make_unique<TRecordWindow>(
            MakeRegisterSource(CodePage(CodePage::kWestern)), *rig_.preferences,
            rig_.ProgramDir().toStdString(), kDayFirst);
        const auto gate = HoldAtTheFourthFile(*window);
        window->show();
        ASSERT_TRUE(gate->WaitUntilHeld(1));
        window->showMinimized();
        EXPECT_TRUE(WaitFor([&] { return window->isMinimized(); }));
        EXPECT_TRUE(window->Scanning());
        window->showNormal();
        gate->Open();
        ASSERT_TRUE(WaitFor([&] { return !window->Scanning(); }, 10000));
        EXPECT_EQ(window->ShownRows().size(), 5u);
    }

    // Destroyed while its scan is held: that returns at once, and the scan
    // that lets go later finds no window and does no harm.
    auto gate = std::make_shared<test::Gate>(std::chrono::seconds(10));
    auto window = std::make_unique<TRecordWindow>(MakeRunsSource(CodePage(CodePage::kWestern)),
                                                  *rig_.preferences,
                                                  rig_.ProgramDir().toStdString(), kDayFirst);
    window->SetScanProbe([gate](int filesDone) {
        if (filesDone == 1)
            gate->Pass();
    });
    window->show();
    ASSERT_TRUE(gate->WaitUntilHeld(1));
    window.reset();
    EXPECT_EQ(gate->Held(), 1);
    gate->Open();
    ASSERT_TRUE(gate->WaitUntilPassed(1));
    QTest::qWait(300);
    EXPECT_FALSE(gate->OpenedByDeadline());
}

// The runs' Duration, Volume and Note are the last columns: a window whose
// columns do not all show widens just enough for them, as far as the screen
// allows, and never narrows.
TEST(WidthShowingColumns, WidensJustEnoughAsFarAsTheScreenAllowsAndNeverNarrows) {
    test::App();
    QStandardItemModel model(3, 6);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            model.setItem(r, c,
                          new QStandardItem(QStringLiteral("a cell of some width %1").arg(c)));
    model.setItem(0, 5, new QStandardItem(QStringLiteral("the last column's longest text")));
    QWidget window;
    auto* table = new QTableView;
    table->setModel(&model);
    table->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(&window))->addWidget(table);
    const auto layOut = [&](int width) {
        window.resize(width, 300);
        window.layout()->activate();
        QCoreApplication::processEvents();
        table->resizeColumnsToContents();
    };
    window.show();
    layOut(400);
    const auto& view = static_cast<const QAbstractItemView&>(*table);
    const QHeaderView& header = *table->horizontalHeader();
    const int wide = WidthShowingColumns(*table, 400, 10000);
    ASSERT_GT(wide, 400);
    EXPECT_EQ(WidthShowingColumns(*table, 400, 700), 700) << "no wider than the screen";

    layOut(wide);
    EXPECT_LE(header.length(), table->viewport()->width()) << "every column shows";
    EXPECT_GE(header.sectionSize(5), view.sizeHintForColumn(5)) << "the last one whole";
    EXPECT_EQ(WidthShowingColumns(*table, wide, 10000), wide) << "and no more is asked";
    layOut(wide - 1);
    EXPECT_GT(header.length(), table->viewport()->width()) << "just enough";
    layOut(wide + 200);
    EXPECT_EQ(WidthShowingColumns(*table, wide + 200, 10000), wide + 200) << "never narrower";
}

} // namespace
} // namespace qx
