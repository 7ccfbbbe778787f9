// Every tag operation started from the window's buttons, over the real serial
// path (the program's port, a pseudo-terminal) to the simulated unit: what
// reaches the tag, what the window shows, the event log and the CSV logs,
// and the faults a user meets. Also the busy guard and the Preferences item.
#include "AppTestSupport.h"
#include "FindControl.h"
#include "RunProcess.h"
#include "quendrix/app/Program.h"
#include "quendrix/config/TPreferences.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/sim/UnitSimulator.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <map>

namespace qx {
namespace {

using test::ModalDriver;

constexpr const char* kTagId = "0A92002A"; // made 30 May 2007, serial 42
constexpr const char* kTagIdText = "20070530-0042";

std::vector<std::string> Numbered(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < names.size(); ++i)
        lines.push_back(std::to_string(i) + "," + names[i] + ",N");
    return lines;
}

// A tube as it stands on a tag already in use.
TagRecord OldTube() {
    TagRecord r;
    r.TubeLetter = "K";
    r.TubeNumber = "4711";
    r.TubeType = 1;
    r.Adsorbent = 2;
    r.TDMethod = 3;
    r.TubeStatus = 1;
    r.PackingDate = CivilDateTime{2025, 3, 14, 0, 0, 1};
    r.ThermalCycles = "17";
    r.PressureRatio = "1.250";
    r.RecollLetter = "J";
    r.RecollNumber = "99";
    r.SampleRef = "OLDREF";
    r.SampMode = 1;
    r.PumpRef = "P9";
    r.SampStartDate = CivilDateTime{2026, 1, 2, 0, 0, 1};
    r.SampStartTime = CivilDateTime{2000, 1, 1, 8, 30, 0};
    r.SampEndDate = CivilDateTime{2026, 1, 3, 0, 0, 1};
    r.SampEndTime = CivilDateTime{2000, 1, 1, 16, 0, 2};
    r.StartFlowRate = "120";
    r.EndFlowRate = "110";
    return r;
}

sim::TagBlocks BlocksOf(const TagRecord& r) {
    const auto encoded = EncodeTagBlocks(r);
    sim::TagBlocks blocks;
    for (int i = 0; i < kTagBlockCount; ++i)
        blocks[static_cast<size_t>(i)] = encoded[static_cast<size_t>(i)];
    blocks[2] = kTagId;
    return blocks;
}

QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split("\r\n");
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Runs an action when the watched widget is shown or hidden.
class OnShowOrHide : public QObject {
public:
    OnShowOrHide(QEvent::Type type, QWidget* watched, std::function<void()> action)
        : type_(type), action_(std::move(action)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            action_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> action_;
};

class OnHide : public OnShowOrHide {
public:
    OnHide(QWidget* watched, std::function<void()> action)
        : OnShowOrHide(QEvent::Hide, watched, std::move(action)) {}
};

class OnShow : public OnShowOrHide {
public:
    OnShow(QWidget* watched, std::function<void()> action)
        : OnShowOrHide(QEvent::Show, watched, std::move(action)) {}
};

// The program in a temporary folder, its port 1 published by the simulated
// unit with the wire timing of a real unit.
class SimProgram {
public:
    explicit SimProgram(bool withUnit = true, const QLocale& locale = test::TestLocale(),
                        int codePage = CodePage::kWestern) {
        test::App();
        test::WriteListFile(Dir(), ListKind::Methods,
                            Numbered({"Method 1", "Method 2", "Method 3", "Method 4"}));
        test::WriteListFile(Dir(), ListKind::TubeTypes, Numbered({"ZQ", "PE", "CAMSCO"}));
        test::WriteListFile(Dir(), ListKind::Adsorbents,
                            Numbered({"Tenax TA", "Tenax GR", "Carbograph 1TD"}));
        test::WriteListFile(
            Dir(), ListKind::Statuses,
            Numbered({"Clear", "Conditioned", "In use", "Sampled", "Analysed", "Re-collected"}));
        if (withUnit) {
            sim::SimOptions o;
            o.linkPath = (Dir() + "/ports/COM1").toStdString();
            o.seedTag = false;
            unit = std::make_unique<sim::UnitSimulator>(o);
            unit->AddTag(BlocksOf(OldTube()));
            unit->PutInField(kTagId);
            unit->StartTranscript();
        }
        ProgramOptions options;
        options.programDir = Dir().toStdString();
        options.settingsFileName = (Dir() + "/Quendrix.ini").toStdString();
        options.locale = locale;
        options.codePage = CodePage(codePage);
        program = std::make_unique<Program>(options);
        driver = std::make_unique<ModalDriver>(&Form());
        program->Show();
    }
    ~SimProgram() {
        driver.reset();
        program.reset();
    }

