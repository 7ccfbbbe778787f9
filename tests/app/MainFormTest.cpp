// The main window as built: its controls, defaults, limits and tab order,
// the state after the first showing, the fields as the operations see them,
// the masked pressure ratio, the 8-bit text fields and the event log.
#include "AppTestSupport.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/tag/TagCodec.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace qx {
namespace {

using test::ModalDriver;
using test::WindowRig;

// Whether the form holds any text marked as one the code page cannot hold.
bool AnyUnstorable(const FormState& state) {
    return UnstorableText(state, {.onTag = ~TagFieldMask{0}, .csvRow = true}).has_value();
}

QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The named control a widget belongs to (a list's or spin box's inner edit
// counts as the control itself), or nothing.
QString ControlOf(const QWidget* w, const QStringList& names) {
    for (; w; w = w->parentWidget())
        if (names.contains(w->objectName()))
            return w->objectName();
    return {};
}

TEST(MainWindow, HasEveryControlWithItsCaptionDefaultAndLimit) {
    WindowRig rig;
    TMainForm& f = rig.Create();
    const test::MainControls ui(f);
    EXPECT_EQ(f.objectName(), "MainForm");
    EXPECT_EQ(f.windowTitle(), "Quendrix"); // until it is first shown
    EXPECT_FALSE(f.AdminMode());

    const struct {
        const char* name;
        const char* caption;
    } captions[] = {
        {"TubeGroup", " Tube Information "},
        {"SampleStartGroup", " Sample Start Information "},
        {"SampleEndGroup", " Sample End Information "},
        {"LogGroup", " Event Log "},
        {"ClearTagGroup", " Clear TAG Sample Information "},
        {"LogoGroup", ""},
        {"bnReadTag", "Read TAG Info"},
        {"bnReadTube", "Read Tube Information"},
        {"bnWriteTube", "Write Tube Information"},
        {"ClearTube", "Clear TAG Tube Info"},
        {"cbClearSampleWrite", "Clear Sample Info on Write?"},
        {"bnSampStartNow", "Now"},
        {"cbUseCurrentTimeStart", "Use Current Time for Sample Start Time"},
        {"bnStartSample", "Start Sample"},
        {"bnSampEndNow", "Now"},
        {"cbUseCurrentTimeEnd", "Use Current Time for Sample End Time"},
        {"cbSetTubeStatus", "Set tube status to:"},
        {"bnEndSample", "End Sample"},
        {"bnClearSample", "Clear TAG Info"},
        {"cbClearSampStatus", "Set tube status to:"},
        {"lbRecollected", "Tube re-collected from"},
        {"lbTagNo", " "},
    };
    for (const auto& c : captions) {
        QWidget* w = f.findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        QString text;
        if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        EXPECT_EQ(text, c.caption) << c.name;
    }

    // Labels beside their controls.
    QStringList labels;
    for (QLabel* l : f.findChildren<QLabel*>())
        labels << l->text();
    for (const char* label :
         {"Tube Letter/Number", "TAG ID", "Tube Type", "Adsorbent Packing", "Packing Date",
          "Number of Thermal Cycles", "TD Method", "Pressure Ratio", "Tube Status", "Sample Ref",
          "Sample Comments", "Pump Reference", "Sampling Mode", "Sample Start Time",
          "Start Flow Rate", "ml/min", "Sample  End Time", "End Flow Rate"})
        EXPECT_TRUE(labels.contains(label)) << label;

    const struct {
        QLineEdit* edit;
        int maxLength;
        const char* text;
    } edits[] = {
        {ui.TubeLetter, 1, ""},        {ui.TubeNumber, 6, "0"}, {ui.RecollLetter, 1, ""},
        {ui.RecollNumber, 6, "0"},     {ui.SampleRef, 8, ""},   {ui.PumpRef, 3, ""},
        {ui.SampleComment, 32767, ""},
    };
    for (const auto& e : edits) {
        EXPECT_EQ(e.edit->maxLength(), e.maxLength) << e.edit->objectName().toStdString();
        EXPECT_EQ(e.edit->text(), e.text) << e.edit->objectName().toStdString();
    }

    EXPECT_EQ(Items(ui.TubeType), QStringList({"ZQ", "PE", "CAMSCO"}));
    EXPECT_EQ(ui.TubeType->currentText(), "ZQ");
    EXPECT_EQ(Items(ui.Adsorbent),
              QStringList({"Tenax TA", "Tenax GR", "Porapak N", "Chromosorb 102", "Chromosorb 106",
                           "Porapak Q", "Hayesep D", "Silica Gel"}));
    EXPECT_EQ(ui.Adsorbent->currentIndex(), -1);
    EXPECT_EQ(ui.TDMethod->count(), 10);
    EXPECT_EQ(ui.TDMethod->currentText(), "Method 1");
    EXPECT_EQ(ui.TDMethod->itemText(9), "Single split Tenax tube desorption.mth");
    EXPECT_EQ(Items(ui.TubeStatus), QStringList({"Clear", "Sampled"}));
    EXPECT_EQ(ui.TubeStatus->currentText(), "Clear");
    EXPECT_EQ(Items(ui.SampMode), QStringList({"Pumped", "Diffusive"}));
    EXPECT_EQ(ui.SampMode->currentText(), "Pumped");
    for (QComboBox* c : {ui.SampEndStatus, ui.ClearSampStatus}) {
        EXPECT_EQ(Items(c), QStringList({"Clear", "Sampled"}));
        EXPECT_EQ(c->currentIndex(), -1);
        EXPECT_TRUE(c->isEditable());
    }
    for (QComboBox* c : {ui.TubeType, ui.Adsorbent, ui.TDMethod, ui.SampMode})
        EXPECT_FALSE(c->isEditable()) << c->objectName().toStdString();
    EXPECT_TRUE(ui.TubeStatus->isEditable());

    EXPECT_EQ(ui.PackingDate->date(), QDate(2000, 1, 1));
    EXPECT_EQ(ui.ThermalCycles->value(), 0);
    EXPECT_EQ(ui.StartFlowRate->value(), 100);
    EXPECT_EQ(ui.EndFlowRate->value(), 100);
    for (QSpinBox* s : {ui.ThermalCycles, ui.StartFlowRate, ui.EndFlowRate}) {
        EXPECT_EQ(s->minimum(), 0); // whole numbers without sign
        EXPECT_EQ(s->maximum(), 0xFFFF);
    }
    EXPECT_EQ(f.Session().State().record.PressureRatio, " .   ");
    EXPECT_FALSE(ui.cbClearSampleWrite->isChecked());
    EXPECT_TRUE(ui.cbUseCurrentTimeStart->isChecked());
    EXPECT_TRUE(ui.cbUseCurrentTimeEnd->isChecked());
    EXPECT_FALSE(ui.cbSetTubeStatus->isChecked());
    EXPECT_FALSE(ui.cbClearSampStatus->isChecked());
    EXPECT_TRUE(ui.Memo->isReadOnly());
    EXPECT_TRUE(ui.Memo->toPlainText().isEmpty());
    EXPECT_EQ(ui.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(ui.bnSampStartNow->icon().isNull());
    EXPECT_FALSE(ui.bnSampEndNow->icon().isNull());
    EXPECT_FALSE(f.windowIcon().isNull());

    EXPECT_EQ(ui.bnReadTag->toolTip(), "Reads all information stored on the TAG");
    EXPECT_EQ(ui.bnStartSample->toolTip(), "Writes the sample Start information to TAG");
    EXPECT_EQ(ui.bnEndSample->toolTip(), "Writes the sample End information to Tag");
    EXPECT_EQ(ui.bnClearSample->toolTip(), "Clears the sample information on the TAG");
    EXPECT_GT(ui.bnReadTag->font().pointSizeF(), ui.bnReadTube->font().pointSizeF());
    EXPECT_TRUE(ui.TubeLetter->font().bold());
    EXPECT_TRUE(ui.TubeStatus->font().bold());
    EXPECT_TRUE(ui.lbTagNo->font().bold());

    // The File menu, in order.
    EXPECT_EQ(ui.MainMenu1->objectName(), "MainMenu1");
    EXPECT_EQ(ui.File1->title(), "&File");
    const QList<QAction*> items = ui.File1->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->objectName(), "Preferences1");
    EXPECT_EQ(items[0]->text(), "&Preferences");
    EXPECT_EQ(items[1]->objectName(), "AdminMode1");
    EXPECT_EQ(items[1]->text(), "Admin Mode");
    EXPECT_EQ(items[2]->objectName(), "TagNewTubes1");
    EXPECT_EQ(items[2]->text(), "&Tag New Tubes...");
    EXPECT_FALSE(items[2]->isEnabled()) << "admin mode only";
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->objectName(), "Exit1");
    EXPECT_EQ(items[4]->text(), "E&xit");

    // Fixed size, close to the designed client area, no maximize box.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_GE(f.centralWidget()->width(), 857);
    EXPECT_GE(f.centralWidget()->height(), 669);
    EXPECT_LE(f.centralWidget()->width(), 857 * 11 / 10);
    EXPECT_LE(f.centralWidget()->height(), 669 * 11 / 10);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);

