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
        {f.TubeLetter, 1, ""},        {f.TubeNumber, 6, "0"}, {f.RecollLetter, 1, ""},
        {f.RecollNumber, 6, "0"},     {f.SampleRef, 8, ""},   {f.PumpRef, 3, ""},
        {f.SampleComment, 32767, ""},
    };
    for (const auto& e : edits) {
        EXPECT_EQ(e.edit->maxLength(), e.maxLength) << e.edit->objectName().toStdString();
        EXPECT_EQ(e.edit->text(), e.text) << e.edit->objectName().toStdString();
    }

    EXPECT_EQ(Items(f.TubeType), QStringList({"ZQ", "PE", "CAMSCO"}));
    EXPECT_EQ(f.TubeType->currentText(), "ZQ");
    EXPECT_EQ(Items(f.Adsorbent),
              QStringList({"Tenax TA", "Tenax GR", "Porapak N", "Chromosorb 102", "Chromosorb 106",
                           "Porapak Q", "Hayesep D", "Silica Gel"}));
    EXPECT_EQ(f.Adsorbent->currentIndex(), -1);
    EXPECT_EQ(f.TDMethod->count(), 10);
    EXPECT_EQ(f.TDMethod->currentText(), "Method 1");
    EXPECT_EQ(f.TDMethod->itemText(9), "Single split Tenax tube desorption.mth");
    EXPECT_EQ(Items(f.TubeStatus), QStringList({"Clear", "Sampled"}));
    EXPECT_EQ(f.TubeStatus->currentText(), "Clear");
    EXPECT_EQ(Items(f.SampMode), QStringList({"Pumped", "Diffusive"}));
    EXPECT_EQ(f.SampMode->currentText(), "Pumped");
    for (QComboBox* c : {f.SampEndStatus, f.ClearSampStatus}) {
        EXPECT_EQ(Items(c), QStringList({"Clear", "Sampled"}));
        EXPECT_EQ(c->currentIndex(), -1);
        EXPECT_TRUE(c->isEditable());
    }
    for (QComboBox* c : {f.TubeType, f.Adsorbent, f.TDMethod, f.SampMode})
        EXPECT_FALSE(c->isEditable()) << c->objectName().toStdString();
    EXPECT_TRUE(f.TubeStatus->isEditable());

    EXPECT_EQ(f.PackingDate->date(), QDate(2000, 1, 1));
    EXPECT_EQ(f.ThermalCycles->value(), 0);
    EXPECT_EQ(f.StartFlowRate->value(), 100);
    EXPECT_EQ(f.EndFlowRate->value(), 100);
    for (QSpinBox* s : {f.ThermalCycles, f.StartFlowRate, f.EndFlowRate}) {
        EXPECT_EQ(s->minimum(), 0); // whole numbers without sign
        EXPECT_EQ(s->maximum(), 0xFFFF);
    }
    EXPECT_EQ(f.PressureRatioText(), " .   ");
    EXPECT_FALSE(f.cbClearSampleWrite->isChecked());
    EXPECT_TRUE(f.cbUseCurrentTimeStart->isChecked());
    EXPECT_TRUE(f.cbUseCurrentTimeEnd->isChecked());
    EXPECT_FALSE(f.cbSetTubeStatus->isChecked());
    EXPECT_FALSE(f.cbClearSampStatus->isChecked());
    EXPECT_TRUE(f.Memo->isReadOnly());
    EXPECT_TRUE(f.Memo->toPlainText().isEmpty());
    EXPECT_EQ(f.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(f.bnSampStartNow->icon().isNull());
    EXPECT_FALSE(f.bnSampEndNow->icon().isNull());
    EXPECT_FALSE(f.windowIcon().isNull());

    EXPECT_EQ(f.bnReadTag->toolTip(), "Reads all information stored on the TAG");
    EXPECT_EQ(f.bnStartSample->toolTip(), "Writes the sample Start information to TAG");
    EXPECT_EQ(f.bnEndSample->toolTip(), "Writes the sample End information to Tag");
    EXPECT_EQ(f.bnClearSample->toolTip(), "Clears the sample information on the TAG");
    EXPECT_GT(f.bnReadTag->font().pointSizeF(), f.bnReadTube->font().pointSizeF());
    EXPECT_TRUE(f.TubeLetter->font().bold());
    EXPECT_TRUE(f.TubeStatus->font().bold());
    EXPECT_TRUE(f.lbTagNo->font().bold());

    // The File menu, in order.
    EXPECT_EQ(f.MainMenu1->objectName(), "MainMenu1");
    EXPECT_EQ(f.File1->title(), "&File");
    const QList<QAction*> items = f.File1->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->objectName(), "Preferences1");
    EXPECT_EQ(items[0]->text(), "&Preferences");
    EXPECT_EQ(items[1]->objectName(), "AdminMode1");
    EXPECT_EQ(items[1]->text(), "Admin Mode");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->objectName(), "Exit1");
    EXPECT_EQ(items[3]->text(), "E&xit");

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
    EXPECT_EQ(f.TubeLetter->accessibleName(), "Tube Letter");
    EXPECT_EQ(f.TubeNumber->accessibleName(), "Tube Number");
    EXPECT_EQ(f.SampStartDate->accessibleName(), "Sample Start Date");
    EXPECT_EQ(f.SampStartTime->accessibleName(), "Sample Start Time");
    EXPECT_EQ(f.SampEndStatus->accessibleName(), "Sample End Status");
    EXPECT_EQ(f.ClearSampStatus->accessibleName(), "Clear Sample Status");
    EXPECT_EQ(f.RecollLetter->accessibleName(), "Re-collected Tube Letter");
}