    QString Dir() const { return dir_.path(); }
    TMainForm& Form() { return program->MainForm(); }
    sim::TagBlocks Tag() const { return unit->GetBlocks(kTagId); }
    QString LogFile(const char* kind) const {
        return Dir() + "/TagLogs/Tag_" + kind + "_" + QDate::currentDate().toString("yyyyMMdd") +
               ".csv";
    }
    QString LastEvent() {
        const QStringList lines = test::MainControls(Form()).Memo->toPlainText().split('\n');
        return lines.back();
    }
    std::vector<std::string> Commands() const { return unit->ReceivedLines(); }
    void Login() {
        test::Login(*driver, Form(), "KESTO", "KESTO");
        ASSERT_TRUE(Form().AdminMode());
        driver->Clear();
    }
    // All the operation buttons and the menu can be used (again).
    bool Usable() {
        TMainForm& f = Form();
        const test::MainControls ui(f);
        return !f.Busy() && ui.bnReadTag->isEnabled() && ui.bnStartSample->isEnabled() &&
               ui.bnEndSample->isEnabled() && ui.bnClearSample->isEnabled() &&
               ui.bnSampStartNow->isEnabled() && ui.File1->menuAction()->isEnabled() &&
               ui.bnWriteTube->isEnabled() == f.AdminMode();
    }

private:
    QTemporaryDir dir_;

public:
    std::unique_ptr<sim::UnitSimulator> unit;
    std::unique_ptr<Program> program;
    std::unique_ptr<ModalDriver> driver;
};

TEST(ThroughTheWindow, ReadTagInfoFillsEveryFieldAndLogsTheRead) {
    SimProgram p;
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.SampleComment->setText("kept");
    ui.bnReadTag->click();
    EXPECT_TRUE(p.driver->Boxes().empty()) << p.driver->Texts().join("|").toStdString();
    TagRecord expected = OldTube();
    expected.TagId = kTagIdText;
    EXPECT_EQ(f.Session().State().record, expected);
    EXPECT_EQ(ui.lbTagNo->text(), kTagIdText);
    EXPECT_EQ(ui.TubeType->currentText(), "PE");
    EXPECT_EQ(ui.SampleComment->text(), "kept");
    EXPECT_TRUE(p.LastEvent().endsWith(": TAG Read OK"));
    const QStringList rows = FileLines(p.LogFile("Read"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1].contains(",Read TAG,20070530-0042,K,4711,PE,Carbograph 1TD,14/03/2025,17,"
                                 "Method 4,1.250,Conditioned,\"OLDREF\",\"kept\",P9,Diffusive,"
                                 "02/01/2026 08:30:00,120,03/01/2026 16:00:02,110"))
        << rows[1].toStdString();
    EXPECT_EQ(p.Commands(), std::vector<std::string>{":r13\n"});
    EXPECT_TRUE(p.Usable());
}

TEST(ThroughTheWindow, ReadTubeInformationLeavesTheSampleFieldsAlone) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.SampleRef->setText("MINE");
    ui.StartFlowRate->setValue(77);
    ui.bnReadTube->click();
    EXPECT_EQ(ui.TubeNumber->text(), "4711");
    EXPECT_EQ(f.Session().State().record.PressureRatio, "1.250");
    EXPECT_EQ(ui.SampleRef->text(), "MINE");
    EXPECT_EQ(ui.StartFlowRate->value(), 77);
    EXPECT_TRUE(p.LastEvent().endsWith(": TAG read ok"));
    EXPECT_TRUE(FileLines(p.LogFile("Read")).value(1).contains(",Read Tube Info,"));
}

TEST(ThroughTheWindow, WriteTubeInformationWritesVerifiesAndLogs) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.TubeLetter->setText("B");
    ui.TubeNumber->setText("1234");
    ui.TubeType->setCurrentIndex(2);
    ui.Adsorbent->setCurrentIndex(0);
    ui.TDMethod->setCurrentIndex(1);
    ui.PackingDate->setDate(QDate(2026, 11, 30));
    ui.ThermalCycles->setValue(5);
    TagRecord ratio;
    ratio.PressureRatio = "2.5  ";
    f.Session().SetFields(ratio, FieldBit(TagField::PressureRatio));
    ui.cbClearSampleWrite->setChecked(true);

    // Refused: nothing reaches the unit.
    p.driver->AnswerConfirmations({"&No"});
    ui.bnWriteTube->click();
    EXPECT_TRUE(p.Commands().empty());

    ui.bnWriteTube->click();
    ASSERT_FALSE(p.driver->Boxes().empty());
    EXPECT_EQ(p.driver->Boxes().back().text,
              "This will overwrite the data currently on the TAG, Do you want to continue?");
    EXPECT_EQ(p.driver->Boxes().back().title, "Confirm");
    EXPECT_EQ(p.driver->Boxes().back().icon, QMessageBox::Question);
    const sim::TagBlocks tag = p.Tag();
    const std::map<int, std::string> meant{
        {1, "FEEFFE00"},  // fixed
        {3, "0004D202"},  // tube number 1234, tube type 2
        {4, "42000100"},  // letter "B", adsorbent 0, TD method 1, status 0
        {5, "26660000"},  // 30 November 2026: 9830 days after 1 January 2000
        {6, "00052005"},  // 5 cycles; ratio "2.5" is 2 and the digits after the point, 5
        {13, "20000000"}, // no re-collected tube
    };
    for (const auto& [b, text] : meant)
        EXPECT_EQ(tag[b], text) << "block " << b;
    for (int b = 7; b <= 12; ++b)
        EXPECT_EQ(tag[b], "00000000") << "block " << b;
    EXPECT_EQ(tag[2], kTagId);
    EXPECT_TRUE(p.LastEvent().endsWith(": Tube Information written successfully"));
    // The row names the tag written, whose TAG ID the window never read before.
    EXPECT_TRUE(FileLines(p.LogFile("Write"))
                    .value(1)
                    .contains(",Write Tube Info,20070530-0042,B,1234,CAMSCO,"));
    EXPECT_EQ(ui.lbTagNo->text(), kTagIdText);
    EXPECT_FALSE(p.program->ProgressWindow().isVisible());
    EXPECT_TRUE(p.Usable());
}