    // Every control a user can reach has a name that says what it is.
    QStringList unnamed;
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty())
            continue;
        if (w->objectName().startsWith("qt_"))
            continue;
        if (w->accessibleName().isEmpty() && !qobject_cast<QAbstractButton*>(w))
            unnamed << w->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    EXPECT_EQ(ui.TubeLetter->accessibleName(), "Tube Letter");
    EXPECT_EQ(ui.TubeNumber->accessibleName(), "Tube Number");
    EXPECT_EQ(ui.SampStartDate->accessibleName(), "Sample Start Date");
    EXPECT_EQ(ui.SampStartTime->accessibleName(), "Sample Start Time");
    EXPECT_EQ(ui.SampEndStatus->accessibleName(), "Sample End Status");
    EXPECT_EQ(ui.ClearSampStatus->accessibleName(), "Clear Sample Status");
    EXPECT_EQ(ui.RecollLetter->accessibleName(), "Re-collected Tube Letter");
}

TEST(MainWindow, TabOrderFollowsTheRowsOfEachGroup) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    f.LockableControls().SetTubeControlsEnabled(true);
    f.LockableControls().SetRecollectedVisible(true);
    // Group by group as the window lists them; clearing the sample comes
    // after the event log.
    const QStringList order = {"TubeLetter",
                               "TubeNumber",
                               "TubeType",
                               "Adsorbent",
                               "PackingDate",
                               "ThermalCycles",
                               "TDMethod",
                               "PressureRatio",
                               "TubeStatus",
                               "RecollLetter",
                               "RecollNumber",
                               "cbClearSampleWrite",
                               "bnReadTube",
                               "bnWriteTube",
                               "ClearTube",
                               "SampleRef",
                               "SampleComment",
                               "PumpRef",
                               "SampMode",
                               "SampStartDate",
                               "SampStartTime",
                               "bnSampStartNow",
                               "cbUseCurrentTimeStart",
                               "bnStartSample",
                               "StartFlowRate",
                               "SampEndDate",
                               "SampEndTime",
                               "bnSampEndNow",
                               "cbUseCurrentTimeEnd",
                               "cbSetTubeStatus",
                               "SampEndStatus",
                               "bnEndSample",
                               "EndFlowRate",
                               "bnReadTag",
                               "Memo",
                               "bnClearSample",
                               "cbClearSampStatus",
                               "ClearSampStatus"};
    // The focus chain that Tab follows (a date or time picker first steps
    // through its own sections), from the first control round to it again.
    QStringList visited;
    QWidget* w = ui.TubeLetter;
    do {
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            const QString name = ControlOf(w, order);
            if (!name.isEmpty() && (visited.isEmpty() || visited.back() != name))
                visited << name;
        }
        w = w->nextInFocusChain();
    } while (w && w != ui.TubeLetter && visited.size() <= order.size());
    EXPECT_EQ(visited, order);
}

