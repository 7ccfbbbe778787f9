// How the main window is built: its controls with their texts, limits and
// accessible names, each entered as a row of the window's table of controls
// (ControlTable.h), the layout of the groups, and the menu. What the window
// does with the table is in TMainForm.cpp.
#include "quendrix/app/LogoPanel.h"
#include "quendrix/app/TMainForm.h"
#include "quendrix/log/CsvFormat.h"
#include "quendrix/ops/OperationPlan.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/TextValidator.h"
#include "quendrix/qtsupport/WindowControls.h"
#include "quendrix/tag/TagCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace qx {

namespace {

using Row = ControlTable::Row;
using Group = ControlTable::Group;

// Client area of the window as designed; the layout may ask for more.
constexpr int kClientWidth = 857;
constexpr int kClientHeight = 669;
// The widest whole number the tag holds for thermal cycles and flow rates.
constexpr int kMaxWord = 0xFFFF;
// SampEndStatus falls back to the fourth status when its selection is lost.
constexpr int kEndStatusFallback = 3;

const QStringList kStatusItems{QStringLiteral("Clear"), QStringLiteral("Sampled")};

// A field's label as the tag layer names it, so the window and the range
// messages say the same words.
QString Label(TagField field) {
    return FromProgramText(TagFieldInfoOf(field).label);
}

// A row of a field: shown and stored, enabled unless an operation locks the
// fields (and, adminLocked, only in admin mode).
Row FieldRow(TagField field, bool adminLocked, std::optional<ListKind> list = {}) {
    return {.binds = BindField(field), .adminLocked = adminLocked, .list = list};
}

// A row of the tube it was re-collected from, shown with that status only.
Row RecollectedRow(TagField field) {
    Row row = FieldRow(field, false);
    row.recollected = true;
    return row;
}

// A tube number's edit: "0" until changed; it takes kTypedNumberLength
// characters typed, and a longer number shown from a tag stays whole until
// the user shortens it.
QLineEdit* NumberEdit(QWidget* parent, const CodePage& codePage, const char* objectName, int width,
                      TagField field) {
    QLineEdit* edit = Edit(parent, codePage, objectName, kTypedNumberLength, width);
    edit->setText(QStringLiteral("0"));
    edit->setAccessibleName(Label(field));
    ConnectGuarded(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        edit->setMaxLength(std::max(kTypedNumberLength, static_cast<int>(text.size())));
    });
    return edit;
}

// A text the tag holds as character codes: as many bytes typed as the tag
// has for it, counted in the code page (a letter written with a separate
// mark takes two), not in the characters the box shows.
QLineEdit* TagTextEdit(QWidget* parent, const CodePage& codePage, const char* objectName,
                       TagField field, int width) {
    QLineEdit* edit = Edit(parent, codePage, objectName, 0, width);
    LimitTypedBytes(edit, TagTextBytes(field), QString::fromStdString(TextWidthMessage(field)));
    return edit;
}

// A flow rate in ml/min, 100 until changed.
QSpinBox* FlowRate(QWidget* parent, const char* objectName) {
    QSpinBox* rate = Spin(parent, objectName, 100, kMaxWord, 80);
    rate->setAccessibleDescription(QStringLiteral("ml/min"));
    return rate;
}

QPushButton* NowButton(QWidget* parent, const char* objectName, const QString& accessibleName,
                       const QString& toolTip) {
    auto* button = Named(
        new QPushButton(QIcon(QStringLiteral(":/quendrix/now.png")), QStringLiteral("Now"), parent),
        objectName);
    button->setAccessibleName(accessibleName);
    button->setToolTip(toolTip);
    return button;
}

// A sample's date picker, time picker and Now button.
QHBoxLayout* WhenRow(QDateEdit* date, QTimeEdit* time, QPushButton* now) {
    auto* when = new QHBoxLayout;
    when->addWidget(date, 1);
    when->addWidget(time);
    when->addWidget(now);
    return when;
}