TEST(ThroughTheWindow, ClearTagTubeInfoErasesTheTubeAndResetsTheSampleFields) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.TubeNumber->setText("55");
    ui.SampleRef->setText("GONE");
    ui.ClearTube->click();
    EXPECT_EQ(p.driver->Boxes().back().text,
              "This will erase all the tube data currently on the TAG, Do you want to continue?");
    const sim::TagBlocks tag = p.Tag();
    for (int b : {3, 4, 5, 6, 13})
        EXPECT_EQ(tag[b], "00000000") << "block " << b;
    EXPECT_EQ(tag[7], BlocksOf(OldTube())[7]); // the sample part stays
    EXPECT_TRUE(p.LastEvent().endsWith(": Tube Information cleared successfully"));
    EXPECT_EQ(ui.TubeNumber->text(), "0"); // the cleared tube, as read back
    EXPECT_EQ(ui.lbTagNo->text(), kTagIdText);
    EXPECT_EQ(ui.SampleRef->text(), "");
    EXPECT_EQ(ui.StartFlowRate->value(), 0);
    EXPECT_EQ(ui.EndFlowRate->value(), 0);
    EXPECT_FALSE(QFile::exists(p.LogFile("Write")));
}

TEST(ThroughTheWindow, StartSampleWritesThePickersAsTheUserLeftThem) {
    SimProgram p;
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.cbUseCurrentTimeStart->setChecked(false);
    ui.SampleRef->setText("S-0815");
    ui.PumpRef->setText("P1");
    ui.SampMode->setCurrentIndex(0);
    ui.SampStartDate->setDate(QDate(2026, 12, 6));
    ui.SampStartTime->setTime(QTime(0, 0, 0));
    ui.StartFlowRate->setValue(150);
    ui.EndFlowRate->setValue(140);
    ui.bnStartSample->click();
    EXPECT_EQ(p.driver->Boxes().back().text,
              "This will overwrite the sample data currently on the TAG, Do you want to continue?");
    const sim::TagBlocks tag = p.Tag();
    const std::map<int, std::string> meant{
        {7, "2020532D"},  // "  S-": the reference fills the 8 places from the right
        {8, "30383135"},  // "0815"
        {9, "00205031"},  // pumped, pump " P1"
        {10, "266C0000"}, // 6 December 2026 at midnight
        {12, "0096008C"}, // flow rates 150 and 140
    };
    for (const auto& [b, text] : meant)
        EXPECT_EQ(tag[b], text) << "block " << b;
    EXPECT_EQ(tag[11], BlocksOf(OldTube())[11]);
    EXPECT_TRUE(p.LastEvent().endsWith(": Sample start Information written successfully"));
    EXPECT_TRUE(FileLines(p.LogFile("Write"))
                    .value(1)
                    .contains(",\"S-0815\",\"\",P1,Pumped,06/12/2026,150,"));
}

// A text set through the accessibility interface, as a screen reader's or an
// automation tool's editing does: the editable-text interface passes by the
// edit box's validator.
void SetTextAccessibly(QLineEdit* edit, const QString& text) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->editableTextInterface(), nullptr);
    face->editableTextInterface()->replaceText(0, static_cast<int>(edit->text().size()), text);
    ASSERT_EQ(edit->text(), text) << "the accessibility interface did not set the text";
}

// A sample reference of Polish letters: written and read back whole where the
// code page holds them (Central European), refused where it does not, and
// never written with "?" in their place.
TEST(ThroughTheWindow, ATextTheCodePageCannotHoldIsRefusedNeverWrittenAsQuestionMarks) {
    const QString lodz = QString::fromUtf8("\u0141\u00D3D\u01791"); // ŁÓDŹ1
    struct Case {
        int codePage;
        bool written;
    };
    for (const Case c : {Case{1250, true}, Case{1252, false}}) {
        SCOPED_TRACE(c.codePage);
        SimProgram p(true, test::TestLocale(), c.codePage);
        TMainForm& f = p.Form();
        const test::MainControls ui(f);
        SetTextAccessibly(ui.SampleRef, lodz);
        ui.bnStartSample->click();
        const sim::TagBlocks tag = p.Tag();
        if (c.written) {
            EXPECT_EQ(tag[7], "202020A3");
            EXPECT_EQ(tag[8], "D3448F31");
            EXPECT_TRUE(p.LastEvent().endsWith(": Sample start Information written successfully"));
            EXPECT_TRUE(FileLines(p.LogFile("Write"))
                            .value(1)
                            .contains(QString::fromLatin1(",\"\xA3\xD3\x44\x8F"
                                                          "1\",")));
            ui.SampleRef->clear();
            ui.bnReadTag->click();
            EXPECT_EQ(ui.SampleRef->text(), lodz);
            continue;
        }
        EXPECT_EQ(p.driver->Texts().join("|"),
                  QString::fromUtf8("Sample Ref holds \"\u0141\", which a tag cannot store."));
        EXPECT_EQ(tag, BlocksOf(OldTube()));
        EXPECT_EQ(p.Commands(), std::vector<std::string>{});
        EXPECT_TRUE(ui.Memo->toPlainText().isEmpty());
        EXPECT_FALSE(QFile::exists(p.LogFile("Write")));
        EXPECT_EQ(ui.SampleRef->text(), lodz); // kept for the user to mend
        // Mended, the write goes ahead.
        ui.SampleRef->setText("LODZ1");
        p.driver->Clear();
        ui.bnStartSample->click();
        EXPECT_EQ(p.Tag()[8], "4F445A31");
        EXPECT_TRUE(p.LastEvent().endsWith(": Sample start Information written successfully"));
    }
}