TEST(MainWindow, FirstShowingSetsCaptionPickersListsAndLocks) {
    WindowRig rig;
    test::WriteListFile(rig.ProgramDir(), ListKind::Methods, {"0,Method A,Y", "1,Method B,N"});
    test::WriteListFile(rig.ProgramDir(), ListKind::TubeTypes, {"0,ZQ,Y"});
    test::WriteListFile(rig.ProgramDir(), ListKind::Adsorbents, {"0,Tenax TA,N"});
    test::WriteListFile(rig.ProgramDir(), ListKind::Statuses,
                        {"0,Clear,Y", "1,Conditioned,N", "2,In use,N", "3,Sampled,Y",
                         "4,Analysed,N", "5,Re-collected,Y"});
    ModalDriver driver;
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_TRUE(driver.Boxes().empty()) << driver.Texts().join("|").toStdString();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Quendrix v1.1");
    EXPECT_TRUE(rig.port.IsOpen());
    EXPECT_EQ(rig.port.Port(), "COM1"); // port number 1: nothing was ever saved

    for (auto [date, time] : {std::pair{ui.SampStartDate, ui.SampStartTime},
                              std::pair{ui.SampEndDate, ui.SampEndTime}}) {
        const QDateTime shown(date->date(), time->time());
        EXPECT_GE(shown, before) << shown.toString().toStdString();
        EXPECT_LE(shown, after) << shown.toString().toStdString();
    }
    EXPECT_EQ(ui.PackingDate->date(), QDate(2000, 1, 1));
    EXPECT_EQ(ui.lbTagNo->text(), " ");

    EXPECT_EQ(Items(ui.TDMethod), QStringList({"Method A", "Method B"}));
    EXPECT_EQ(ui.TDMethod->currentIndex(), 0);
    EXPECT_EQ(Items(ui.TubeType), QStringList({"ZQ"}));
    EXPECT_EQ(ui.Adsorbent->currentText(), "Tenax TA"); // nothing was selected: the fallback
    EXPECT_EQ(ui.TubeStatus->currentText(), "Clear");
    EXPECT_EQ(ui.SampEndStatus->currentText(), "Sampled"); // the fourth entry
    EXPECT_EQ(ui.ClearSampStatus->currentText(), "Clear");

    // Locked: the thirteen tube controls; everything else usable.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui.TubeLetter, ui.TubeNumber, ui.TubeType, ui.Adsorbent, ui.ThermalCycles, ui.TDMethod,
             ui.TubeStatus, ui.cbClearSampleWrite, ui.bnReadTube, ui.bnWriteTube, ui.PackingDate,
             ui.PressureRatio, ui.ClearTube})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{ui.bnReadTag,
                                                      ui.SampleRef,
                                                      ui.SampleComment,
                                                      ui.PumpRef,
                                                      ui.SampMode,
                                                      ui.SampStartDate,
                                                      ui.SampStartTime,
                                                      ui.bnSampStartNow,
                                                      ui.cbUseCurrentTimeStart,
                                                      ui.bnStartSample,
                                                      ui.StartFlowRate,
                                                      ui.SampEndDate,
                                                      ui.SampEndTime,
                                                      ui.bnSampEndNow,
                                                      ui.cbUseCurrentTimeEnd,
                                                      ui.cbSetTubeStatus,
                                                      ui.SampEndStatus,
                                                      ui.bnEndSample,
                                                      ui.EndFlowRate,
                                                      ui.bnClearSample,
                                                      ui.cbClearSampStatus,
                                                      ui.ClearSampStatus,
                                                      ui.Memo})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(ui.File1->menuAction()->isEnabled());
    EXPECT_TRUE(ui.AdminMode1->isEnabled());
    EXPECT_TRUE(ui.Exit1->isEnabled());
    EXPECT_TRUE(ui.lbRecollected->isHidden());
    EXPECT_TRUE(ui.RecollLetter->isHidden());
    EXPECT_TRUE(ui.RecollNumber->isHidden());
    EXPECT_TRUE(ui.Memo->toPlainText().isEmpty());
}

