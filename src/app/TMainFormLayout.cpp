// How the main window is built: its controls with their texts, limits and
// accessible names, the layout of the groups, the tab order and the lists of
// controls that the busy guard and the field locks enable. What the controls
// do is in TMainForm.cpp.
#include "quendrix/app/TMainForm.h"
#include "quendrix/ops/OperationPlan.h"
#include "quendrix/qtsupport/Cp1252Validator.h"
#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"

#include <QAction>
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
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace qx {

namespace {

// Client area of the window as designed; the layout may ask for more.
constexpr int kClientWidth = 857;
constexpr int kClientHeight = 669;
// The widest whole number the tag holds for thermal cycles and flow rates.
constexpr int kMaxWord = 0xFFFF;

// A write operation's button is captioned with its plan's name, so the
// button and the operation's other texts cannot drift apart. None of them
// has an accelerator.
QString Caption(const OperationPlan& plan) {
    return FromCp1252(plan.name);
}

// A field's label as the tag layer names it, so the window and the range
// messages say the same words.
QString Label(TagField field) {
    return FromCp1252(TagFieldInfoOf(field).label);
}

QFont LargeFont(const QFont& base, bool bold) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 4 / 3 : 12);
    f.setBold(bold);
    return f;
}

// The lists' entries come from files the user edits; the window's size must
// not depend on them.
void FixComboWidth(QComboBox* combo) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
}

// A control named as the operations and the tests know it.
template <class W> W* Named(W* widget, const char* objectName) {
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// A label for `control`, which also gives the control its accessible name:
// the label's own text unless `accessibleName` says otherwise.
QLabel* LabelFor(const QString& text, QWidget* control, QWidget* parent,
                 const QString& accessibleName = {}) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(control);
    control->setAccessibleName(accessibleName.isEmpty() ? text : accessibleName);
    return label;
}

// One row of a group's form: the label in column 0, the control in column 1.
void AddRow(QGridLayout* grid, int& row, const QString& label, QWidget* control,
            Qt::Alignment align = {}) {
    grid->addWidget(LabelFor(label, control, grid->parentWidget()), row, 0);
    grid->addWidget(control, row++, 1, align);
}

// Text typed into the window must fit the 8-bit texts of the tag and the log.
QLineEdit* Edit(QWidget* parent, const char* objectName, int maxLength = 0, int width = 0) {
    auto* edit = Named(new QLineEdit(parent), objectName);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (width > 0)
        edit->setFixedWidth(width);
    edit->setValidator(new Cp1252Validator(edit));
    return edit;
}

// A list; one with typing takes 8-bit text only, like the edit boxes.
QComboBox* Combo(QWidget* parent, const char* objectName, const QStringList& items, int current,
                 bool typing = false) {
    auto* combo = Named(new QComboBox(parent), objectName);
    if (typing) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    combo->addItems(items);
    combo->setCurrentIndex(current);
    if (typing)
        combo->setValidator(new Cp1252Validator(combo));
    return combo;
}

QSpinBox* Spin(QWidget* parent, const char* objectName, int value, int minimumWidth) {
    auto* spin = Named(new QSpinBox(parent), objectName);
    spin->setRange(0, kMaxWord);
    spin->setValue(value);
    spin->setMinimumWidth(minimumWidth);
    return spin;
}

// A flow rate in ml/min, 100 until changed.
QSpinBox* FlowRate(QWidget* parent, const char* objectName) {
    QSpinBox* rate = Spin(parent, objectName, 100, 80);
    rate->setAccessibleDescription(QStringLiteral("ml/min"));
    return rate;
}

// A button that starts a tag operation, in the large font.
QPushButton* LargeButton(QWidget* parent, const QFont& base, const char* objectName,
                         const QString& text, const QString& toolTip) {
    auto* button = Named(new QPushButton(text, parent), objectName);
    button->setFont(LargeFont(base, false));
    button->setToolTip(toolTip);
    return button;
}