// A sample reference written on a Central European PC ("ŁÓDŹ1") and read on
// a Western European one, which leaves its byte 0x8F undefined: the box shows
// the replacement mark rather than an invisible control character, and the
// byte goes back to the tag and the log as it came, also once another letter
// is typed. A mark pasted in has no byte behind it and is refused.
TEST(ThroughTheWindow, AByteTheCodePageLeavesUndefinedShowsAsAMarkAndIsWrittenBackAsItCame) {
    SimProgram p;
    TagRecord tube = OldTube();
    tube.SampleRef = "\xA3\xD3\x44\x8F\x31";
    p.unit->SetBlocks(kTagId, BlocksOf(tube));
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.bnReadTag->click();
    EXPECT_EQ(ui.SampleRef->text(), QString::fromUtf8("\u00A3\u00D3D\uFFFD1"));
    EXPECT_EQ(f.Session().State().record.SampleRef, tube.SampleRef);
    EXPECT_TRUE(FileLines(p.LogFile("Read"))
                    .value(1)
                    .contains(QString::fromLatin1(",\"\xA3\xD3\x44\x8F"
                                                  "1\",")));

    ui.SampleRef->end(false);
    test::TypeText(ui.SampleRef, "2");
    EXPECT_EQ(ui.SampleRef->text(), QString::fromUtf8("\u00A3\u00D3D\uFFFD12"));
    ui.bnStartSample->click();
    EXPECT_TRUE(p.LastEvent().endsWith(": Sample start Information written successfully"));
    EXPECT_EQ(p.Tag()[7], "2020A3D3");
    EXPECT_EQ(p.Tag()[8], "448F3132");
    EXPECT_TRUE(FileLines(p.LogFile("Write"))
                    .value(1)
                    .contains(QString::fromLatin1(",\"\xA3\xD3\x44\x8F"
                                                  "12\",")));

    p.driver->Clear();
    SetTextAccessibly(ui.SampleRef, ui.SampleRef->text() + QChar(0xFFFD));
    ui.bnStartSample->click();
    EXPECT_EQ(p.driver->Texts().join("|"),
              QString::fromUtf8("Sample Ref holds \"\uFFFD\", which a tag cannot store."));
    EXPECT_EQ(p.Tag()[8], "448F3132");
}

TEST(ThroughTheWindow, EndSampleKeepsTheStartFlowAndSetsTheStatus) {
    SimProgram p;
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.bnReadTag->click(); // the form now shows the tag
    ui.cbSetTubeStatus->setChecked(true);
    ui.SampEndStatus->setCurrentIndex(4);
    ui.StartFlowRate->setValue(999); // not written: the tag's start flow stays
    ui.EndFlowRate->setValue(90);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    ui.bnEndSample->click();
    const sim::TagBlocks tag = p.Tag();
    EXPECT_EQ(tag[12], "0078005A"); // 120 kept, 90 written
    EXPECT_EQ(tag[4].substr(6), "04");
    EXPECT_EQ(tag[4].substr(0, 6), BlocksOf(OldTube())[4].substr(0, 6));
    EXPECT_EQ(ui.TubeStatus->currentText(), "Analysed");
    EXPECT_GE(QDateTime(ui.SampEndDate->date(), ui.SampEndTime->time()), before);
    EXPECT_TRUE(p.LastEvent().endsWith(": Sample end Information written successfully"));
    // The row holds the tag as read back: the status it now has, and the
    // start flow rate it kept.
    const QString row = FileLines(p.LogFile("Write")).value(1);
    EXPECT_TRUE(row.contains(",Write Sample End,")) << row.toStdString();
    EXPECT_TRUE(row.contains(",Analysed,")) << row.toStdString();
    EXPECT_TRUE(row.contains(",120,")) << row.toStdString();
    EXPECT_FALSE(row.contains(",999,")) << row.toStdString();
    EXPECT_EQ(ui.StartFlowRate->value(), 120);
}

TEST(ThroughTheWindow, ClearTagInfoErasesTheSampleAndSetsTheStatus) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.cbClearSampStatus->setChecked(true);
    ui.ClearSampStatus->setCurrentIndex(5);
    ui.SampleComment->setText("stays");
    ui.bnClearSample->click();
    EXPECT_EQ(p.driver->Boxes().back().text,
              "This will erase all the sample data currently on the TAG, Do you want to continue?");
    const sim::TagBlocks tag = p.Tag();
    for (int b = 7; b <= 12; ++b)
        EXPECT_EQ(tag[b], "00000000") << "block " << b;
    EXPECT_EQ(tag[4].substr(6), "05");
    EXPECT_EQ(ui.TubeStatus->currentIndex(), 5);
    // A selection by the program: the re-collected fields stay as they were.
    EXPECT_TRUE(ui.RecollLetter->isHidden());
    EXPECT_EQ(ui.SampMode->currentText(), "Pumped");
    EXPECT_EQ(ui.SampleComment->text(), "stays");
    EXPECT_TRUE(p.LastEvent().endsWith(": Sample Information cleared successfully"));
    EXPECT_FALSE(QFile::exists(p.LogFile("Write")));
}

TEST(ThroughTheWindow, NowButtonsSetTheirPickersToNow) {
    SimProgram p;
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.SampStartDate->setDate(QDate(2001, 1, 1));
    ui.SampEndDate->setDate(QDate(2001, 1, 1));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ui.bnSampStartNow->click();
    EXPECT_GE(QDateTime(ui.SampStartDate->date(), ui.SampStartTime->time()), before);
    EXPECT_EQ(ui.SampEndDate->date(), QDate(2001, 1, 1));
    ui.bnSampEndNow->click();
    EXPECT_GE(QDateTime(ui.SampEndDate->date(), ui.SampEndTime->time()), before);
    EXPECT_TRUE(p.Commands().empty());
}

TEST(ThroughTheWindow, NoTagInTheFieldIsReportedAndTheWindowStaysUsable) {
    SimProgram p;
    p.unit->TakeOut();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.bnReadTag->click();
    EXPECT_EQ(p.driver->Texts(), QStringList({"TAG Read Failed"}));
    EXPECT_TRUE(p.LastEvent().endsWith(": TAG Read Failed"));
    EXPECT_EQ(ui.lbTagNo->text(), " ");
    p.driver->Clear();
    ui.bnEndSample->click();
    EXPECT_EQ(p.driver->Texts().back(), "Unable to detect TAG, please check and try again");
    EXPECT_TRUE(p.Usable());
}