TEST(MainWindow, TabOrderFollowsTheRowsOfEachGroup) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    f.SetTubeControlsEnabled(true);
    f.SetRecollectedVisible(true);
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
    QWidget* w = f.TubeLetter;
    do {
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
            const QString name = ControlOf(w, order);
            if (!name.isEmpty() && (visited.isEmpty() || visited.back() != name))
                visited << name;
        }
        w = w->nextInFocusChain();
    } while (w && w != f.TubeLetter && visited.size() <= order.size());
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
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_TRUE(driver.Boxes().empty()) << driver.Texts().join("|").toStdString();
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Quendrix v1.1");
    EXPECT_TRUE(rig.port.IsOpen());
    EXPECT_EQ(rig.port.Port(), "COM1"); // port number 1: nothing was ever saved

    for (auto [date, time] :
         {std::pair{f.SampStartDate, f.SampStartTime}, std::pair{f.SampEndDate, f.SampEndTime}}) {
        const QDateTime shown(date->date(), time->time());
        EXPECT_GE(shown, before) << shown.toString().toStdString();
        EXPECT_LE(shown, after) << shown.toString().toStdString();
    }
    EXPECT_EQ(f.PackingDate->date(), QDate(2000, 1, 1));
    EXPECT_EQ(f.lbTagNo->text(), " ");

    EXPECT_EQ(Items(f.TDMethod), QStringList({"Method A", "Method B"}));
    EXPECT_EQ(f.TDMethod->currentIndex(), 0);
    EXPECT_EQ(Items(f.TubeType), QStringList({"ZQ"}));
    EXPECT_EQ(f.Adsorbent->currentText(), "Tenax TA"); // nothing was selected: the fallback
    EXPECT_EQ(f.TubeStatus->currentText(), "Clear");
    EXPECT_EQ(f.SampEndStatus->currentText(), "Sampled"); // the fourth entry
    EXPECT_EQ(f.ClearSampStatus->currentText(), "Clear");

    // Locked: the thirteen tube controls; everything else usable.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.TubeLetter, f.TubeNumber, f.TubeType, f.Adsorbent, f.ThermalCycles, f.TDMethod,
             f.TubeStatus, f.cbClearSampleWrite, f.bnReadTube, f.bnWriteTube, f.PackingDate,
             f.PressureRatio, f.ClearTube})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{f.bnReadTag,
                                                      f.SampleRef,
                                                      f.SampleComment,
                                                      f.PumpRef,
                                                      f.SampMode,
                                                      f.SampStartDate,
                                                      f.SampStartTime,
                                                      f.bnSampStartNow,
                                                      f.cbUseCurrentTimeStart,
                                                      f.bnStartSample,
                                                      f.StartFlowRate,
                                                      f.SampEndDate,
                                                      f.SampEndTime,
                                                      f.bnSampEndNow,
                                                      f.cbUseCurrentTimeEnd,
                                                      f.cbSetTubeStatus,
                                                      f.SampEndStatus,
                                                      f.bnEndSample,
                                                      f.EndFlowRate,
                                                      f.bnClearSample,
                                                      f.cbClearSampStatus,
                                                      f.ClearSampStatus,
                                                      f.Memo})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(f.File1->menuAction()->isEnabled());
    EXPECT_TRUE(f.AdminMode1->isEnabled());
    EXPECT_TRUE(f.Exit1->isEnabled());
    EXPECT_TRUE(f.lbRecollected->isHidden());
    EXPECT_TRUE(f.RecollLetter->isHidden());
    EXPECT_TRUE(f.RecollNumber->isHidden());
    EXPECT_TRUE(f.Memo->toPlainText().isEmpty());
}