// An operation's button in the large font, then the flow rate with its label
// and its unit.
QHBoxLayout* FlowRow(QPushButton* button, const QFont& base, const QString& toolTip,
                     const QString& label, QSpinBox* rate) {
    QWidget* parent = rate->parentWidget();
    button->setFont(LargeFont(base, false));
    button->setToolTip(toolTip);
    return HBox({button, nullptr, LabelFor(label, rate, parent), rate,
                 new QLabel(QStringLiteral("ml/min"), parent)});
}

QGroupBox* GroupBox(QWidget* parent, const char* objectName, const QString& title, int height) {
    auto* group = Named(new QGroupBox(title, parent), objectName);
    group->setMinimumHeight(height);
    return group;
}

} // namespace

// A write operation's button: captioned with its plan's name (so the button
// and the operation's other texts cannot drift apart; none has an
// accelerator), and running the plan when clicked.
QPushButton* TMainForm::WriteButton(QWidget* parent, const char* objectName, WriteOp op,
                                    bool adminLocked) {
    return controls_.Add(
        Button(parent, objectName, FromProgramText(PlanOf(op).name)),
        {.adminLocked = adminLocked, .action = [op](TagSession& s) { s.Run(op); }});
}

QWidget* TMainForm::BuildClientArea() {
    auto* central = Named(new QWidget(this), "ClientArea");
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(8, 2, 8, 4);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(6);
    grid->addWidget(BuildTubeGroup(), 0, 0, 2, 1);
    grid->addWidget(MakeLogoPanel(this), 0, 1);
    grid->addWidget(BuildClearTagGroup(), 1, 1);
    grid->addWidget(BuildSampleStartGroup(), 2, 0);
    grid->addWidget(BuildSampleEndGroup(), 2, 1);

    controls_.StartGroup(Group::ReadTag);
    auto* readTag = controls_.Add(Button(central, "bnReadTag", QStringLiteral("Read TAG Info")),
                                  {.action = [](TagSession& s) { s.ReadTagInfo(); }});
    readTag->setFont(LargeFont(font(), false));
    readTag->setToolTip(QStringLiteral("Reads all information stored on the TAG"));
    readTag->setMinimumWidth(185);
    grid->addWidget(readTag, 3, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(BuildLogGroup(), 4, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return central;
}

void TMainForm::BuildMenu() {
    auto* menuBar = Named(new QMenuBar(this), "MainMenu1");
    fileMenu_.AddMenu(*menuBar, *this);
    logWindows_.AddMenu(*menuBar);
    setMenuBar(menuBar);
}

QWidget* TMainForm::BuildTubeGroup() {
    controls_.StartGroup(Group::Tube);
    auto* g = GroupBox(this, "TubeGroup", QStringLiteral(" Tube Information "), 321);
    const QFont big = LargeFont(font(), true);

    auto* letter = controls_.Add(
        TagTextEdit(g, controls_.GetCodePage(), "TubeLetter", TagField::TubeLetter, 34),
        FieldRow(TagField::TubeLetter, true));
    letter->setFont(big);
    auto* number = controls_.Add(
        NumberEdit(g, controls_.GetCodePage(), "TubeNumber", 72, TagField::TubeNumber),
        FieldRow(TagField::TubeNumber, true));
    number->setFont(big);

    auto* tagIdCaption = new QLabel(Label(TagField::TagId), g);
    auto* tagId = controls_.Add(Named(new QLabel(QStringLiteral(" "), g), "lbTagNo"),
                                FieldRow(TagField::TagId, false));
    QFont bold = font();
    bold.setBold(true);
    tagId->setFont(bold);
    // Room for any TAG ID ("20070530-0042") before one is read.
    tagId->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("00000000-0000")));
    tagId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tagId->setAccessibleName(Label(TagField::TagId));
    // A screen reader announces the label's name, not its text: the name
    // carries the ID, so that "TAG ID" is never announced without it.
    tagId->setProperty(kValueNameProperty, Label(TagField::TagId));
    tagIdCaption->setBuddy(tagId);

    auto* type = controls_.Add(
        FixedWidth(Combo(g, "TubeType",
                         {QStringLiteral("ZQ"), QStringLiteral("PE"), QStringLiteral("CAMSCO")},
                         0)),
        FieldRow(TagField::TubeType, true, ListKind::TubeTypes));
    auto* adsorbent = controls_.Add(
        FixedWidth(Combo(g, "Adsorbent",
                         {QStringLiteral("Tenax TA"), QStringLiteral("Tenax GR"),
                          QStringLiteral("Porapak N"), QStringLiteral("Chromosorb 102"),
                          QStringLiteral("Chromosorb 106"), QStringLiteral("Porapak Q"),
                          QStringLiteral("Hayesep D"), QStringLiteral("Silica Gel")},
                         -1)),
        FieldRow(TagField::Adsorbent, true, ListKind::Adsorbents));
    auto* packing = controls_.Add(DatePicker(g, "PackingDate", context_.locale, QDate(2000, 1, 1)),
                                  FieldRow(TagField::PackingDate, true));
    auto* cycles = controls_.Add(Spin(g, "ThermalCycles", 0, kMaxWord, 90),
                                 FieldRow(TagField::ThermalCycles, true));
    QStringList methods;
    for (int i = 1; i <= 9; ++i)
        methods << QStringLiteral("Method %1").arg(i);
    methods << QStringLiteral("Single split Tenax tube desorption.mth");
    auto* method = controls_.Add(FixedWidth(Combo(g, "TDMethod", methods, 0)),
                                 FieldRow(TagField::TDMethod, true, ListKind::Methods));
    auto* ratio = controls_.Add(Named(new QLineEdit(g), "PressureRatio"),
                                FieldRow(TagField::PressureRatio, true));
    // Four places for a digit or a sign around a fixed point; blanks show as "_".
    ratio->setInputMask(QStringLiteral("#.###;_"));
    ratio->setFixedWidth(70);
    auto* status = controls_.Add(
        FixedWidth(TypingCombo(g, controls_.GetCodePage(), "TubeStatus", kStatusItems, 0)),
        FieldRow(TagField::TubeStatus, true, ListKind::Statuses));
    status->setFont(big);

    auto* recollected = controls_.Add(
        Named(new QLabel(QStringLiteral("Tube re-collected from"), g), "lbRecollected"),
        {.recollected = true});
    auto* recollLetter = controls_.Add(
        TagTextEdit(g, controls_.GetCodePage(), "RecollLetter", TagField::RecollLetter, 34),
        RecollectedRow(TagField::RecollLetter));
    auto* recollNumber = controls_.Add(
        NumberEdit(g, controls_.GetCodePage(), "RecollNumber", 80, TagField::RecollNumber),
        RecollectedRow(TagField::RecollNumber));
    recollected->setBuddy(recollLetter);
    recollLetter->setAccessibleName(Label(TagField::RecollLetter));
    // Shown and hidden with the tube status; the group keeps their place.
    KeepPlaceWhenHidden({recollected, recollLetter, recollNumber});

    auto* clearSample =
        controls_.Add(Check(g, "cbClearSampleWrite", QStringLiteral("Clear Sample Info on Write?")),
                      {.binds = BindOption(&FormState::clearSampleOnWrite), .adminLocked = true});
    auto* readTube =
        controls_.Add(Button(g, "bnReadTube", QStringLiteral("Read Tube Information")),
                      {.adminLocked = true, .action = [](TagSession& s) { s.ReadTubeInfo(); }});
    auto* writeTube = WriteButton(g, "bnWriteTube", WriteOp::WriteTube, true);
    auto* clearTube = WriteButton(g, "ClearTube", WriteOp::ClearTube, true);

    FormGrid form(g, 3);
    form.Row(LabelFor(QStringLiteral("Tube Letter/Number"), letter, g, Label(TagField::TubeLetter)),
             HBox({letter, number, nullptr, tagIdCaption, tagId}, 4));
    form.Row(Label(TagField::TubeType), type);
    form.Row(Label(TagField::Adsorbent), adsorbent);
    form.Row(Label(TagField::PackingDate), packing);
    form.Row(Label(TagField::ThermalCycles), cycles, Qt::AlignLeft);
    form.Row(Label(TagField::TDMethod), method);
    form.Row(Label(TagField::PressureRatio), ratio, Qt::AlignLeft);
    form.Row(Label(TagField::TubeStatus), status);
    form.Row(recollected, HBox({recollLetter, recollNumber, nullptr}));
    form.Whole(clearSample);
    form.Stretch();
    form.Whole(HBox({readTube, writeTube, clearTube}, 4));
    return g;
}

