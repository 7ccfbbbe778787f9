// The "Tag New Tubes" window: reached from the File menu in admin mode only;
// its controls named for screen readers with unique mnemonics and a tested
// Tab order; the one key; the list and its export; hands-free polling
// against the simulated unit, silent on the line once the box is cleared or
// the window closed; a close in the middle of a tube waits for it.
#include "AppTestSupport.h"
#include "FindControl.h"
#include "quendrix/app/TTagNewTubes.h"
#include "quendrix/sim/ControlChannel.h"
#include "support/BatchSimSupport.h"
#include "support/SimRig.h"

#include <QFile>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace qx::test {
namespace {

using Entries = std::vector<std::string>;

// Each pointer is looked up once, by object name, when the struct is built. The window must
// already own every one of these children, and the pointers are only usable while that window
// lives.
struct BatchWindowControls {
    explicit BatchWindowControls(const QWidget& w)
        : TubeLetter(FindControl<QLineEdit>(w, "TubeLetter")),
          FirstNumber(FindControl<QSpinBox>(w, "FirstNumber")),
          TubeCount(FindControl<QSpinBox>(w, "TubeCount")),
          TubeType(FindControl<QComboBox>(w, "TubeType")),
          Adsorbent(FindControl<QComboBox>(w, "Adsorbent")),
          PackingDate(FindControl<QDateEdit>(w, "PackingDate")),
          ThermalCycles(FindControl<QSpinBox>(w, "ThermalCycles")),
          TDMethod(FindControl<QComboBox>(w, "TDMethod")),
          PressureRatio(FindControl<QLineEdit>(w, "PressureRatio")),
          TubeStatus(FindControl<QComboBox>(w, "TubeStatus")),
          cbClearSampleWrite(FindControl<QCheckBox>(w, "cbClearSampleWrite")),
          cbHandsFree(FindControl<QCheckBox>(w, "cbHandsFree")),
          bnNextTube(FindControl<QPushButton>(w, "bnNextTube")),
          lbStatus(FindControl<QLabel>(w, "lbStatus")),
          lvTubes(FindControl<QTableWidget>(w, "lvTubes")),
          bnExport(FindControl<QPushButton>(w, "bnExport")),
          bnClose(FindControl<QPushButton>(w, "bnClose")) {}

    QLineEdit* TubeLetter;
    QSpinBox* FirstNumber;
    QSpinBox* TubeCount;
    QComboBox* TubeType;
    QComboBox* Adsorbent;
    QDateEdit* PackingDate;
    QSpinBox* ThermalCycles;
    QComboBox* TDMethod;
    QLineEdit* PressureRatio;
    QComboBox* TubeStatus;
    QCheckBox* cbClearSampleWrite;
    QCheckBox* cbHandsFree;
    QPushButton* bnNextTube;
    QLabel* lbStatus;
    QTableWidget* lvTubes;
    QPushButton* bnExport;
    QPushButton* bnClose;
};

// The window over a session on the simulated unit (replies at once, real
// pauses), with the journalling fakes for the main window's side; its tags
// put in and taken out through the unit's control language.
struct BatchWindowRig {
    // The tag is taken out before the transcript starts, so Lines() counts only what the window
    // itself sends. Letter "B" and first number 1 are what the list rows and CSV expectations
    // below are built on.
    BatchWindowRig() {
        line.unit.TakeOut();
        line.unit.StartTranscript();
        session.State().record = FormRecord();
        window.Open(session.State());
        ui.TubeLetter->setText(QStringLiteral("B"));
        ui.FirstNumber->setValue(1);
    }
    // Hides the window before the members are destroyed in reverse declaration order.
    ~BatchWindowRig() { window.hide(); }