TEST(MainWindow, ExitClosesThePortAndTheWindowWithoutAWord) {
    WindowRig rig;
    ModalDriver driver;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    ASSERT_TRUE(rig.port.IsOpen());
    bool closed = false;
    QObject::connect(&f, &TMainForm::Closed, [&] { closed = true; });
    ui.Exit1->trigger();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(f.isVisible());
    EXPECT_FALSE(rig.port.IsOpen());

    // Closing again with the port already closed: still no message.
    f.show();
    f.close();
    EXPECT_TRUE(driver.Boxes().empty());
}

TEST(MainWindow, FieldsRoundTripThroughTheControls) {
    WindowRig rig;
    test::WriteDesignLists(rig.ProgramDir());
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    TagRecord r;
    r.TagId = "20070530-0042";
    r.TubeLetter = "\xC9"; // É: 8-bit text survives the widgets
    r.TubeNumber = "123456";
    r.TubeType = 2;
    r.Adsorbent = 7;
    r.TDMethod = 9;
    r.TubeStatus = 1;
    r.PackingDate = CivilDateTime{2007, 5, 30, 0, 0, 1};
    r.ThermalCycles = "65535";
    r.PressureRatio = "1.234";
    r.RecollLetter = "Z";
    r.RecollNumber = "42";
    r.SampleRef = "AB12 \x80";
    r.SampMode = 1;
    r.PumpRef = "P7";
    r.SampStartDate = CivilDateTime{2026, 12, 6, 0, 0, 1};
    r.SampStartTime = CivilDateTime{2000, 1, 1, 12, 22, 56};
    r.SampEndDate = CivilDateTime{2026, 12, 7, 0, 0, 1};
    r.SampEndTime = CivilDateTime{2000, 1, 1, 23, 59, 58};
    r.StartFlowRate = "150";
    r.EndFlowRate = "0";
    f.Session().SetFields(r, ~TagFieldMask{0});
    EXPECT_EQ(f.Session().State().record, r);
    EXPECT_EQ(ui.lbTagNo->text(), "20070530-0042");
    EXPECT_EQ(ui.TubeLetter->text(), QString::fromUtf8("\xC3\x89"));

    // Only the fields named change.
    TagRecord other = r;
    other.TubeNumber = "7";
    other.SampleRef = "changed";
    f.Session().SetFields(other, FieldBit(TagField::TubeNumber));
    EXPECT_EQ(ui.TubeNumber->text(), "7");
    EXPECT_EQ(ui.SampleRef->text(), QString::fromUtf8("AB12 \xE2\x82\xAC"));

    // A list position the list does not have selects nothing.
    TagRecord beyond = r;
    beyond.TubeType = 3;
    beyond.SampMode = 200;
    f.Session().SetFields(beyond, FieldBit(TagField::TubeType) | FieldBit(TagField::SampMode));
    EXPECT_EQ(ui.TubeType->currentIndex(), -1);
    EXPECT_EQ(f.Session().State().record.TubeType, -1);
    EXPECT_EQ(f.Session().State().record.SampMode, -1);
}