QWidget* TMainForm::BuildClearTagGroup() {
    controls_.StartGroup(Group::ClearTag);
    auto* g = GroupBox(this, "ClearTagGroup", QStringLiteral(" Clear TAG Sample Information "), 65);
    auto* clear = WriteButton(g, "bnClearSample", WriteOp::ClearSample, false);
    clear->setToolTip(QStringLiteral("Clears the sample information on the TAG"));
    auto* setStatus =
        controls_.Add(Check(g, "cbClearSampStatus", FromProgramText(kSetStatusCaption)),
                      {.binds = BindOption(&FormState::setStatusOnClear)});
    auto* status = controls_.Add(
        FixedWidth(TypingCombo(g, controls_.GetCodePage(), "ClearSampStatus", kStatusItems, -1)),
        {.binds = BindChoice(&FormState::clearStatus), .list = ListKind::Statuses});
    status->setAccessibleName(QStringLiteral("Clear Sample Status"));

    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(9, 4, 9, 7);
    row->addWidget(clear);
    row->addSpacing(16);
    row->addWidget(setStatus);
    row->addWidget(status, 1);
    return g;
}

QWidget* TMainForm::BuildSampleStartGroup() {
    controls_.StartGroup(Group::SampleStart);
    auto* g = GroupBox(this, "SampleStartGroup", QStringLiteral(" Sample Start Information "), 225);
    auto* ref = controls_.Add(
        TagTextEdit(g, controls_.GetCodePage(), "SampleRef", TagField::SampleRef, 110),
        FieldRow(TagField::SampleRef, false));
    auto* comment =
        controls_.Add(Edit(g, controls_.GetCodePage(), "SampleComment"), {.binds = BindComment()});
    auto* pump =
        controls_.Add(TagTextEdit(g, controls_.GetCodePage(), "PumpRef", TagField::PumpRef, 60),
                      FieldRow(TagField::PumpRef, false));
    auto* mode = controls_.Add(
        Combo(g, "SampMode", {QString::fromLatin1(kCsvPumped), QString::fromLatin1(kCsvDiffusive)},
              0),
        FieldRow(TagField::SampMode, false));
    auto* date = controls_.Add(DatePicker(g, "SampStartDate", context_.locale),
                               FieldRow(TagField::SampStartDate, false));
    auto* time =
        controls_.Add(TimePicker(g, "SampStartTime", context_.locale, time_.Formats().TimeFormat()),
                      FieldRow(TagField::SampStartTime, false));
    time->setAccessibleName(Label(TagField::SampStartTime));
    auto* now =
        controls_.Add(NowButton(g, "bnSampStartNow", QStringLiteral("Sample Start Time Now"),
                                QStringLiteral("Sets the sample start date and time to now")),
                      {.action = [](TagSession& s) { s.SampStartNow(); }, .locksFields = false});
    auto* useNow =
        controls_.Add(Check(g, "cbUseCurrentTimeStart",
                            QStringLiteral("Use Current Time for Sample Start Time"), true),
                      {.binds = BindOption(&FormState::useCurrentTimeStart)});
    auto* start = WriteButton(g, "bnStartSample", WriteOp::StartSample, false);
    auto* rate =
        controls_.Add(FlowRate(g, "StartFlowRate"), FieldRow(TagField::StartFlowRate, false));

    FormGrid form(g, 4);
    form.Row(Label(TagField::SampleRef), ref, Qt::AlignLeft);
    form.Row(FromProgramText(kSampleCommentLabel), comment);
    auto* pumpMode = new QHBoxLayout;
    pumpMode->addWidget(pump);
    pumpMode->addSpacing(12);
    pumpMode->addWidget(LabelFor(Label(TagField::SampMode), mode, g));
    pumpMode->addWidget(mode, 1);
    form.Row(LabelFor(Label(TagField::PumpRef), pump, g), pumpMode);
    form.Whole(LabelFor(Label(TagField::SampStartTime), date, g, Label(TagField::SampStartDate)));
    form.Whole(WhenRow(date, time, now));
    form.Whole(useNow);
    form.Stretch();
    form.Whole(FlowRow(start, font(), QStringLiteral("Writes the sample Start information to TAG"),
                       Label(TagField::StartFlowRate), rate));
    return g;
}