TEST(ThroughTheWindow, AnUnpluggedUnitShowsTheSerialErrorAndTheProgramGoesOn) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    // The cable comes out after the third block written.
    p.unit->AddFault(sim::Fault::UnplugAfter(3).On(sim::KindBit(sim::CommandKind::Write)));
    ui.bnWriteTube->click();
    ASSERT_GE(p.driver->Boxes().size(), 2u);
    const test::SeenBox& error = p.driver->Boxes().back();
    EXPECT_EQ(error.title, "Quendrix");
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    // The serial layer's message ends in ")": shown unchanged.
    EXPECT_TRUE(error.text.endsWith(" (win error code: 5)")) << error.text.toStdString();
    EXPECT_FALSE(p.program->ProgressWindow().isVisible());
    EXPECT_TRUE(p.Usable());
    EXPECT_FALSE(p.LastEvent().contains("written successfully"));
}

TEST(ThroughTheWindow, AConversionErrorGetsItsFullStopAndWritesNothing) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.PressureRatio->clear();
    ui.PressureRatio->setCursorPosition(0);
    QTest::keyClicks(ui.PressureRatio, "-");
    ASSERT_EQ(f.Session().State().record.PressureRatio, "-.   ");
    ui.bnWriteTube->click();
    ASSERT_EQ(p.driver->Boxes().size(), 2u);
    EXPECT_EQ(p.driver->Boxes()[1].text, "'-' is not a valid integer value.");
    EXPECT_EQ(p.driver->Boxes()[1].icon, QMessageBox::Critical);
    EXPECT_TRUE(p.Commands().empty());
    EXPECT_TRUE(ui.Memo->toPlainText().isEmpty());
    EXPECT_TRUE(p.Usable());
}

TEST(ThroughTheWindow, WithThePortClosedEachOperationFailsAtItsFirstSerialStep) {
    SimProgram p(/*withUnit=*/false);
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ASSERT_EQ(p.driver->Texts().value(0),
              "Unable to open Comms Port. Please check port settings and try again");
    p.driver->Clear();
    ui.bnReadTag->click();
    ASSERT_EQ(p.driver->Boxes().size(), 1u);
    EXPECT_TRUE(p.driver->Boxes()[0].text.endsWith("(win error code: 9)"))
        << p.driver->Boxes()[0].text.toStdString();
    EXPECT_TRUE(p.Usable());
    // Nothing but the start-up line in the event log.
    EXPECT_EQ(ui.Memo->toPlainText().count('\n'), 0);
}