    // Uses the shared helper with this rig's control interpreter; the returned id is what "insert
    // " puts on the unit.
    std::string AddBlankTag(int serial) { return test::AddBlankTag(control, serial); }
    // Runs one line of the unit's control language. A refusal fails the test non-fatally, naming
    // the line and the error, and the test goes on.
    void Control(const std::string& line) {
        const auto r = control.Execute(line);
        EXPECT_TRUE(r.ok) << line << ": " << r.error;
    }
    // Waits for the unit to go idle first, so a read still in flight is counted; the count covers
    // every line since StartTranscript in the constructor.
    std::size_t Lines() {
        EXPECT_TRUE(line.unit.WaitIdle());
        return line.unit.ReceivedLines().size();
    }
    // Lets the window's timer run for `ms`.
    void RunFor(int ms) {
        // Pumps events for at most 20 ms, then sleeps 10 ms, until the wall-clock deadline passes.
        // The window's timer therefore fires on real time, not on a count of loop turns.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The application before the window, which is a member too.
    QApplication& app = App();
    // Every fake below writes to this journal; the tests filter it by prefix, as with With("csv
    // ").
    Journal journal;
    // The simulated unit uses fast timing; line.unit is driven by the tests, and line.link and
    // line.clock feed the session.
    SimLine line{SimRigOptions(SimRig::FastTiming()), OldTagBlocks()};
    // Drives the same simulated unit as the session, so tags inserted here are what the window
    // reads.
    sim::ControlInterpreter control{line.unit, CodePage(1252)};
    FakeDialogs dialogs{journal};
    FakeProgress progress{journal};
    FakeView view{journal};
    FixedWallClock wallClock;
    // When set, this runs on every pump the session makes during a tube, after Qt events are
    // processed. This lets a test act in the middle of a write.
    std::function<void()> onPump;
    // Declared after the line, the fakes and onPump, because members are initialised in
    // declaration order and the session refers to all of them.
    TagSession session{
        SessionServices{line.link, line.clock, dialogs, progress, view, view, wallClock, [this] {
                            QCoreApplication::processEvents();
                            if (onPump)
                                onPump();
                        }}};
    // Counts how often the window hands a step to the run callback.
    int steps = 0;
    // The run callback runs each step at once on the calling thread and counts it. listItems gives
    // the same five entries whatever the field, so every list box has items to show.
    TTagNewTubes window{TagNewTubesContext{.session = session,
                                           .dialogs = dialogs,
                                           .time = wallClock,
                                           .clock = line.clock,
                                           .lookup = nullptr,
                                           .codePage = CodePage(1252),
                                           .locale = TestLocale(),
                                           .run =
                                               [this](const std::function<void()>& step) {
                                                   ++steps;
                                                   step();
                                               },
                                           .listItems =
                                               [](TagField) {
                                                   return QStringList{QStringLiteral("One"),
                                                                      QStringLiteral("Two"),
                                                                      QStringLiteral("Three"),
                                                                      QStringLiteral("Four"),
                                                                      QStringLiteral("Five")};
                                               }},
                        nullptr};
    // Declared last, so the window and its children exist before the lookups run.
    BatchWindowControls ui{window};
};

// The menu item stays disabled until an administrator login succeeds; the test logs in through the
// modal driver, then checks AdminMode() is true.
TEST(TagNewTubesWindow, OnlyAnAdministratorReachesItFromTheFileMenu) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    auto* item = FindControl<QAction>(f, "TagNewTubes1");
    EXPECT_EQ(item->text(), "&Tag New Tubes...");
    EXPECT_FALSE(item->isEnabled());
    ModalDriver driver(&f);
    Login(driver, f, "KESTO", "KESTO");
    ASSERT_TRUE(f.AdminMode());
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    // The window is created as a child of the main form, so it is found there rather than kept by
    // the test.
    auto* window = f.findChild<TTagNewTubes*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Tag New Tubes");
    // The template starts as the main window's tube fields stand.
    const MainControls main(f);
    const BatchWindowControls ui(*window);
    // The tube type and the method list are compared with the main form's, because the template
    // starts from those fields.
    EXPECT_EQ(ui.TubeType->currentText(), main.TubeType->currentText());
    EXPECT_EQ(ui.TDMethod->count(), main.TDMethod->count());
    window->close();
}

TEST(TagNewTubesWindow, EveryControlIsNamedWithUniqueMnemonicsAndTabFollowsTheForm) {
    BatchWindowRig rig;
    QStringList unnamed;
    QStringList mnemonics;
    for (QWidget* w : rig.window.findChildren<QWidget*>()) {
        // Children with no object name, and Qt's own "qt_" internals, are not checked.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        // Every focusable control needs an accessible name, except buttons, which are excluded, so
        // their text is what names them.
        if (w->focusPolicy() != Qt::NoFocus && w->accessibleName().isEmpty() &&
            !qobject_cast<QAbstractButton*>(w))
            unnamed << w->objectName();
    }
    // The mnemonic is the upper-cased character after the first '&'. For example, "&Write when a
    // new tag is placed" gives "W".
    for (QLabel* label : rig.window.findChildren<QLabel*>())
        if (label->text().contains('&'))
            mnemonics << label->text().mid(label->text().indexOf('&') + 1, 1).toUpper();
    for (QAbstractButton* button : rig.window.findChildren<QAbstractButton*>())
        if (button->text().contains('&'))
            mnemonics << button->text().mid(button->text().indexOf('&') + 1, 1).toUpper();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    // Sixteen labels and buttons carry a mnemonic; comparing the set's size with the list's
    // catches any repeated letter.
    EXPECT_EQ(mnemonics.size(), 16) << mnemonics.join(" ").toStdString();
    EXPECT_EQ(QSet<QString>(mnemonics.begin(), mnemonics.end()).size(), mnemonics.size())
        << mnemonics.join(" ").toStdString();
    EXPECT_EQ(rig.ui.TubeLetter->accessibleName(), "Tube Letter");
    EXPECT_EQ(rig.ui.FirstNumber->accessibleName(), "First Number");
    EXPECT_EQ(rig.ui.TubeCount->accessibleName(), "How many");
    EXPECT_EQ(rig.ui.PressureRatio->accessibleName(), "Pressure Ratio");
    EXPECT_EQ(rig.ui.lvTubes->accessibleName(), "Tubes done");
    EXPECT_EQ(rig.ui.lbStatus->accessibleName(), "Status");
    EXPECT_EQ(rig.ui.cbHandsFree->text(), "&Write when a new tag is placed");

    // The expected Tab order. bnExport is absent because it is disabled until a tube has been
    // listed.
    const QStringList order = {
        "TubeLetter",         "FirstNumber",   "TubeCount",  "TubeType",      "Adsorbent",
        "PackingDate",        "ThermalCycles", "TDMethod",   "PressureRatio", "TubeStatus",
        "cbClearSampleWrite", "cbHandsFree",   "bnNextTube", "lvTubes",       "bnClose"};
    // Export comes between the list and Close once a tube is listed.
    EXPECT_FALSE(rig.ui.bnExport->isEnabled());
    // Walks the focus chain from TubeLetter, counting only widgets that are enabled, visible and
    // take Tab focus.
    QStringList visited;
    QWidget* w = rig.ui.TubeLetter;
    do {
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            // Climbs to the nearest ancestor named in the order, so that inner editors of spin and
            // date boxes count as their owner. Consecutive repeats are collapsed.
            QWidget* named = w;
            while (named && !order.contains(named->objectName()))
                named = named->parentWidget();
            if (named && (visited.isEmpty() || visited.back() != named->objectName()))
                visited << named->objectName();
        }
        w = w->nextInFocusChain();
    } while (w && w != rig.ui.TubeLetter && visited.size() <= order.size());
    EXPECT_EQ(visited, order);
}