TEST(MainWindow, DatePickersCountWholeDaysExactlyAsShown) {
    // A date picked by the user holds no time of day; the tag must get the
    // date shown, not the day before.
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    for (const QDate& d : {QDate(2000, 1, 1), QDate(2000, 1, 2), QDate(2007, 5, 30),
                           QDate(2026, 12, 6), QDate(2179, 6, 5)}) {
        ui.PackingDate->setDate(d);
        ui.SampStartDate->setDate(d);
        const TagRecord r = f.Session().State().record;
        EXPECT_EQ(EncodeTagDate(r.PackingDate),
                  static_cast<std::uint32_t>(QDate(2000, 1, 1).daysTo(d)))
            << d.toString().toStdString();
        EXPECT_EQ(EncodeTagDate(r.SampStartDate),
                  static_cast<std::uint32_t>(QDate(2000, 1, 1).daysTo(d)));
        // What the tag gives back shows the same date.
        f.Session().SetFields(r, FieldBit(TagField::PackingDate));
        EXPECT_EQ(ui.PackingDate->date(), d);
    }
    ui.SampStartTime->setTime(QTime(0, 0, 0));
    EXPECT_EQ(EncodeTagTime(f.Session().State().record.SampStartTime), 0u);
    ui.SampStartTime->setTime(QTime(23, 59, 59));
    EXPECT_EQ(EncodeTagTime(f.Session().State().record.SampStartTime), 43199u);
}

