// The CSV row's twenty column texts as the window gathers them, and what the
// event log says when a row cannot be written.
#include "AppTestSupport.h"
#include "quendrix/log/CsvRow.h"
#include "quendrix/session/CsvRowFrom.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qx {
namespace {

using test::WindowRig;

// Sets every control the CSV row reads, using edge values. These include no adsorbent (-1), the
// tenth method, a typed status that names no list entry, and texts with commas, quotes and a
// non-ASCII letter. The end time is exactly midnight and the end flow rate is zero. The list
// indices assume the design lists were loaded.
void FillForm(TMainForm& f) {
    const test::MainControls ui(f);
    ui.TubeLetter->setText("A");
    ui.TubeNumber->setText("12");
    ui.TubeType->setCurrentIndex(1);
    ui.Adsorbent->setCurrentIndex(-1);
    ui.PackingDate->setDate(QDate(2007, 5, 30));
    ui.ThermalCycles->setValue(3);
    ui.TDMethod->setCurrentIndex(9);
    ui.TubeStatus->setEditText("Typed status");
    ui.SampleRef->setText("REF,1");
    ui.SampleComment->setText(QString::fromUtf8("say \"hi\", caf\xC3\xA9"));
    ui.PumpRef->setText("P,1");
    ui.SampMode->setCurrentIndex(1);
    ui.SampStartDate->setDate(QDate(2026, 12, 6));
    ui.SampStartTime->setTime(QTime(12, 22, 56));
    ui.SampEndDate->setDate(QDate(2026, 12, 7));
    ui.SampEndTime->setTime(QTime(0, 0, 0));
    ui.StartFlowRate->setValue(150);
    ui.EndFlowRate->setValue(0);
}

TEST(LogOperation, GathersTheTwentyColumnsFromTheControlsAsTheyStand) {
    WindowRig rig;
    test::WriteDesignLists(rig.ProgramDir());
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    FillForm(f);
    // A fixed time makes the first column known: 06/12/2026 09:05:07.
    const QDateTime now(QDate(2026, 12, 6), QTime(9, 5, 7));
    const CsvFields fields =
        CsvRowFrom(f.Session().State(), "Read TAG", test::ToCivilDateTime(now), f.Time());
    // Column three is a single space while no tag ID is shown, and column seven is empty for the
    // unselected adsorbent. Column eleven is the blank pressure-ratio mask. Column fourteen holds
    // the comment as code-page bytes, with é as 0xE9. Commas and quotes are still unquoted at this
    // stage.
    const CsvFields expected{"06/12/2026 09:05:07",
                             "Read TAG",
                             " ",
                             "A",
                             "12",
                             "PE",
                             "",
                             "30/05/2007",
                             "3",
                             "Single split Tenax tube desorption.mth",
                             " .   ",
                             "Typed status",
                             "REF,1",
                             "say \"hi\", caf\xE9",
                             "P,1",
                             "Diffusive",
                             "06/12/2026 12:22:56",
                             "150",
                             "07/12/2026", // exactly midnight: the date alone
                             "0"};
    // Failures name the column counted from one.
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i], expected[i]) << "column " << i + 1;

    // The same row reaches the day's read log in the log folder.
    const QString folder = rig.ProgramDir() + "/logs/deeper";
    // Neither folder level exists yet; the test still expects the read log to be created there.
    rig.preferences->SetLogPath(folder.toStdString());
    rig.preferences->SetBasename("Tag");
    // true writes to the basename_Read_ file and false to the basename_Write_ file, each suffixed
    // with the day as yyyyMMdd and .csv.
    f.Session().LogOperation(f.Time().Now(), true, "Read TAG");
    f.Session().LogOperation(f.Time().Now(), false, "Write Tube Info");
    const QString day = QDate::currentDate().toString("yyyyMMdd");
    QFile read(folder + "/Tag_Read_" + day + ".csv");
    ASSERT_TRUE(read.open(QIODevice::ReadOnly)) << read.fileName().toStdString();
    const QList<QByteArray> lines = read.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // header, row, and the empty rest after the last line end
    // Lines end in CR LF, so splitting on LF leaves a CR at the end of each line.
    EXPECT_EQ(lines[0].toStdString(), std::string(kCsvHeader) + "\r");
    const std::string row = lines[1].toStdString();
    // The written row's first column comes from the running clock, so only the text after the
    // first field is compared. The expected tail is CsvRowText of the fixed fields with the first
    // field cut off.
    const std::string tail = CsvRowText(fields).substr(fields[0].size());
    // Checked before substr, so a short row cannot make the start index underflow; the extra one
    // is the CR.
    ASSERT_GE(row.size(), tail.size() + 1);
    EXPECT_EQ(row.substr(row.size() - tail.size() - 1), tail + "\r");
    EXPECT_TRUE(QFile::exists(folder + "/Tag_Write_" + day + ".csv"));
    EXPECT_TRUE(ui.Memo->toPlainText().isEmpty()); // written: nothing to report
}