TEST(MainWindow, ExitClosesThePortAndTheWindowWithoutAWord) {
    WindowRig rig;
    ModalDriver driver;
    TMainForm& f = rig.Show();
    ASSERT_TRUE(rig.port.IsOpen());
    bool closed = false;
    QObject::connect(&f, &TMainForm::Closed, [&] { closed = true; });
    f.Exit1->trigger();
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
    TagRecord r;
    r.TagId = "20070530-0042";
    r.TubeLetter = "\xC9"; // É: 8-bit text survives the widgets
    r.TubeNumber = "123456";
    r.TubeType = 2;
    r.Adsorbent = 7;
    r.TDMethod = 9;
    r.TubeStatus = 1;
    r.PackingDate = TagDateTime::FromCivil(2007, 5, 30, 0, 0, 1);
    r.ThermalCycles = "65535";
    r.PressureRatio = "1.234";
    r.RecollLetter = "Z";
    r.RecollNumber = "42";
    r.SampleRef = "AB12 \x80";
    r.SampMode = 1;
    r.PumpRef = "P7";
    r.SampStartDate = TagDateTime::FromCivil(2026, 12, 6, 0, 0, 1);
    r.SampStartTime = TagDateTime{0, 12 * 3600 + 22 * 60 + 56};
    r.SampEndDate = TagDateTime::FromCivil(2026, 12, 7, 0, 0, 1);
    r.SampEndTime = TagDateTime{0, 23 * 3600 + 59 * 60 + 58};
    r.StartFlowRate = "150";
    r.EndFlowRate = "0";
    f.SetFields(r, ~TagFieldMask{0});
    EXPECT_EQ(f.Fields(), r);
    EXPECT_EQ(f.lbTagNo->text(), "20070530-0042");
    EXPECT_EQ(f.TubeLetter->text(), QString::fromUtf8("\xC3\x89"));

    // Only the fields named change.
    TagRecord other = r;
    other.TubeNumber = "7";
    other.SampleRef = "changed";
    f.SetFields(other, FieldBit(TagField::TubeNumber));
    EXPECT_EQ(f.TubeNumber->text(), "7");
    EXPECT_EQ(f.SampleRef->text(), QString::fromUtf8("AB12 \xE2\x82\xAC"));

    // A list position the list does not have selects nothing.
    TagRecord beyond = r;
    beyond.TubeType = 3;
    beyond.SampMode = 200;
    f.SetFields(beyond, FieldBit(TagField::TubeType) | FieldBit(TagField::SampMode));
    EXPECT_EQ(f.TubeType->currentIndex(), -1);
    EXPECT_EQ(f.Fields().TubeType, -1);
    EXPECT_EQ(f.Fields().SampMode, -1);
}

TEST(MainWindow, DatePickersCountWholeDaysExactlyAsShown) {
    // A date picked by the user holds no time of day; the tag must get the
    // date shown, not the day before.
    WindowRig rig;
    TMainForm& f = rig.Show();
    for (const QDate& d : {QDate(2000, 1, 1), QDate(2000, 1, 2), QDate(2007, 5, 30),
                           QDate(2026, 12, 6), QDate(2179, 6, 5)}) {
        f.PackingDate->setDate(d);
        f.SampStartDate->setDate(d);
        const TagRecord r = f.Fields();
        EXPECT_EQ(EncodeTagDate(r.PackingDate),
                  static_cast<std::uint32_t>(QDate(2000, 1, 1).daysTo(d)))
            << d.toString().toStdString();
        EXPECT_EQ(EncodeTagDate(r.SampStartDate),
                  static_cast<std::uint32_t>(QDate(2000, 1, 1).daysTo(d)));
        // What the tag gives back shows the same date.
        f.SetFields(r, FieldBit(TagField::PackingDate));
        EXPECT_EQ(f.PackingDate->date(), d);
    }
    f.SampStartTime->setTime(QTime(0, 0, 0));
    EXPECT_EQ(EncodeTagTime(f.Fields().SampStartTime), 0u);
    f.SampStartTime->setTime(QTime(23, 59, 59));
    EXPECT_EQ(EncodeTagTime(f.Fields().SampStartTime), 43199u);
}