TEST(ThroughTheWindow, WhileAnOperationRunsNothingElseStartsAndLateClicksAreDropped) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    bool checked = false;
    bool wasBusy = false;
    QStringList enabledMeanwhile;
    // Runs from the event pump between two block writes.
    QTimer::singleShot(40, &f, [&] {
        checked = true;
        wasBusy = f.Busy();
        if (!wasBusy)
            return;
        for (QWidget* w : std::initializer_list<QWidget*>{
                 ui.bnReadTag, ui.bnReadTube, ui.bnWriteTube, ui.ClearTube, ui.bnStartSample,
                 ui.bnEndSample, ui.bnClearSample, ui.bnSampStartNow, ui.bnSampEndNow})
            if (w->isEnabled())
                enabledMeanwhile << w->objectName();
        if (ui.File1->menuAction()->isEnabled())
            enabledMeanwhile << "File menu";
        ui.bnReadTag->click(); // a click delivered at once
        ui.AdminMode1->trigger();
        f.close(); // closing mid-operation is refused
    });
    // A click that comes in after the last block is written, when the
    // operation no longer lets events through: it is still waiting in the
    // queue when the operation ends.
    bool posted = false;
    OnHide lateClick(&p.program->ProgressWindow(), [&] {
        posted = true;
        const QPoint centre = ui.bnStartSample->rect().center();
        const QPoint global = ui.bnStartSample->mapToGlobal(centre);
        QCoreApplication::postEvent(
            ui.bnStartSample, new QMouseEvent(QEvent::MouseButtonPress, centre, global,
                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(ui.bnStartSample,
                                    new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    ui.bnWriteTube->click();
    QTest::qWait(50);
    ASSERT_TRUE(posted);
    ASSERT_TRUE(checked);
    ASSERT_TRUE(wasBusy) << "the check ran after the operation";
    EXPECT_TRUE(enabledMeanwhile.isEmpty()) << enabledMeanwhile.join(", ").toStdString();
    // Only the write ran: its confirmation, and no box from another operation.
    EXPECT_EQ(p.driver->Texts(),
              QStringList({"This will overwrite the data currently on the TAG, Do you want to "
                           "continue?"}));
    const auto commands = p.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), ":r13\n"), 1);
    EXPECT_TRUE(p.LastEvent().endsWith(": Tube Information written successfully"));
    EXPECT_EQ(ui.Memo->toPlainText().count('\n'), 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(p.Usable());
}

TEST(ThroughTheWindow, PreferencesOkReopensThePortAndReloadsTheLists) {
    SimProgram p;
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    test::WriteListFile(p.Dir(), ListKind::TubeTypes, Numbered({"ZQ", "PE", "CAMSCO", "NEW"}));
    auto press = [](const char* button) {
        return [button](QDialog& dialog) {
            auto* prefs = qobject_cast<TPreferences*>(&dialog);
            ASSERT_NE(prefs, nullptr);
            test::FindControl<QPushButton>(*prefs,
                                           std::string(button) == "OK" ? "bnOK" : "bnCancel")
                ->click();
        };
    };
    p.driver->OnDialog(press("Cancel"));
    ui.Preferences1->trigger();
    EXPECT_EQ(ui.TubeType->count(), 3);
    p.driver->OnDialog(press("OK"));
    ui.Preferences1->trigger();
    EXPECT_EQ(ui.TubeType->count(), 4);
    EXPECT_TRUE(p.program->Port().IsOpen());
    // The port works after being opened again.
    ui.bnReadTag->click();
    EXPECT_TRUE(p.LastEvent().endsWith(": TAG Read OK"));
    EXPECT_TRUE(p.Usable());
}

TEST(ThroughTheWindow, PreferencesOkOnAPortThatWillNotOpenSaysSoAndStillReloadsTheLists) {
    SimProgram p;
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    test::WriteListFile(p.Dir(), ListKind::TubeTypes, Numbered({"ZQ", "PE", "CAMSCO", "NEW"}));
    ASSERT_TRUE(p.program->Port().IsOpen());
    p.driver->OnDialog([&](QDialog& dialog) {
        auto* prefs = qobject_cast<TPreferences*>(&dialog);
        ASSERT_NE(prefs, nullptr);
        // The unit goes away while the dialog is open: its port is still
        // listed and chosen, but can no longer be opened.
        p.unit.reset();
        test::FindControl<QPushButton>(*prefs, "bnOK")->click();
    });
    ui.Preferences1->trigger();
    EXPECT_EQ(p.driver->Texts(),
              QStringList({"", "Unable to open Comms Port. Please check port settings and try "
                               "again"}));
    EXPECT_EQ(p.driver->Boxes().back().title, "Quendrix");
    EXPECT_FALSE(p.program->Port().IsOpen()); // the old port was closed as well
    EXPECT_EQ(ui.TubeType->count(), 4);       // the lists were reloaded all the same
    EXPECT_TRUE(p.LastEvent().contains(": COM1 ")) << p.LastEvent().toStdString();
    EXPECT_TRUE(p.LastEvent().contains(" could not be opened: ")) << p.LastEvent().toStdString();
    EXPECT_TRUE(p.Usable());
}

// Locales whose own digits are not 0-9 (Arabic, Persian) and one whose long
// time format holds words of its own (Thai): the spin boxes show the locale's
// digits, yet the tag and the CSV file get the numbers, and the CSV file's
// dates are whole.
TEST(ThroughTheWindow, NumbersAndDatesReachTheTagAndTheCsvFileWholeInEveryLocale) {
    struct Case {
        const char* locale;
        const char* packingDate; // column 8
        // Column 17: 14:05:09 as the tag holds it, in steps of 2 seconds.
        const char* sampleStart;
    };
    const Case cases[] = {
        {"en_GB", "30/11/2026", "13/12/2026 14:05:08"},
        {"ar_EG", "2026-11-30", "2026-12-13 14:05:08"},
        {"fa_IR", "2026-11-30", "2026-12-13 14:05:08"},
        {"th_TH", "30/11/2026", "2026-12-13 14:05:08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const QLocale locale(QString::fromLatin1(c.locale));
        SimProgram p(true, locale);
        p.Login();
        TMainForm& f = p.Form();
        const test::MainControls ui(f);
        ui.PackingDate->setDate(QDate(2026, 11, 30));
        ui.ThermalCycles->setValue(1234);
        ui.cbUseCurrentTimeStart->setChecked(false);
        // The boxes show the locale's own digits.
        EXPECT_EQ(ui.ThermalCycles->text(), locale.toString(1234).remove(locale.groupSeparator()));

        ui.bnWriteTube->click();
        EXPECT_TRUE(p.LastEvent().endsWith(": Tube Information written successfully"))
            << p.LastEvent().toStdString();
        EXPECT_EQ(p.Tag()[6].substr(0, 4), "04D2"); // 1234 thermal cycles
        // The window now shows the tag's sample; the new one is entered over it.
        ui.SampStartDate->setDate(QDate(2026, 12, 13));
        ui.SampStartTime->setTime(QTime(14, 5, 9));
        ui.StartFlowRate->setValue(150);
        ui.EndFlowRate->setValue(140);
        ui.bnStartSample->click();
        EXPECT_TRUE(p.LastEvent().endsWith(": Sample start Information written successfully"))
            << p.LastEvent().toStdString();
        EXPECT_EQ(p.Tag()[12], "0096008C"); // 150 and 140 ml/min
        ui.EndFlowRate->setValue(1100);
        ui.bnEndSample->click();
        EXPECT_TRUE(p.LastEvent().endsWith(": Sample end Information written successfully"))
            << p.LastEvent().toStdString();
        EXPECT_EQ(p.Tag()[12], "0096044C");
        EXPECT_TRUE(p.driver->Texts().filter("valid integer").isEmpty())
            << p.driver->Texts().join(" | ").toStdString();

        const QStringList rows = FileLines(p.LogFile("Write"));
        ASSERT_EQ(rows.size(), 4);
        for (const QString& row : rows)
            EXPECT_FALSE(row.contains('?')) << row.toStdString();
        const QStringList tube = rows[1].split(',');
        const QStringList start = rows[2].split(',');
        const QStringList end = rows[3].split(',');
        ASSERT_EQ(tube.size(), 20);
        ASSERT_EQ(start.size(), 20);
        ASSERT_EQ(end.size(), 20);
        EXPECT_EQ(tube[7], c.packingDate);
        EXPECT_EQ(tube[8], "1234");
        EXPECT_EQ(start[16], c.sampleStart);
        EXPECT_EQ(start[17], "150");
        EXPECT_EQ(start[19], "140");
        EXPECT_EQ(end[19], "1100");
    }
}

TEST(ThroughTheWindow, TubeNumbersLongerThanTheBoxTakesAreShownLoggedAndWrittenBackWhole) {
    SimProgram p;
    TagRecord tube = OldTube();
    tube.TubeNumber = "16777215"; // the most the tag holds
    tube.RecollNumber = "1048575";
    p.unit->SetBlocks(kTagId, BlocksOf(tube));
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.bnReadTag->click();
    EXPECT_EQ(ui.TubeNumber->text(), "16777215");
    EXPECT_EQ(ui.RecollNumber->text(), "1048575");
    EXPECT_TRUE(FileLines(p.LogFile("Read")).value(1).contains(",K,16777215,PE,"));

    ui.bnWriteTube->click();
    EXPECT_TRUE(p.LastEvent().endsWith(": Tube Information written successfully"));
    EXPECT_EQ(p.Tag()[3], BlocksOf(tube)[3]);
    EXPECT_EQ(p.Tag()[13], BlocksOf(tube)[13]);
    EXPECT_TRUE(FileLines(p.LogFile("Write")).value(1).contains(",K,16777215,PE,"));

    // Typing keeps its limit of six characters, also once a long number
    // has been shown, and a shown number can be shortened.
    ui.TubeNumber->end(false);
    test::TypeText(ui.TubeNumber, "9");
    EXPECT_EQ(ui.TubeNumber->text(), "16777215");
    ui.TubeNumber->backspace();
    EXPECT_EQ(ui.TubeNumber->text(), "1677721");
    ui.TubeNumber->clear();
    test::TypeText(ui.TubeNumber, "12345678");
    EXPECT_EQ(ui.TubeNumber->text(), "123456");
}

TEST(ThroughTheWindow, FieldsCannotBeChangedWhileBlocksAreWrittenSoTheRowRecordsWhatWasWritten) {
    SimProgram p;
    p.Login();
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    ui.TubeNumber->setText("1234");
    ui.ThermalCycles->setValue(7);
    ui.SampleRef->setText("S1");
    const QList<QWidget*> fields = {
        ui.TubeLetter,      ui.TubeNumber,    ui.TubeType,          ui.Adsorbent,
        ui.PackingDate,     ui.ThermalCycles, ui.TDMethod,          ui.PressureRatio,
        ui.TubeStatus,      ui.RecollLetter,  ui.RecollNumber,      ui.cbClearSampleWrite,
        ui.SampleRef,       ui.SampleComment, ui.PumpRef,           ui.SampMode,
        ui.SampStartDate,   ui.SampStartTime, ui.StartFlowRate,     ui.cbUseCurrentTimeStart,
        ui.SampEndDate,     ui.SampEndTime,   ui.EndFlowRate,       ui.cbUseCurrentTimeEnd,
        ui.cbSetTubeStatus, ui.SampEndStatus, ui.cbClearSampStatus, ui.ClearSampStatus};
    bool typed = false;
    QStringList editable;
    // Posted when the progress window appears, so it runs from the event pump
    // between two block writes, as a user's keys would.
    OnShow whileWriting(&p.program->ProgressWindow(), [&] {
        QTimer::singleShot(0, &f, [&] {
            typed = true;
            for (QWidget* w : fields)
                if (w->isEnabled())
                    editable << w->objectName();
            test::TypeText(ui.TubeNumber, "9");
            QTest::keyClick(ui.ThermalCycles, Qt::Key_Up);
            test::TypeText(ui.SampleRef, "X");
        });
    });
    ui.bnWriteTube->click();
    ASSERT_TRUE(typed);
    EXPECT_TRUE(editable.isEmpty()) << editable.join(", ").toStdString();
    EXPECT_EQ(ui.TubeNumber->text(), "1234");
    EXPECT_EQ(ui.ThermalCycles->value(), 7);
    EXPECT_TRUE(p.LastEvent().endsWith(": Tube Information written successfully"));
    EXPECT_EQ(ui.SampleRef->text(), "OLDREF"); // the tag's sample, shown as read back
    // The row holds what the tag holds.
    EXPECT_EQ(p.Tag()[3], EncodeTagBlocks(f.Session().State().record)[3]);
    EXPECT_TRUE(FileLines(p.LogFile("Write")).value(1).contains(",1234,"));
    EXPECT_TRUE(FileLines(p.LogFile("Write")).value(1).contains(",\"OLDREF\","));
    // Afterwards every field can be edited again.
    for (QWidget* w : fields)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

// Under 1258 a letter whose tone mark the code page has no letter for is
// written as the letter and the combining mark: the box takes "Mẫu số 1" as
// 8 letters, but it is 10 bytes, and the tag has 8 for the Sample Ref. It is
// refused before anything is asked or sent, never written cut short.
TEST(ThroughTheWindow, ATextWhoseBytesDoNotFitItsFieldIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* field;
        const char* text;
        const char* typed; // what typing it lets in: as many bytes as fit
        const char* message;
    } cases[] = {
        {"SampleRef", "M\u1EABu s\u1ED1 1", "M\u1EABu s\u1ED1",
         "Sample Ref must be at most 8 characters on the tag, where a letter with a mark written "
         "apart counts as 2."},
        {"TubeLetter", "\u1EA4", "",
         "Tube Letter must be at most 1 character on the tag, where a letter with a mark written "
         "apart counts as 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        SimProgram p(true, test::TestLocale(), 1258);
        p.Login();
        TMainForm& f = p.Form();
        const test::MainControls ui(f);
        auto* edit = test::FindControl<QLineEdit>(f, c.field);
        edit->clear();
        test::TypeText(edit, QString::fromUtf8(c.text));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed));
        // A key refused at the limit, once some text is in, says why where
        // the user looks.
        if (*c.typed) {
            EXPECT_EQ(edit->toolTip(), QString::fromUtf8(c.message).chopped(1));
        }
        // Set past the box's checks, the operation refuses it.
        SetTextAccessibly(edit, QString::fromUtf8(c.text));
        QPushButton* button =
            std::string(c.field) == "SampleRef" ? ui.bnStartSample : ui.bnWriteTube;
        button->click();
        EXPECT_EQ(p.driver->Texts().join("|"), QString::fromUtf8(c.message));
        EXPECT_EQ(p.Commands(), std::vector<std::string>{});
        EXPECT_EQ(p.Tag(), BlocksOf(OldTube()));
        EXPECT_FALSE(QFile::exists(p.LogFile("Write")));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.text)); // kept for the user to mend
        EXPECT_TRUE(p.Usable());
    }
}