// A check box's accessible name is its text.
QCheckBox* Check(QWidget* parent, const char* objectName, const QString& text,
                 bool checked = false) {
    auto* box = Named(new QCheckBox(text, parent), objectName);
    if (checked)
        box->setChecked(true);
    box->setAccessibleName(text);
    return box;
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

// An operation's button, then the flow rate with its label and its unit.
QHBoxLayout* FlowRow(QPushButton* button, const QString& label, QSpinBox* rate) {
    QWidget* parent = rate->parentWidget();
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addStretch(1);
    row->addWidget(LabelFor(label, rate, parent));
    row->addWidget(rate);
    row->addWidget(new QLabel(QStringLiteral("ml/min"), parent));
    return row;
}

const QStringList kStatusItems{QStringLiteral("Clear"), QStringLiteral("Sampled")};

} // namespace

QWidget* TMainForm::BuildClientArea() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(8, 2, 8, 4);
    grid->setHorizontalSpacing(7);
    grid->setVerticalSpacing(6);
    grid->addWidget(BuildTubeGroup(), 0, 0, 2, 1);
    grid->addWidget(BuildLogoGroup(), 0, 1);
    grid->addWidget(BuildClearTagGroup(), 1, 1);
    grid->addWidget(BuildSampleStartGroup(), 2, 0);
    grid->addWidget(BuildSampleEndGroup(), 2, 1);

    bnReadTag = LargeButton(central, font(), "bnReadTag", QStringLiteral("Read TAG Info"),
                            QStringLiteral("Reads all information stored on the TAG"));
    bnReadTag->setMinimumWidth(185);
    grid->addWidget(bnReadTag, 3, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(BuildLogGroup(), 4, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return central;
}

void TMainForm::BuildMenu() {
    MainMenu1 = Named(new QMenuBar(this), "MainMenu1");
    File1 = Named(MainMenu1->addMenu(QStringLiteral("&File")), "File1");
    Preferences1 = Named(File1->addAction(QStringLiteral("&Preferences")), "Preferences1");
    AdminMode1 = Named(File1->addAction(QStringLiteral("Admin Mode")), "AdminMode1");
    N1 = Named(File1->addSeparator(), "N1");
    Exit1 = Named(File1->addAction(QStringLiteral("E&xit")), "Exit1");
    BuildViewMenu();
    setMenuBar(MainMenu1);
}

QWidget* TMainForm::BuildTubeGroup() {
    TubeGroup = Named(new QGroupBox(QStringLiteral(" Tube Information "), this), "TubeGroup");
    QWidget* g = TubeGroup;
    const QFont big = LargeFont(font(), true);

    TubeLetter = Edit(g, "TubeLetter", 1, 34);
    TubeLetter->setFont(big);
    TubeNumber = Edit(g, "TubeNumber", kTypedNumberLength, 72);
    TubeNumber->setText(QStringLiteral("0"));
    TubeNumber->setFont(big);
    TubeNumber->setAccessibleName(Label(TagField::TubeNumber));

    auto* tagIdCaption = new QLabel(QString::fromLatin1(kTagIdName), g);
    lbTagNo = Named(new QLabel(QStringLiteral(" "), g), "lbTagNo");
    QFont bold = font();
    bold.setBold(true);
    lbTagNo->setFont(bold);
    // Room for any TAG ID ("20070530-0042") before one is read.
    lbTagNo->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("00000000-0000")));
    lbTagNo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbTagNo->setAccessibleName(QString::fromLatin1(kTagIdName));
    tagIdCaption->setBuddy(lbTagNo);

    TubeType = Combo(g, "TubeType",
                     {QStringLiteral("ZQ"), QStringLiteral("PE"), QStringLiteral("CAMSCO")}, 0);
    Adsorbent = Combo(g, "Adsorbent",
                      {QStringLiteral("Tenax TA"), QStringLiteral("Tenax GR"),
                       QStringLiteral("Porapak N"), QStringLiteral("Chromosorb 102"),
                       QStringLiteral("Chromosorb 106"), QStringLiteral("Porapak Q"),
                       QStringLiteral("Hayesep D"), QStringLiteral("Silica Gel")},
                      -1);
    PackingDate = Named(new QDateEdit(QDate(2000, 1, 1), g), "PackingDate");
    ThermalCycles = Spin(g, "ThermalCycles", 0, 90);
    QStringList methods;
    for (int i = 1; i <= 9; ++i)
        methods << QStringLiteral("Method %1").arg(i);
    methods << QStringLiteral("Single split Tenax tube desorption.mth");
    TDMethod = Combo(g, "TDMethod", methods, 0);
    PressureRatio = Named(new QLineEdit(g), "PressureRatio");
    // Four places for a digit or a sign around a fixed point; blanks show as "_".
    PressureRatio->setInputMask(QStringLiteral("#.###;_"));
    PressureRatio->setFixedWidth(70);
    TubeStatus = Combo(g, "TubeStatus", kStatusItems, 0, true);
    TubeStatus->setFont(big);

    lbRecollected = Named(new QLabel(QStringLiteral("Tube re-collected from"), g), "lbRecollected");
    RecollLetter = Edit(g, "RecollLetter", 1, 34);
    RecollNumber = Edit(g, "RecollNumber", kTypedNumberLength, 80);
    RecollNumber->setText(QStringLiteral("0"));
    RecollNumber->setAccessibleName(Label(TagField::RecollNumber));
    lbRecollected->setBuddy(RecollLetter);
    RecollLetter->setAccessibleName(QStringLiteral("Re-collected Tube Letter"));
    // Shown and hidden with the tube status; the group keeps their place.
    for (QWidget* w : {static_cast<QWidget*>(lbRecollected), static_cast<QWidget*>(RecollLetter),
                       static_cast<QWidget*>(RecollNumber)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }

    cbClearSampleWrite =
        Check(g, "cbClearSampleWrite", QStringLiteral("Clear Sample Info on Write?"));
    bnReadTube = Named(new QPushButton(QStringLiteral("Read Tube Information"), g), "bnReadTube");
    bnWriteTube = Named(new QPushButton(Caption(kWriteTubePlan), g), "bnWriteTube");
    ClearTube = Named(new QPushButton(Caption(kClearTubePlan), g), "ClearTube");

    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(9, 4, 9, 7);
    grid->setVerticalSpacing(3);
    int row = 0;
    auto* letterNumber = new QHBoxLayout;
    letterNumber->setSpacing(4);
    letterNumber->addWidget(TubeLetter);
    letterNumber->addWidget(TubeNumber);
    letterNumber->addStretch(1);
    letterNumber->addWidget(tagIdCaption);
    letterNumber->addWidget(lbTagNo);
    grid->addWidget(LabelFor(QStringLiteral("Tube Letter/Number"), TubeLetter, g,
                             QStringLiteral("Tube Letter")),
                    row, 0);
    grid->addLayout(letterNumber, row++, 1);
    AddRow(grid, row, Label(TagField::TubeType), TubeType);
    AddRow(grid, row, Label(TagField::Adsorbent), Adsorbent);
    AddRow(grid, row, Label(TagField::PackingDate), PackingDate);
    AddRow(grid, row, Label(TagField::ThermalCycles), ThermalCycles, Qt::AlignLeft);
    AddRow(grid, row, Label(TagField::TDMethod), TDMethod);
    AddRow(grid, row, Label(TagField::PressureRatio), PressureRatio, Qt::AlignLeft);
    AddRow(grid, row, Label(TagField::TubeStatus), TubeStatus);
    auto* recollected = new QHBoxLayout;
    recollected->addWidget(RecollLetter);
    recollected->addWidget(RecollNumber);
    recollected->addStretch(1);
    grid->addWidget(lbRecollected, row, 0);
    grid->addLayout(recollected, row++, 1);
    grid->addWidget(cbClearSampleWrite, row++, 0, 1, 2);
    grid->setRowStretch(row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(bnReadTube);
    buttons->addWidget(bnWriteTube);
    buttons->addWidget(ClearTube);
    grid->addLayout(buttons, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    for (QLineEdit* edit : {TubeNumber, RecollNumber})
        connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
            edit->setMaxLength(std::max(kTypedNumberLength, static_cast<int>(text.size())));
        });
    return g;
}