TEST(MainWindow, PressureRatioKeepsEveryPlaceWithBlanksAsSpaces) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    const struct {
        const char* set;
        const char* text;
    } cases[] = {
        {" .   ", " .   "}, {"1.234", "1.234"}, {"1.5  ", "1.5  "}, {"0.0  ", "0.0  "},
        {"-.5  ", "-.5  "}, {" . 7 ", " . 7 "}, {"9.  1", "9.  1"}, {"", " .   "},
    };
    for (const auto& c : cases) {
        TagRecord r;
        r.PressureRatio = c.set;
        f.Session().SetFields(r, FieldBit(TagField::PressureRatio));
        EXPECT_EQ(f.Session().State().record.PressureRatio, c.text) << "'" << c.set << "'";
        EXPECT_EQ(f.Session().State().record.PressureRatio, c.text);
    }
    // Typed by the user: the point is fixed, only digits and signs go in.
    f.LockableControls().SetTubeControlsEnabled(true);
    ui.PressureRatio->clear();
    ui.PressureRatio->setFocus();
    ui.PressureRatio->setCursorPosition(0);
    QTest::keyClicks(ui.PressureRatio, "1x5");
    EXPECT_EQ(f.Session().State().record.PressureRatio, "1.5  ");
    EXPECT_EQ(ui.PressureRatio->displayText(), "1.5__");
    // A locale's own digits are read as the numbers they stand for, as the
    // spin boxes read theirs (Arabic-Indic 3, 1, 2, 5).
    ui.PressureRatio->clear();
    ui.PressureRatio->setCursorPosition(0);
    test::TypeText(ui.PressureRatio, QString::fromUtf8("\u0663\u0661\u0662\u0665"));
    EXPECT_EQ(f.Session().State().record.PressureRatio, "3.125");
    EXPECT_FALSE(AnyUnstorable(f.Session().State()));
}

// A ratio read from a tag written elsewhere can have a whole digit of 10-15
// and a fraction of 1000 or more: shown and kept whole (so that the CSV row
// logs it and the next write puts it back), and the box narrows again for the
// next value that fits.
TEST(MainWindow, PressureRatioFromATagIsShownWhole) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    for (const char* value : {"12.4095", "15.1000", "1.250", "10.7  "}) {
        TagRecord r;
        r.PressureRatio = value;
        f.Session().SetFields(r, FieldBit(TagField::PressureRatio));
        EXPECT_EQ(f.Session().State().record.PressureRatio, value);
        EXPECT_EQ(ui.PressureRatio->displayText().replace('_', ' '), value);
    }
    EXPECT_EQ(EncodeTagBlocks(f.Session().State().record, BlockBit(6))[6].substr(4), "A007");
}

// After a ratio wider than the mask was read, what the user types is the
// mask's own text again once it fits: the form (and so the CSV row) holds
// "2.5  ", as for a ratio typed into the narrow mask, and the tag gets the
// same block.
TEST(MainWindow, PressureRatioTypedAfterAWideOneIsTheMasksText) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    f.LockableControls().SetTubeControlsEnabled(true);
    const struct {
        const char* read;
        const char* typed;
        const char* text;
    } cases[] =
        {
            {"12.4095", "2.5", "2.5  "},    {"10.7  ", "3.125", "3.125"},
            {"1.4000", "0.05", "0.05 "},    {"12.4095", "", " .   "},
            {"12.4095", "15.1", "15.1   "}, // does not fit: kept as the wide mask gives it
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.read) + " then " + c.typed);
        TagRecord r;
        r.PressureRatio = c.read;
        f.Session().SetFields(r, FieldBit(TagField::PressureRatio));
        ui.PressureRatio->setFocus();
        ui.PressureRatio->selectAll();
        QTest::keyClick(ui.PressureRatio, Qt::Key_Delete);
        ui.PressureRatio->setCursorPosition(0);
        QTest::keyClicks(ui.PressureRatio, c.typed);
        EXPECT_EQ(f.Session().State().record.PressureRatio, c.text)
            << ui.PressureRatio->displayText().toStdString();
        TagRecord typed;
        typed.PressureRatio = c.text;
        EXPECT_EQ(EncodeTagBlocks(f.Session().State().record, BlockBit(6))[6],
                  EncodeTagBlocks(typed, BlockBit(6))[6]);
    }
}