TEST(LogOperation, ARowThatCannotBeWrittenIsReportedInTheEventLog) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    // A file where the log folder should be.
    const QString blocker = rig.ProgramDir() + "/not-a-folder";
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A logs folder under a plain file cannot be created, so this write must fail.
    rig.preferences->SetLogPath((blocker + "/logs").toStdString());
    rig.preferences->SetBasename("Tag");
    f.Session().LogOperation(f.Time().Now(), false, "Write Sample Start");
    const QString day = QDate::currentDate().toString("yyyyMMdd");
    const QString log = ui.Memo->toPlainText();
    // The event line gives the full path the row was meant for, then a colon and the reason.
    EXPECT_TRUE(
        log.contains(": CSV log not written: " + blocker + "/logs/Tag_Write_" + day + ".csv: "))
        << log.toStdString();
    // The Memo was empty, so no line break means exactly one line was added.
    EXPECT_EQ(log.count('\n'), 0);

    // With no log path set, the row fails with its own text, for the Read log as well.
    rig.preferences->SetLogPath("");
    f.Session().LogOperation(f.Time().Now(), true, "Read TAG");
    EXPECT_TRUE(ui.Memo->toPlainText().endsWith(": CSV log not written: no log folder is set"));
}

// Another user put a FIFO under the day's name: the row fails at once, the
// event log says why, and the window goes on answering.
TEST(LogOperation, AFifoUnderTheDaysNameFailsTheRowAndTheWindowGoesOn) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    const QString folder = rig.ProgramDir() + "/logs";
    ASSERT_TRUE(QDir().mkpath(folder));
    rig.preferences->SetLogPath(folder.toStdString());
    rig.preferences->SetBasename("Tag");
    const QString fifo =
        folder + "/Tag_Write_" + QDate::currentDate().toString("yyyyMMdd") + ".csv";
    // mkfifo returns 0 on success; mode 0666 lets any process open the pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);

    // Should the row wait for a reader after all, one comes after ten
    // seconds, so that the test fails instead of hanging; it stays until the
    // row returned, so that the writer gets no SIGPIPE.
    std::atomic<bool> returned{false};
    // Stays -1 unless the watchdog had to open the read end.
    int reader = -1;
    // Polls every 10 ms, so the thread ends soon after the row returns. A non-blocking open for
    // reading returns at once and releases a writer blocked in open.
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!returned && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned)
            reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    });
    bool answered = false;
    // A zero-delay timer can fire only once control returns to the event loop, so answered shows
    // the window still handles events after the row.
    QTimer::singleShot(0, &f, [&answered] { answered = true; });
    const auto start = std::chrono::steady_clock::now();
    f.Session().LogOperation(f.Time().Now(), false, "Write Sample Start");
    const auto took = std::chrono::steady_clock::now() - start;
    // Set before join, so the watchdog's loop ends and join returns.
    returned = true;
    watchdog.join();
    if (reader >= 0)
        ::close(reader);

    // Printed so that a slow but passing run is still visible.
    std::cout << "the row returned after "
              << std::chrono::duration<double, std::milli>(took).count() << " ms\n";
    EXPECT_LT(took, std::chrono::seconds(10)) << "the row waited for a reader";
    const QString log = ui.Memo->toPlainText();
    // The reason names the FIFO and says no row is written to it.
    EXPECT_TRUE(log.contains(": CSV log not written: " + fifo +
                             ": it is a FIFO, not a regular file, so no row is written to it"))
        << log.toStdString();
    // Runs the zero-delay timer queued before the row was written.
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered) << "the window did not handle its events";
}

} // namespace
} // namespace qx