QWidget* TMainForm::BuildLogoGroup() {
    LogoGroup = Named(new QGroupBox(this), "LogoGroup");
    auto* layout = new QVBoxLayout(LogoGroup);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* picture = Named(new QLabel(LogoGroup), "LogoPicture");
    // The picture is rendered at build time at 1x and 2x; the icon picks the
    // one for the window's pixel density.
    const QPixmap pixmap =
        QIcon(QStringLiteral(":/quendrix/logo.png")).pixmap(QSize(360, 150), devicePixelRatioF());
    picture->setPixmap(pixmap);
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Quendrix logo"));
    auto* title = Named(new QLabel(ProgramName(), LogoGroup), "LogoTitle");
    QFont titleFont = LargeFont(font(), true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle =
        Named(new QLabel(QStringLiteral("Sorbent tube TAG writer  -  version 1.1"), LogoGroup),
              "LogoSubtitle");
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture, 1);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return LogoGroup;
}

QWidget* TMainForm::BuildClearTagGroup() {
    ClearTagGroup = Named(new QGroupBox(QStringLiteral(" Clear TAG Sample Information "), this),
                          "ClearTagGroup");
    QWidget* g = ClearTagGroup;
    bnClearSample = Named(new QPushButton(Caption(kClearSamplePlan), g), "bnClearSample");
    bnClearSample->setToolTip(QStringLiteral("Clears the sample information on the TAG"));
    cbClearSampStatus = Check(g, "cbClearSampStatus", FromCp1252(kSetStatusCaption));
    ClearSampStatus = Combo(g, "ClearSampStatus", kStatusItems, -1, true);
    ClearSampStatus->setAccessibleName(QStringLiteral("Clear Sample Status"));

    auto* row = new QHBoxLayout(g);
    row->setContentsMargins(9, 4, 9, 7);
    row->addWidget(bnClearSample);
    row->addSpacing(16);
    row->addWidget(cbClearSampStatus);
    row->addWidget(ClearSampStatus, 1);
    return g;
}