QWidget* TMainForm::BuildSampleEndGroup() {
    controls_.StartGroup(Group::SampleEnd);
    auto* g = GroupBox(this, "SampleEndGroup", QStringLiteral(" Sample End Information "), 225);
    auto* date = controls_.Add(DatePicker(g, "SampEndDate", context_.locale),
                               FieldRow(TagField::SampEndDate, false));
    auto* time =
        controls_.Add(TimePicker(g, "SampEndTime", context_.locale, time_.Formats().TimeFormat()),
                      FieldRow(TagField::SampEndTime, false));
    time->setAccessibleName(Label(TagField::SampEndTime));
    auto* now =
        controls_.Add(NowButton(g, "bnSampEndNow", QStringLiteral("Sample End Time Now"),
                                QStringLiteral("Sets the sample end date and time to now")),
                      {.action = [](TagSession& s) { s.SampEndNow(); }, .locksFields = false});
    auto* useNow =
        controls_.Add(Check(g, "cbUseCurrentTimeEnd",
                            QStringLiteral("Use Current Time for Sample End Time"), true),
                      {.binds = BindOption(&FormState::useCurrentTimeEnd)});
    auto* setStatus = controls_.Add(Check(g, "cbSetTubeStatus", FromProgramText(kSetStatusCaption)),
                                    {.binds = BindOption(&FormState::setStatusOnEnd)});
    auto* status = controls_.Add(
        FixedWidth(TypingCombo(g, controls_.GetCodePage(), "SampEndStatus", kStatusItems, -1)),
        {.binds = BindChoice(&FormState::endStatus),
         .list = ListKind::Statuses,
         .listFallback = kEndStatusFallback});
    status->setAccessibleName(QStringLiteral("Sample End Status"));
    auto* end = WriteButton(g, "bnEndSample", WriteOp::EndSample, false);
    auto* rate = controls_.Add(FlowRate(g, "EndFlowRate"), FieldRow(TagField::EndFlowRate, false));

    FormGrid form(g, 4);
    form.Whole(LabelFor(QStringLiteral("Sample  End Time"), date, g, Label(TagField::SampEndDate)));
    form.Whole(WhenRow(date, time, now));
    form.Whole(useNow);
    form.Row(setStatus, status);
    form.Stretch();
    form.Whole(FlowRow(end, font(), QStringLiteral("Writes the sample End information to Tag"),
                       Label(TagField::EndFlowRate), rate));
    return g;
}

QWidget* TMainForm::BuildLogGroup() {
    controls_.StartGroup(Group::Log);
    auto* g = Named(new QGroupBox(QStringLiteral(" Event Log "), this), "LogGroup");
    memo_ = controls_.Add(Named(new QPlainTextEdit(g), "Memo"), {});
    memo_->setReadOnly(true);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setAccessibleName(QStringLiteral("Event Log"));
    memo_->setMinimumHeight(54);
    auto* layout = new QVBoxLayout(g);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(memo_);
    return g;
}

void TMainForm::FixWindowSize() {
    // The groups keep at least their designed heights; the event log takes
    // what is left of the client area.
    QWidget* client = centralWidget();
    client->layout()->activate();
    const QSize needed(client->sizeHint().width(), client->minimumSizeHint().height());
    client->setFixedSize(needed.expandedTo(QSize(kClientWidth, kClientHeight)));
    layout()->activate();
    setFixedSize(sizeHint());
}

} // namespace qx