TEST(TagNewTubesWindow, OneKeyDoesTheNextTubeAndTheListExportsAsCsv) {
    BatchWindowRig rig;
    const std::string a = rig.AddBlankTag(601);
    const std::string b = rig.AddBlankTag(602);
    rig.Control("insert " + a);
    // Enter, wherever the focus is in the form: the window's default button.
    rig.ui.TubeLetter->setFocus();
    // Return pressed in the line edit does the tube through the window's default button.
    QTest::keyClick(rig.ui.TubeLetter, Qt::Key_Return);
    ASSERT_EQ(rig.window.Done().size(), 1u);
    EXPECT_EQ(rig.window.Done()[0].outcome, BatchEntry::Outcome::Written);
    EXPECT_EQ(rig.ui.FirstNumber->value(), 2) << "the next number is shown";
    EXPECT_TRUE(rig.ui.bnNextTube->hasFocus()) << "so that Space does the next tube";
    rig.Control("remove");
    rig.Control("insert " + b);
    QTest::keyClick(rig.ui.bnNextTube, Qt::Key_Space);
    ASSERT_EQ(rig.window.Done().size(), 2u);
    // The second tube's number, 2, appears as "000002" at the start of block 3 of the tag written.
    EXPECT_EQ(rig.line.unit.GetBlocks(b)[3].substr(0, 6), "000002");

    EXPECT_EQ(rig.ui.lvTubes->rowCount(), 2);
    EXPECT_EQ(rig.ui.lvTubes->item(1, 0)->text(), "B");
    EXPECT_EQ(rig.ui.lvTubes->item(1, 1)->text(), "2");
    // The TAG ID column holds the id AddBlankTag produced for serial 602.
    EXPECT_EQ(rig.ui.lvTubes->item(1, 2)->text(), "20070530-0602");
    EXPECT_EQ(rig.ui.lvTubes->item(1, 3)->text(), "Written");
    EXPECT_TRUE(rig.ui.bnExport->isEnabled());
    QTemporaryDir dir;
    const QString path = dir.filePath("tubes.csv");
    QString error;
    // The export writes a header row and CRLF line ends, with an empty Reason. Both rows carry one
    // time because the wall clock is fixed.
    ASSERT_TRUE(rig.window.ExportTo(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "Tube Letter,Tube Number,TAG ID,Outcome,Reason,Time\r\n"
                                            "B,1,20070530-0601,Written,,2026-12-06 12:22:56\r\n"
                                            "B,2,20070530-0602,Written,,2026-12-06 12:22:56\r\n");

    // No tag: said, nothing listed.
    rig.Control("remove");
    // With nothing on the unit, a click adds no row and only sets the status text.
    rig.ui.bnNextTube->click();
    EXPECT_EQ(rig.window.Done().size(), 2u);
    EXPECT_EQ(rig.ui.lbStatus->text(), "No TAG on the unit.");
}

TEST(TagNewTubesWindow, HandsFreeWritesEachNewTagOnceAndIsSilentOnceClearedOrClosed) {
    BatchWindowRig rig;
    rig.ui.cbHandsFree->click();
    EXPECT_TRUE(rig.window.Polling());
    // With no tag present, 1600 ms of polling is expected to give two or three reads, which holds
    // when reads are at least 700 ms apart.
    rig.RunFor(1600);
    const std::size_t idle = rig.Lines();
    EXPECT_GE(idle, 2u);
    EXPECT_LE(idle, 3u) << "a read at most every 700 ms";

    const std::string a = rig.AddBlankTag(701);
    rig.Control("insert " + a);
    // 2500 ms leaves room for several polls; the journal must show exactly one CSV write, so the
    // tag was written once.
    rig.RunFor(2500);
    ASSERT_EQ(rig.window.Done().size(), 1u);
    EXPECT_EQ(rig.window.Done()[0].tagId, "20070530-0701");
    EXPECT_EQ(rig.journal.With("csv "), Entries{"csv write Write Tube Info"});

    // Cleared: nothing on the line for 2 s.
    rig.ui.cbHandsFree->click();
    EXPECT_FALSE(rig.window.Polling());
    // After the box is cleared, the line count must not grow over 2 s.
    std::size_t before = rig.Lines();
    rig.RunFor(2000);
    EXPECT_EQ(rig.Lines(), before);

    // Ticked again, then the window closed: nothing either.
    rig.ui.cbHandsFree->click();
    rig.RunFor(800);
    // Closing clears the box and stops polling. The tag still on the unit is not written a second
    // time.
    rig.window.close();
    EXPECT_FALSE(rig.window.Polling());
    EXPECT_FALSE(rig.ui.cbHandsFree->isChecked());
    before = rig.Lines();
    rig.RunFor(2000);
    EXPECT_EQ(rig.Lines(), before);
    EXPECT_EQ(rig.window.Done().size(), 1u) << "the tag left on the unit is not written twice";
}

TEST(TagNewTubesWindow, AnUnpluggedUnitStopsPolling) {
    BatchWindowRig rig;
    rig.ui.cbHandsFree->click();
    rig.RunFor(800);
    // Once the unit stops answering, polling ends by itself, the box is cleared and the status
    // shows the error text.
    rig.line.unit.Unplug();
    rig.RunFor(1600);
    EXPECT_FALSE(rig.window.Polling());
    EXPECT_FALSE(rig.ui.cbHandsFree->isChecked());
    EXPECT_TRUE(rig.ui.lbStatus->text().startsWith("The unit did not answer: ") &&
                rig.ui.lbStatus->text().endsWith("(win error code: 5)"))
        << rig.ui.lbStatus->text().toStdString();
}

TEST(TagNewTubesWindow, ClosingInTheMiddleOfATubeWaitsForIt) {
    BatchWindowRig rig;
    rig.Control("insert " + rig.AddBlankTag(801));
    bool closedMidTube = false;
    bool visibleAfterClose = false;
    // Fires on the first pump during the tube. close() returns false and the window stays visible,
    // because the close is held back until the tube finishes.
    rig.onPump = [&] {
        if (!closedMidTube) {
            closedMidTube = true;
            visibleAfterClose = !rig.window.close() && rig.window.isVisible();
        }
    };
    rig.ui.bnNextTube->click();
    EXPECT_TRUE(closedMidTube);
    EXPECT_TRUE(visibleAfterClose) << "the close waited";
    ASSERT_EQ(rig.window.Done().size(), 1u);
    EXPECT_EQ(rig.window.Done()[0].outcome, BatchEntry::Outcome::Written)
        << "the write was not cut";
    // The held-back close takes effect once the write has completed.
    EXPECT_FALSE(rig.window.isVisible()) << "and closed once the tube was done";
}

} // namespace
} // namespace qx::test