QWidget* TMainForm::BuildSampleStartGroup() {
    SampleStartGroup = Named(new QGroupBox(QStringLiteral(" Sample Start Information "), this),
                             "SampleStartGroup");
    QWidget* g = SampleStartGroup;

    SampleRef = Edit(g, "SampleRef", 8, 110);
    SampleComment = Edit(g, "SampleComment");
    PumpRef = Edit(g, "PumpRef", 3, 60);
    SampMode = Combo(g, "SampMode", {QStringLiteral("Pumped"), QStringLiteral("Diffusive")}, 0);
    SampStartDate = Named(new QDateEdit(g), "SampStartDate");
    SampStartTime = Named(new QTimeEdit(g), "SampStartTime");
    SampStartTime->setAccessibleName(Label(TagField::SampStartTime));
    bnSampStartNow = NowButton(g, "bnSampStartNow", QStringLiteral("Sample Start Time Now"),
                               QStringLiteral("Sets the sample start date and time to now"));
    cbUseCurrentTimeStart = Check(g, "cbUseCurrentTimeStart",
                                  QStringLiteral("Use Current Time for Sample Start Time"), true);
    bnStartSample = LargeButton(g, font(), "bnStartSample", Caption(kStartSamplePlan),
                                QStringLiteral("Writes the sample Start information to TAG"));
    StartFlowRate = FlowRate(g, "StartFlowRate");

    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(9, 4, 9, 7);
    grid->setVerticalSpacing(4);
    int row = 0;
    AddRow(grid, row, QStringLiteral("Sample Ref"), SampleRef, Qt::AlignLeft);
    AddRow(grid, row, QStringLiteral("Sample Comments"), SampleComment);
    auto* pumpMode = new QHBoxLayout;
    pumpMode->addWidget(PumpRef);
    pumpMode->addSpacing(12);
    pumpMode->addWidget(LabelFor(Label(TagField::SampMode), SampMode, g));
    pumpMode->addWidget(SampMode, 1);
    grid->addWidget(LabelFor(QStringLiteral("Pump Reference"), PumpRef, g), row, 0);
    grid->addLayout(pumpMode, row++, 1);
    grid->addWidget(LabelFor(Label(TagField::SampStartTime), SampStartDate, g,
                             QStringLiteral("Sample Start Date")),
                    row++, 0, 1, 2);
    grid->addLayout(WhenRow(SampStartDate, SampStartTime, bnSampStartNow), row++, 0, 1, 2);
    grid->addWidget(cbUseCurrentTimeStart, row++, 0, 1, 2);
    grid->setRowStretch(row++, 1);
    grid->addLayout(FlowRow(bnStartSample, Label(TagField::StartFlowRate), StartFlowRate), row++, 0,
                    1, 2);
    grid->setColumnStretch(1, 1);
    return g;
}