TEST(MainWindow, PressureRatioKeepsEveryPlaceWithBlanksAsSpaces) {
    WindowRig rig;
    TMainForm& f = rig.Show();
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
        f.SetFields(r, FieldBit(TagField::PressureRatio));
        EXPECT_EQ(f.PressureRatioText(), c.text) << "'" << c.set << "'";
        EXPECT_EQ(f.Fields().PressureRatio, c.text);
    }
    // Typed by the user: the point is fixed, only digits and signs go in.
    f.SetTubeControlsEnabled(true);
    f.PressureRatio->clear();
    f.PressureRatio->setFocus();
    f.PressureRatio->setCursorPosition(0);
    QTest::keyClicks(f.PressureRatio, "1x5");
    EXPECT_EQ(f.PressureRatioText(), "1.5  ");
    EXPECT_EQ(f.PressureRatio->displayText(), "1.5__");
}

TEST(MainWindow, TextFieldsTakeOnlyWindows1252Characters) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    f.SetTubeControlsEnabled(true);
    f.SetRecollectedVisible(true);
    const QString typed =
        QString::fromUtf8("A\xCE\xA9\xE2\x82\xAC\xC3\xA9");          // A, Omega, Euro, e-acute
    const QString kept = QString::fromUtf8("A\xE2\x82\xAC\xC3\xA9"); // Omega refused
    QList<QLineEdit*> edits{f.SampleComment, f.TubeStatus->lineEdit(), f.SampEndStatus->lineEdit(),
                            f.ClearSampStatus->lineEdit()};
    for (QLineEdit* e : edits) {
        e->clear();
        test::TypeText(e, typed);
        EXPECT_EQ(e->text(), kept) << e->parentWidget()->objectName().toStdString();
    }
    // The short fields keep their limits as well.
    for (QLineEdit* e : {f.TubeLetter, f.RecollLetter}) {
        e->clear();
        test::TypeText(e, QString::fromUtf8("\xCE\xA9\xC3\xA9x"));
        EXPECT_EQ(e->text(), QString::fromUtf8("\xC3\xA9")) << e->objectName().toStdString();
    }
    for (QLineEdit* e : {f.SampleRef, f.PumpRef, f.TubeNumber, f.RecollNumber}) {
        e->clear();
        test::TypeText(e, QString::fromUtf8("1\xCE\xA9") + QString(10, '2'));
        EXPECT_EQ(e->text(), "1" + QString(e->maxLength() - 1, '2'))
            << e->objectName().toStdString();
    }
    // Pasted text with a character outside the set is refused as a whole.
    f.SampleRef->clear();
    f.SampleRef->insert(QString::fromUtf8("ok\xCE\xA9"));
    EXPECT_EQ(f.SampleRef->text(), "");
    EXPECT_EQ(ToCp1252(f.SampleComment->text()), "A\x80\xE9");
}

TEST(EventLog, LinesAreTheDateTimeTextAndTheOutcomeAppendedAtTheEnd) {
    WindowRig rig;
    TMainForm& f = rig.Show();
    const QDateTime before = QDateTime::currentDateTime();
    f.AddEventLine(": TAG Read OK");
    f.AddEventLine(": TAG write failed");
    const QStringList lines = f.Memo->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    static const QRegularExpression line(R"(^(\d\d/\d\d/\d{4})( (\d\d:\d\d:\d\d))?(: .*)$)");
    const auto m = line.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(4), ": TAG Read OK");
    EXPECT_EQ(QDate::fromString(m.captured(1), "dd/MM/yyyy"), before.date());
    EXPECT_TRUE(lines[1].endsWith(": TAG write failed"));
    // 8-bit outcome texts are shown as the characters they stand for.
    f.AddEventLine(": caf\xE9");
    EXPECT_TRUE(f.Memo->toPlainText().endsWith(QString::fromUtf8(": caf\xC3\xA9")));
}

} // namespace
} // namespace qx