// The row records the tube on the unit, whichever tube the window last read:
// two tubes swapped on the unit between Start Sample and End Sample.
TEST(ThroughTheWindow, EveryRowNamesTheTubeOnTheUnitAsItsTagReadsBack) {
    SimProgram p;
    TMainForm& f = p.Form();
    const test::MainControls ui(f);
    TagRecord second = OldTube();
    second.TubeLetter = "M";
    second.TubeNumber = "815";
    second.SampleRef = "";
    sim::TagBlocks secondBlocks = BlocksOf(second);
    secondBlocks[2] = "0A930007"; // made 31 May 2007, serial 7
    const std::string secondId = p.unit->AddTag(secondBlocks);
    ui.cbUseCurrentTimeStart->setChecked(false);
    ui.cbUseCurrentTimeEnd->setChecked(false);

    // Tube 1 read and started.
    ui.bnReadTag->click();
    ui.SampleRef->setText("RUN-A");
    ui.SampMode->setCurrentIndex(0); // pumped: the run has a volume
    ui.SampStartDate->setDate(QDate(2026, 11, 20));
    ui.SampStartTime->setTime(QTime(9, 0, 0));
    ui.StartFlowRate->setValue(100);
    ui.EndFlowRate->setValue(100);
    ui.bnStartSample->click();
    ASSERT_TRUE(p.LastEvent().endsWith(": Sample start Information written successfully"));

    // Tube 2 put on the unit and started without a read: its row names it,
    // and the window shows it.
    p.unit->PutInField(secondId);
    ui.SampleRef->setText("RUN-B");
    ui.SampStartTime->setTime(QTime(10, 0, 0));
    ui.StartFlowRate->setValue(150);
    ui.bnStartSample->click();
    ASSERT_TRUE(p.LastEvent().endsWith(": Sample start Information written successfully"));
    EXPECT_EQ(ui.lbTagNo->text(), "20070531-0007");
    EXPECT_EQ(ui.TubeNumber->text(), "815");

    // Tube 1 back on the unit and ended: its own reference, start time and
    // start flow rate, not those the window last wrote to tube 2.
    p.unit->PutInField(kTagId);
    ui.SampEndDate->setDate(QDate(2026, 11, 21));
    ui.SampEndTime->setTime(QTime(9, 0, 0));
    ui.bnEndSample->click();
    ASSERT_TRUE(p.LastEvent().endsWith(": Sample end Information written successfully"));
    EXPECT_EQ(ui.lbTagNo->text(), kTagIdText);
    EXPECT_EQ(ui.SampleRef->text(), "RUN-A");
    EXPECT_EQ(ui.SampStartTime->time(), QTime(9, 0, 0));
    EXPECT_EQ(ui.StartFlowRate->value(), 100);

    const QStringList rows = FileLines(p.LogFile("Write"));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[1].contains(",Write Sample Start,20070530-0042,K,4711,"))
        << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(",Write Sample Start,20070531-0007,M,815,"))
        << rows[2].toStdString();
    EXPECT_TRUE(rows[2].contains(",\"RUN-B\",")) << rows[2].toStdString();
    EXPECT_TRUE(rows[3].contains(",Write Sample End,20070530-0042,K,4711,"))
        << rows[3].toStdString();
    EXPECT_TRUE(rows[3].contains(",\"RUN-A\",")) << rows[3].toStdString();
    EXPECT_TRUE(rows[3].contains(",20/11/2026 09:00:00,100,21/11/2026 09:00:00,100"))
        << rows[3].toStdString();

    // The lab's records agree with the tags.
    const std::string logs = (p.Dir() + "/TagLogs").toStdString();
    const auto samples = test::RunProcess("quendrix-tool", {"samples", "--logs", logs});
    ASSERT_EQ(samples.exitCode, 0) << samples.err;
    const std::string run = "20070530-0042,K,4711,\"RUN-A\",P9,Pumped,";
    const auto at = samples.out.find(run);
    ASSERT_NE(at, std::string::npos) << samples.out;
    const std::string line = samples.out.substr(at, samples.out.find('\n', at) - at);
    EXPECT_NE(line.find(",100,100,1440,144,"), std::string::npos) << line;
    EXPECT_EQ(samples.out.find("RUN-B"), std::string::npos) << "tube 2's run has not ended";
    const auto tubes = test::RunProcess("quendrix-tool", {"tubes", "--logs", logs});
    ASSERT_EQ(tubes.exitCode, 0) << tubes.err;
    EXPECT_NE(tubes.out.find("\n20070531-0007,M,815,"), std::string::npos) << tubes.out;
    EXPECT_NE(tubes.out.find("\n20070530-0042,K,4711,"), std::string::npos) << tubes.out;
}

} // namespace
} // namespace qx