QWidget* TMainForm::BuildSampleEndGroup() {
    SampleEndGroup =
        Named(new QGroupBox(QStringLiteral(" Sample End Information "), this), "SampleEndGroup");
    QWidget* g = SampleEndGroup;

    SampEndDate = Named(new QDateEdit(g), "SampEndDate");
    SampEndTime = Named(new QTimeEdit(g), "SampEndTime");
    SampEndTime->setAccessibleName(Label(TagField::SampEndTime));
    bnSampEndNow = NowButton(g, "bnSampEndNow", QStringLiteral("Sample End Time Now"),
                             QStringLiteral("Sets the sample end date and time to now"));
    cbUseCurrentTimeEnd = Check(g, "cbUseCurrentTimeEnd",
                                QStringLiteral("Use Current Time for Sample End Time"), true);
    cbSetTubeStatus = Check(g, "cbSetTubeStatus", FromCp1252(kSetStatusCaption));
    SampEndStatus = Combo(g, "SampEndStatus", kStatusItems, -1, true);
    SampEndStatus->setAccessibleName(QStringLiteral("Sample End Status"));
    bnEndSample = LargeButton(g, font(), "bnEndSample", Caption(kEndSamplePlan),
                              QStringLiteral("Writes the sample End information to Tag"));
    EndFlowRate = FlowRate(g, "EndFlowRate");

    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(9, 4, 9, 7);
    grid->setVerticalSpacing(4);
    int row = 0;
    grid->addWidget(LabelFor(QStringLiteral("Sample  End Time"), SampEndDate, g,
                             QStringLiteral("Sample End Date")),
                    row++, 0, 1, 2);
    grid->addLayout(WhenRow(SampEndDate, SampEndTime, bnSampEndNow), row++, 0, 1, 2);
    grid->addWidget(cbUseCurrentTimeEnd, row++, 0, 1, 2);
    grid->addWidget(cbSetTubeStatus, row, 0);
    grid->addWidget(SampEndStatus, row++, 1);
    grid->setRowStretch(row++, 1);
    grid->addLayout(FlowRow(bnEndSample, Label(TagField::EndFlowRate), EndFlowRate), row++, 0, 1,
                    2);
    grid->setColumnStretch(1, 1);
    return g;
}

QWidget* TMainForm::BuildLogGroup() {
    LogGroup = Named(new QGroupBox(QStringLiteral(" Event Log "), this), "LogGroup");
    Memo = Named(new QPlainTextEdit(LogGroup), "Memo");
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setAccessibleName(QStringLiteral("Event Log"));
    Memo->setMinimumHeight(54);
    auto* layout = new QVBoxLayout(LogGroup);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(Memo);
    return LogGroup;
}