TEST(MainWindow, TextFieldsTakeOnlyWindows1252Characters) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    f.LockableControls().SetTubeControlsEnabled(true);
    f.LockableControls().SetRecollectedVisible(true);
    const QString typed =
        QString::fromUtf8("A\xCE\xA9\xE2\x82\xAC\xC3\xA9");          // A, Omega, Euro, e-acute
    const QString kept = QString::fromUtf8("A\xE2\x82\xAC\xC3\xA9"); // Omega refused
    QList<QLineEdit*> edits{ui.SampleComment, ui.TubeStatus->lineEdit(),
                            ui.SampEndStatus->lineEdit(), ui.ClearSampStatus->lineEdit()};
    for (QLineEdit* e : edits) {
        e->clear();
        test::TypeText(e, typed);
        EXPECT_EQ(e->text(), kept) << e->parentWidget()->objectName().toStdString();
    }
    // The short fields keep their limits as well.
    for (QLineEdit* e : {ui.TubeLetter, ui.RecollLetter}) {
        e->clear();
        test::TypeText(e, QString::fromUtf8("\xCE\xA9\xC3\xA9x"));
        EXPECT_EQ(e->text(), QString::fromUtf8("\xC3\xA9")) << e->objectName().toStdString();
    }
    for (QLineEdit* e : {ui.SampleRef, ui.PumpRef, ui.TubeNumber, ui.RecollNumber}) {
        e->clear();
        test::TypeText(e, QString::fromUtf8("1\xCE\xA9") + QString(10, '2'));
        EXPECT_EQ(e->text(), "1" + QString(e->maxLength() - 1, '2'))
            << e->objectName().toStdString();
    }
    // A refused letter is said once, where the user looks: the box's tooltip
    // and its accessible description; the length limit says nothing.
    const QString rule = "Only letters and signs of this PC's code page (1252) can be typed "
                         "here: a tag and the CSV log have no byte for any other.";
    for (QLineEdit* e : {ui.SampleComment, ui.SampleRef, ui.TubeStatus->lineEdit()}) {
        EXPECT_EQ(e->accessibleDescription(), rule) << e->objectName().toStdString();
        EXPECT_EQ(e->toolTip(), rule);
    }
    ui.PumpRef->clear();
    ui.PumpRef->setToolTip({});
    test::TypeText(ui.PumpRef, "P123");
    EXPECT_EQ(ui.PumpRef->text(), "P12");
    EXPECT_EQ(ui.PumpRef->toolTip(), "");
    // Pasted text with a character outside the set is refused as a whole.
    ui.SampleRef->clear();
    ui.SampleRef->insert(QString::fromUtf8("ok\xCE\xA9"));
    EXPECT_EQ(ui.SampleRef->text(), "");
    EXPECT_EQ(ToCodePage(CodePage(1252), ui.SampleComment->text()), "A\x80\xE9");
}

// A lab types its own letters: those of the code page its system stands for
// go in and reach the form as that code page's bytes; letters beyond it are
// refused as they are typed.
TEST(MainWindow, TextFieldsTakeTheLettersOfTheSystemsCodePage) {
    const struct {
        const char* locale;
        const char* own;     // letters of the locale's code page
        const char* foreign; // letters it lacks
    } cases[] = {
        {"pl_PL.UTF-8", "\u0142\u0141\u017C\u0179", "\u044F"}, // łŁżŹ; я
        {"ru_RU.UTF-8", "\u044F\u0416\u0451", "\u0142"},       // яЖё; ł
        {"el_GR.UTF-8", "\u03BB\u03A9\u03AC", "\u015F"},       // λΩά; ş
        {"tr_TR.UTF-8", "\u015F\u0130\u011F", "\u03BB"},       // şİğ; λ
        {"en_GB.UTF-8", "\u00E9\u00C6\u20AC", "\u0142"},       // éÆ€; ł
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const CodePage codePage(CodePageOfLocale(c.locale));
        WindowRig rig(codePage.Number());
        TMainForm& f = rig.Show();
        const test::MainControls ui(f);
        f.LockableControls().SetTubeControlsEnabled(true);
        const QString own = QString::fromUtf8(c.own);
        for (QLineEdit* e : {ui.SampleComment, ui.SampleRef, ui.TubeStatus->lineEdit()}) {
            e->clear();
            test::TypeText(e, own + QString::fromUtf8(c.foreign) + own);
            EXPECT_EQ(e->text(), own + own) << e->parentWidget()->objectName().toStdString();
        }
        const std::string bytes = *codePage.FromUtf8(std::string(c.own) + c.own);
        EXPECT_EQ(f.Session().State().sampleComment, bytes);
        EXPECT_EQ(f.Session().State().record.SampleRef, bytes);
        EXPECT_EQ(f.Session().State().listText[static_cast<size_t>(TagField::TubeStatus)], bytes);
        EXPECT_FALSE(AnyUnstorable(f.Session().State()));
        // And shown back from those bytes as the same letters.
        TagRecord r;
        r.SampleRef = bytes;
        f.Session().SetFields(r, FieldBit(TagField::SampleRef));
        EXPECT_EQ(ui.SampleRef->text(), own + own);
    }
}