void TMainForm::FinishControls() {
    for (QComboBox* combo :
         {TubeType, Adsorbent, TDMethod, TubeStatus, SampEndStatus, ClearSampStatus})
        FixComboWidth(combo);

    const std::vector<QWidget*> order = TabOrder();
    for (size_t i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The regional long date format for the date pickers, and the long time
    // format (without its time-zone name) for the time pickers.
    const QString longDate = context_.locale.dateFormat(QLocale::LongFormat);
    for (QDateEdit* date : {PackingDate, SampStartDate, SampEndDate}) {
        date->setLocale(context_.locale);
        date->setDisplayFormat(longDate);
        date->setCalendarPopup(true);
    }
    for (QTimeEdit* time : {SampStartTime, SampEndTime}) {
        time->setLocale(context_.locale);
        time->setDisplayFormat(dateTimeText_.TimeFormat());
    }
    PackingDate->setDate(QDate(2000, 1, 1));
}

void TMainForm::FixWindowSize() {
    // The groups keep at least their designed heights; the event log takes
    // what is left of the client area.
    TubeGroup->setMinimumHeight(321);
    LogoGroup->setMinimumHeight(249);
    ClearTagGroup->setMinimumHeight(65);
    SampleStartGroup->setMinimumHeight(225);
    SampleEndGroup->setMinimumHeight(225);
    QWidget* client = centralWidget();
    client->layout()->activate();
    const QSize needed(client->sizeHint().width(), client->minimumSizeHint().height());
    client->setFixedSize(needed.expandedTo(QSize(kClientWidth, kClientHeight)));
    layout()->activate();
    setFixedSize(sizeHint());
}

// --- the lists of controls ----------------------------------------------------

std::vector<TMainForm::FieldControl> TMainForm::FieldControls() const {
    return {
        {TagField::TagId, lbTagNo},
        {TagField::TubeLetter, TubeLetter},
        {TagField::TubeNumber, TubeNumber},
        {TagField::TubeType, TubeType},
        {TagField::Adsorbent, Adsorbent},
        {TagField::TDMethod, TDMethod},
        {TagField::TubeStatus, TubeStatus},
        {TagField::PackingDate, PackingDate},
        {TagField::ThermalCycles, ThermalCycles},
        {TagField::PressureRatio, PressureRatio},
        {TagField::RecollLetter, RecollLetter},
        {TagField::RecollNumber, RecollNumber},
        {TagField::SampleRef, SampleRef},
        {TagField::SampMode, SampMode},
        {TagField::PumpRef, PumpRef},
        {TagField::SampStartDate, SampStartDate},
        {TagField::SampStartTime, SampStartTime},
        {TagField::SampEndDate, SampEndDate},
        {TagField::SampEndTime, SampEndTime},
        {TagField::StartFlowRate, StartFlowRate},
        {TagField::EndFlowRate, EndFlowRate},
    };
}

std::vector<QWidget*> TMainForm::TabOrder() const {
    // Group by group in the order the window lists them: tube, sample start,
    // sample end, Read TAG Info, the event log, then clearing the sample.
    return {TubeLetter,
            TubeNumber,
            TubeType,
            Adsorbent,
            PackingDate,
            ThermalCycles,
            TDMethod,
            PressureRatio,
            TubeStatus,
            RecollLetter,
            RecollNumber,
            cbClearSampleWrite,
            bnReadTube,
            bnWriteTube,
            ClearTube,
            SampleRef,
            SampleComment,
            PumpRef,
            SampMode,
            SampStartDate,
            SampStartTime,
            bnSampStartNow,
            cbUseCurrentTimeStart,
            bnStartSample,
            StartFlowRate,
            SampEndDate,
            SampEndTime,
            bnSampEndNow,
            cbUseCurrentTimeEnd,
            cbSetTubeStatus,
            SampEndStatus,
            bnEndSample,
            EndFlowRate,
            bnReadTag,
            Memo,
            bnClearSample,
            cbClearSampStatus,
            ClearSampStatus};
}

std::vector<QPushButton*> TMainForm::IdleOnlyButtons() const {
    return {bnReadTag, bnStartSample, bnEndSample, bnSampStartNow, bnSampEndNow, bnClearSample};
}

std::vector<QPushButton*> TMainForm::AdminButtons() const {
    return {bnReadTube, bnWriteTube, ClearTube};
}

std::vector<QWidget*> TMainForm::AdminFields() const {
    return {TubeLetter, TubeNumber, TubeType,    Adsorbent,     ThermalCycles,
            TDMethod,   TubeStatus, PackingDate, PressureRatio, cbClearSampleWrite};
}

std::vector<QWidget*> TMainForm::OtherFields() const {
    return {
        RecollLetter, RecollNumber,      SampleRef,           SampleComment,         PumpRef,
        SampMode,     SampStartDate,     SampStartTime,       cbUseCurrentTimeStart, StartFlowRate,
        SampEndDate,  SampEndTime,       cbUseCurrentTimeEnd, cbSetTubeStatus,       SampEndStatus,
        EndFlowRate,  cbClearSampStatus, ClearSampStatus};
}

} // namespace qx