// A text set by other means than typing (the accessibility interface, a
// program) is never stored with other characters: the form keeps it marked
// with the first character the code page lacks, and no operation stores it.
TEST(MainWindow, AStoredTextTheCodePageCannotHoldIsMarkedNotReplaced) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    const FormState& state = f.Session().State();
    ui.SampleRef->setText("OK1");
    ui.SampleRef->setText(QString::fromUtf8("\u0141\u00D3D\u01791"));
    EXPECT_EQ(state.record.SampleRef, "OK1");
    EXPECT_EQ(state.unstorable[static_cast<size_t>(TagField::SampleRef)], "\u0141");
    ui.SampleComment->setText(QString::fromUtf8("ok \u044F"));
    EXPECT_EQ(state.unstorableComment, "\u044F");
    ui.SampleRef->setText("LODZ1");
    EXPECT_TRUE(state.unstorable[static_cast<size_t>(TagField::SampleRef)].empty());
    try {
        RefuseUnstorableText(state, {.csvRow = true});
        ADD_FAILURE() << "the comment was not refused";
    } catch (const EUnstorableText& e) {
        EXPECT_STREQ(e.what(), "Sample Comments holds \"\u044F\", which the CSV log cannot store");
    }
    ui.SampleComment->clear();
    EXPECT_FALSE(AnyUnstorable(state));
}

TEST(EventLog, LinesAreTheDateTimeTextAndTheOutcomeAppendedAtTheEnd) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    const QDateTime before = QDateTime::currentDateTime();
    f.AddEventLine(f.Time().Now(), ": TAG Read OK");
    f.AddEventLine(f.Time().Now(), ": TAG write failed");
    const QStringList lines = ui.Memo->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    static const QRegularExpression line(R"(^(\d\d/\d\d/\d{4})( (\d\d:\d\d:\d\d))?(: .*)$)");
    const auto m = line.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(4), ": TAG Read OK");
    EXPECT_EQ(QDate::fromString(m.captured(1), "dd/MM/yyyy"), before.date());
    EXPECT_TRUE(lines[1].endsWith(": TAG write failed"));
    // 8-bit outcome texts are shown as the characters they stand for.
    f.AddEventLine(f.Time().Now(), ": caf\xE9");
    EXPECT_TRUE(ui.Memo->toPlainText().endsWith(QString::fromUtf8(": caf\xC3\xA9")));
}

// Where the code page cannot hold the regional text (Arabic-Indic digits in
// Western European), the CSV row gets ISO 8601, and so does the event line:
// the user finds the row of an event line by its date and time.
TEST(EventLog, ShowsTheDateTimeTextTheCsvRowGets) {
    WindowRig rig;
    rig.locale = QLocale(QLocale::Arabic, QLocale::Egypt);
    TMainForm& f = rig.Show();
    const test::MainControls ui(f);
    f.AddEventLine(f.Time().Now(), ": TAG Read OK");
    const QString shown = ui.Memo->toPlainText();
    static const QRegularExpression iso(R"(^(\d{4}-\d\d-\d\d)( \d\d:\d\d:\d\d)?: TAG Read OK$)");
    const auto m = iso.match(shown);
    ASSERT_TRUE(m.hasMatch()) << shown.toStdString();
    // The date part is the CSV's text of the same day.
    EXPECT_EQ(m.captured(1).toStdString(), f.Time().DateText(f.Time().Now()));
}

} // namespace
} // namespace qx
