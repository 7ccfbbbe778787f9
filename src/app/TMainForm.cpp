#include "quendrix/app/TMainForm.h"

#include "Cp1252Validator.h"
#include "quendrix/app/PortFailureText.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/ops/QtText.h"
#include "quendrix/ops/TPassword.h"
#include "quendrix/ops/TWriteTagDlg.h"
#include "quendrix/ops/TagOperations.h"
#include "quendrix/tag/Text.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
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
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>
#include <vector>

// Resources of a static library must be registered by name, from the global
// namespace, before the first use.
static void InitAppResources() {
    Q_INIT_RESOURCE(quendrix_app);
}

namespace qx {

namespace {

// Client area of the window as designed; the layout may ask for more.
constexpr int kClientWidth = 857;
constexpr int kClientHeight = 669;
// The widest whole number the tag holds for thermal cycles and flow rates.
constexpr int kMaxWord = 0xFFFF;
// SampEndStatus falls back to the fourth status when its selection is lost.
constexpr int kEndStatusFallback = 3;

QFont LargeFont(const QFont& base, bool bold) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 4 / 3 : 12);
    f.setBold(bold);
    return f;
}

// The position the list shows as chosen, -1 for none. A list with typing
// counts the entry whose text is exactly what the box shows.
int ComboIndex(const QComboBox* combo) {
    const int current = combo->currentIndex();
    if (!combo->isEditable())
        return current;
    const QString text = combo->currentText();
    if (current >= 0 && combo->itemText(current) == text)
        return current;
    return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Selects a position; one the list does not have leaves it without a selection.
void SelectIndex(QComboBox* combo, int index) {
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Date pickers hold dates alone. They are handed on at 00:00:01, the time of
// day of the tag's epoch, so that the whole days counted from the epoch are
// exactly the date shown (at 00:00:00 the count would fall one day short).
TagDateTime DateValue(const QDate& date) {
    return TagDateTime::FromCivil(date.year(), date.month(), date.day(), 0, 0, 1);
}

TagDateTime TimeValue(const QTime& time) {
    return TagDateTime{0, time.hour() * 3600 + time.minute() * 60 + time.second()};
}

QDate ToQDate(const TagDateTime& value) {
    const CivilDate d = value.Date();
    return QDate(d.year, d.month, d.day);
}

QTime ToQTime(const TagDateTime& value) {
    return QTime(value.Hour(), value.Minute(), value.Second());
}

// The lists' entries come from files the user edits; the window's size must
// not depend on them.
void FixComboWidth(QComboBox* combo) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
}

void SetSpinText(QSpinBox* spin, const std::string& text) {
    if (const auto value = TryStrToInt(TrimText(text)))
        spin->setValue(*value);
}

std::string Text(const QLineEdit* edit) {
    return ToCp1252(edit->text());
}

// A spin box's number in digits 0-9: its display text is in the locale's own
// digits, which the 8-bit text of the tag codec and the CSV file cannot hold.
std::string Number(const QSpinBox* spin) {
    return std::to_string(spin->value());
}

// The tube numbers' edit boxes take at most this many characters typed; a
// longer number read from a tag is shown whole.
constexpr int kTypedNumberLength = 6;

// Sets a tube number's text, widening the box's limit first so that nothing
// is cut off; the limit shrinks back as the user shortens the text.
void SetNumberText(QLineEdit* edit, const QString& text) {
    edit->setMaxLength(std::max(kTypedNumberLength, static_cast<int>(text.size())));
    edit->setText(text);
}

QLabel* MakeLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TMainForm::TMainForm(MainFormContext context, QWidget* parent)
    : QMainWindow(parent), context_(std::move(context)),
      link_(context_.port, context_.clock, [] { QCoreApplication::processEvents(); }),
      dialogs_(this), dateTimeText_(context_.locale) {
    InitAppResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quendrix"));
    setWindowIcon(QIcon(QStringLiteral(":/quendrix/quendrix.png")));
    // Fixed single border: a minimize box and a system menu, no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setLocale(context_.locale);

    BuildMenu();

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

    bnReadTag = new QPushButton(QStringLiteral("Read TAG Info"), central);
    bnReadTag->setObjectName(QStringLiteral("bnReadTag"));
    bnReadTag->setFont(LargeFont(font(), false));
    bnReadTag->setToolTip(QStringLiteral("Reads all information stored on the TAG"));
    bnReadTag->setMinimumWidth(185);
    grid->addWidget(bnReadTag, 3, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(BuildLogGroup(), 4, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    setCentralWidget(central);

    for (QComboBox* combo :
         {TubeType, Adsorbent, TDMethod, TubeStatus, SampEndStatus, ClearSampStatus})
        FixComboWidth(combo);
    SetTabOrder();
    ConnectHandlers();
    FixWindowSize();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Preferences1 = File1->addAction(QStringLiteral("&Preferences"));
    Preferences1->setObjectName(QStringLiteral("Preferences1"));
    AdminMode1 = File1->addAction(QStringLiteral("Admin Mode"));
    AdminMode1->setObjectName(QStringLiteral("AdminMode1"));
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = File1->addAction(QStringLiteral("E&xit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    BuildViewMenu();
    setMenuBar(MainMenu1);
}

QWidget* TMainForm::BuildTubeGroup() {
    TubeGroup = new QGroupBox(QStringLiteral(" Tube Information "), this);
    TubeGroup->setObjectName(QStringLiteral("TubeGroup"));
    const QFont big = LargeFont(font(), true);

    TubeLetter = new QLineEdit(TubeGroup);
    TubeLetter->setObjectName(QStringLiteral("TubeLetter"));
    TubeLetter->setMaxLength(1);
    TubeLetter->setFont(big);
    TubeLetter->setFixedWidth(34);
    TubeLetter->setAccessibleName(QStringLiteral("Tube Letter"));
    TubeNumber = new QLineEdit(QStringLiteral("0"), TubeGroup);
    TubeNumber->setObjectName(QStringLiteral("TubeNumber"));
    TubeNumber->setMaxLength(kTypedNumberLength);
    TubeNumber->setFont(big);
    TubeNumber->setFixedWidth(72);
    TubeNumber->setAccessibleName(QStringLiteral("Tube Number"));

    auto* tagIdCaption = new QLabel(QString::fromLatin1(kTagIdName), TubeGroup);
    lbTagNo = new QLabel(QStringLiteral(" "), TubeGroup);
    lbTagNo->setObjectName(QStringLiteral("lbTagNo"));
    QFont bold = font();
    bold.setBold(true);
    lbTagNo->setFont(bold);
    // Room for any TAG ID ("20070530-0042") before one is read.
    lbTagNo->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("00000000-0000")));
    lbTagNo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbTagNo->setAccessibleName(QString::fromLatin1(kTagIdName));
    tagIdCaption->setBuddy(lbTagNo);

    TubeType = new QComboBox(TubeGroup);
    TubeType->setObjectName(QStringLiteral("TubeType"));
    TubeType->addItems({QStringLiteral("ZQ"), QStringLiteral("PE"), QStringLiteral("CAMSCO")});
    TubeType->setCurrentIndex(0);
    TubeType->setAccessibleName(QStringLiteral("Tube Type"));

    Adsorbent = new QComboBox(TubeGroup);
    Adsorbent->setObjectName(QStringLiteral("Adsorbent"));
    Adsorbent->addItems({QStringLiteral("Tenax TA"), QStringLiteral("Tenax GR"),
                         QStringLiteral("Porapak N"), QStringLiteral("Chromosorb 102"),
                         QStringLiteral("Chromosorb 106"), QStringLiteral("Porapak Q"),
                         QStringLiteral("Hayesep D"), QStringLiteral("Silica Gel")});
    Adsorbent->setCurrentIndex(-1);
    Adsorbent->setAccessibleName(QStringLiteral("Adsorbent Packing"));

    PackingDate = new QDateEdit(QDate(2000, 1, 1), TubeGroup);
    PackingDate->setObjectName(QStringLiteral("PackingDate"));
    PackingDate->setAccessibleName(QStringLiteral("Packing Date"));

    ThermalCycles = new QSpinBox(TubeGroup);
    ThermalCycles->setObjectName(QStringLiteral("ThermalCycles"));
    ThermalCycles->setRange(0, kMaxWord);
    ThermalCycles->setValue(0);
    ThermalCycles->setMinimumWidth(90);
    ThermalCycles->setAccessibleName(QStringLiteral("Number of Thermal Cycles"));

    TDMethod = new QComboBox(TubeGroup);
    TDMethod->setObjectName(QStringLiteral("TDMethod"));
    for (int i = 1; i <= 9; ++i)
        TDMethod->addItem(QStringLiteral("Method %1").arg(i));
    TDMethod->addItem(QStringLiteral("Single split Tenax tube desorption.mth"));
    TDMethod->setCurrentIndex(0);
    TDMethod->setAccessibleName(QStringLiteral("TD Method"));

    PressureRatio = new QLineEdit(TubeGroup);
    PressureRatio->setObjectName(QStringLiteral("PressureRatio"));
    // Four places for a digit or a sign around a fixed point; blanks show as "_".
    PressureRatio->setInputMask(QStringLiteral("#.###;_"));
    PressureRatio->setFixedWidth(70);
    PressureRatio->setAccessibleName(QStringLiteral("Pressure Ratio"));

    TubeStatus = new QComboBox(TubeGroup);
    TubeStatus->setObjectName(QStringLiteral("TubeStatus"));
    TubeStatus->setEditable(true);
    TubeStatus->setInsertPolicy(QComboBox::NoInsert);
    TubeStatus->setFont(big);
    TubeStatus->addItems({QStringLiteral("Clear"), QStringLiteral("Sampled")});
    TubeStatus->setCurrentIndex(0);
    TubeStatus->setAccessibleName(QStringLiteral("Tube Status"));

    lbRecollected = new QLabel(QStringLiteral("Tube re-collected from"), TubeGroup);
    lbRecollected->setObjectName(QStringLiteral("lbRecollected"));
    RecollLetter = new QLineEdit(TubeGroup);
    RecollLetter->setObjectName(QStringLiteral("RecollLetter"));
    RecollLetter->setMaxLength(1);
    RecollLetter->setFixedWidth(34);
    RecollLetter->setAccessibleName(QStringLiteral("Re-collected Tube Letter"));
    RecollNumber = new QLineEdit(QStringLiteral("0"), TubeGroup);
    RecollNumber->setObjectName(QStringLiteral("RecollNumber"));
    RecollNumber->setMaxLength(kTypedNumberLength);
    RecollNumber->setFixedWidth(80);
    RecollNumber->setAccessibleName(QStringLiteral("Re-collected Tube Number"));
    lbRecollected->setBuddy(RecollLetter);
    // Shown and hidden with the tube status; the group keeps their place.
    for (QWidget* w : {static_cast<QWidget*>(lbRecollected), static_cast<QWidget*>(RecollLetter),
                       static_cast<QWidget*>(RecollNumber)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }

    cbClearSampleWrite = new QCheckBox(QStringLiteral("Clear Sample Info on Write?"), TubeGroup);
    cbClearSampleWrite->setObjectName(QStringLiteral("cbClearSampleWrite"));
    cbClearSampleWrite->setAccessibleName(cbClearSampleWrite->text());

    bnReadTube = new QPushButton(QStringLiteral("Read Tube Information"), TubeGroup);
    bnReadTube->setObjectName(QStringLiteral("bnReadTube"));
    bnWriteTube = new QPushButton(QStringLiteral("Write Tube Information"), TubeGroup);
    bnWriteTube->setObjectName(QStringLiteral("bnWriteTube"));
    ClearTube = new QPushButton(QStringLiteral("Clear TAG Tube Info"), TubeGroup);
    ClearTube->setObjectName(QStringLiteral("ClearTube"));

    auto* grid = new QGridLayout(TubeGroup);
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
    grid->addWidget(MakeLabel(QStringLiteral("Tube Letter/Number"), TubeLetter, TubeGroup), row, 0);
    grid->addLayout(letterNumber, row++, 1);
    auto addRow = [&](const QString& label, QWidget* control, Qt::Alignment align = {}) {
        grid->addWidget(MakeLabel(label, control, TubeGroup), row, 0);
        grid->addWidget(control, row++, 1, align);
    };
    addRow(QStringLiteral("Tube Type"), TubeType);
    addRow(QStringLiteral("Adsorbent Packing"), Adsorbent);
    addRow(QStringLiteral("Packing Date"), PackingDate);
    addRow(QStringLiteral("Number of Thermal Cycles"), ThermalCycles, Qt::AlignLeft);
    addRow(QStringLiteral("TD Method"), TDMethod);
    addRow(QStringLiteral("Pressure Ratio"), PressureRatio, Qt::AlignLeft);
    addRow(QStringLiteral("Tube Status"), TubeStatus);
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

    for (auto* edit : {TubeLetter, TubeNumber, RecollLetter, RecollNumber})
        edit->setValidator(new Cp1252Validator(edit));
    for (QLineEdit* edit : {TubeNumber, RecollNumber})
        connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
            edit->setMaxLength(std::max(kTypedNumberLength, static_cast<int>(text.size())));
        });
    TubeStatus->setValidator(new Cp1252Validator(TubeStatus));
    return TubeGroup;
}

QWidget* TMainForm::BuildLogoGroup() {
    LogoGroup = new QGroupBox(this);
    LogoGroup->setObjectName(QStringLiteral("LogoGroup"));
    auto* layout = new QVBoxLayout(LogoGroup);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* picture = new QLabel(LogoGroup);
    picture->setObjectName(QStringLiteral("LogoPicture"));
    // The picture is rendered at build time at 1x and 2x; the icon picks the
    // one for the window's pixel density.
    const QPixmap pixmap =
        QIcon(QStringLiteral(":/quendrix/logo.png")).pixmap(QSize(360, 150), devicePixelRatioF());
    picture->setPixmap(pixmap);
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Quendrix logo"));
    auto* title = new QLabel(QStringLiteral("Quendrix"), LogoGroup);
    title->setObjectName(QStringLiteral("LogoTitle"));
    QFont titleFont = LargeFont(font(), true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle =
        new QLabel(QStringLiteral("Sorbent tube TAG writer  -  version 1.1"), LogoGroup);
    subtitle->setObjectName(QStringLiteral("LogoSubtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture, 1);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return LogoGroup;
}

QWidget* TMainForm::BuildClearTagGroup() {
    ClearTagGroup = new QGroupBox(QStringLiteral(" Clear TAG Sample Information "), this);
    ClearTagGroup->setObjectName(QStringLiteral("ClearTagGroup"));
    bnClearSample = new QPushButton(QStringLiteral("Clear TAG Info"), ClearTagGroup);
    bnClearSample->setObjectName(QStringLiteral("bnClearSample"));
    bnClearSample->setToolTip(QStringLiteral("Clears the sample information on the TAG"));
    cbClearSampStatus = new QCheckBox(QStringLiteral("Set tube status to:"), ClearTagGroup);
    cbClearSampStatus->setObjectName(QStringLiteral("cbClearSampStatus"));
    cbClearSampStatus->setAccessibleName(cbClearSampStatus->text());
    ClearSampStatus = new QComboBox(ClearTagGroup);
    ClearSampStatus->setObjectName(QStringLiteral("ClearSampStatus"));
    ClearSampStatus->setEditable(true);
    ClearSampStatus->setInsertPolicy(QComboBox::NoInsert);
    ClearSampStatus->addItems({QStringLiteral("Clear"), QStringLiteral("Sampled")});
    ClearSampStatus->setCurrentIndex(-1);
    ClearSampStatus->setAccessibleName(QStringLiteral("Clear Sample Status"));
    ClearSampStatus->setValidator(new Cp1252Validator(ClearSampStatus));

    auto* row = new QHBoxLayout(ClearTagGroup);
    row->setContentsMargins(9, 4, 9, 7);
    row->addWidget(bnClearSample);
    row->addSpacing(16);
    row->addWidget(cbClearSampStatus);
    row->addWidget(ClearSampStatus, 1);
    return ClearTagGroup;
}

QWidget* TMainForm::BuildSampleStartGroup() {
    SampleStartGroup = new QGroupBox(QStringLiteral(" Sample Start Information "), this);
    SampleStartGroup->setObjectName(QStringLiteral("SampleStartGroup"));
    QWidget* g = SampleStartGroup;

    SampleRef = new QLineEdit(g);
    SampleRef->setObjectName(QStringLiteral("SampleRef"));
    SampleRef->setMaxLength(8);
    SampleRef->setFixedWidth(110);
    SampleRef->setAccessibleName(QStringLiteral("Sample Ref"));
    SampleComment = new QLineEdit(g);
    SampleComment->setObjectName(QStringLiteral("SampleComment"));
    SampleComment->setAccessibleName(QStringLiteral("Sample Comments"));
    PumpRef = new QLineEdit(g);
    PumpRef->setObjectName(QStringLiteral("PumpRef"));
    PumpRef->setMaxLength(3);
    PumpRef->setFixedWidth(60);
    PumpRef->setAccessibleName(QStringLiteral("Pump Reference"));
    SampMode = new QComboBox(g);
    SampMode->setObjectName(QStringLiteral("SampMode"));
    SampMode->addItems({QStringLiteral("Pumped"), QStringLiteral("Diffusive")});
    SampMode->setCurrentIndex(0);
    SampMode->setAccessibleName(QStringLiteral("Sampling Mode"));
    SampStartDate = new QDateEdit(g);
    SampStartDate->setObjectName(QStringLiteral("SampStartDate"));
    SampStartDate->setAccessibleName(QStringLiteral("Sample Start Date"));
    SampStartTime = new QTimeEdit(g);
    SampStartTime->setObjectName(QStringLiteral("SampStartTime"));
    SampStartTime->setAccessibleName(QStringLiteral("Sample Start Time"));
    bnSampStartNow =
        new QPushButton(QIcon(QStringLiteral(":/quendrix/now.png")), QStringLiteral("Now"), g);
    bnSampStartNow->setObjectName(QStringLiteral("bnSampStartNow"));
    bnSampStartNow->setAccessibleName(QStringLiteral("Sample Start Time Now"));
    bnSampStartNow->setToolTip(QStringLiteral("Sets the sample start date and time to now"));
    cbUseCurrentTimeStart =
        new QCheckBox(QStringLiteral("Use Current Time for Sample Start Time"), g);
    cbUseCurrentTimeStart->setObjectName(QStringLiteral("cbUseCurrentTimeStart"));
    cbUseCurrentTimeStart->setChecked(true);
    cbUseCurrentTimeStart->setAccessibleName(cbUseCurrentTimeStart->text());
    bnStartSample = new QPushButton(QStringLiteral("Start Sample"), g);
    bnStartSample->setObjectName(QStringLiteral("bnStartSample"));
    bnStartSample->setFont(LargeFont(font(), false));
    bnStartSample->setToolTip(QStringLiteral("Writes the sample Start information to TAG"));
    StartFlowRate = new QSpinBox(g);
    StartFlowRate->setObjectName(QStringLiteral("StartFlowRate"));
    StartFlowRate->setRange(0, kMaxWord);
    StartFlowRate->setValue(100);
    StartFlowRate->setMinimumWidth(80);
    StartFlowRate->setAccessibleName(QStringLiteral("Start Flow Rate"));
    StartFlowRate->setAccessibleDescription(QStringLiteral("ml/min"));

    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(9, 4, 9, 7);
    grid->setVerticalSpacing(4);
    int row = 0;
    grid->addWidget(MakeLabel(QStringLiteral("Sample Ref"), SampleRef, g), row, 0);
    grid->addWidget(SampleRef, row++, 1, Qt::AlignLeft);
    grid->addWidget(MakeLabel(QStringLiteral("Sample Comments"), SampleComment, g), row, 0);
    grid->addWidget(SampleComment, row++, 1);
    auto* pumpMode = new QHBoxLayout;
    pumpMode->addWidget(PumpRef);
    pumpMode->addSpacing(12);
    pumpMode->addWidget(MakeLabel(QStringLiteral("Sampling Mode"), SampMode, g));
    pumpMode->addWidget(SampMode, 1);
    grid->addWidget(MakeLabel(QStringLiteral("Pump Reference"), PumpRef, g), row, 0);
    grid->addLayout(pumpMode, row++, 1);
    grid->addWidget(MakeLabel(QStringLiteral("Sample Start Time"), SampStartDate, g), row++, 0, 1,
                    2);
    auto* when = new QHBoxLayout;
    when->addWidget(SampStartDate, 1);
    when->addWidget(SampStartTime);
    when->addWidget(bnSampStartNow);
    grid->addLayout(when, row++, 0, 1, 2);
    grid->addWidget(cbUseCurrentTimeStart, row++, 0, 1, 2);
    grid->setRowStretch(row++, 1);
    auto* start = new QHBoxLayout;
    start->addWidget(bnStartSample);
    start->addStretch(1);
    start->addWidget(MakeLabel(QStringLiteral("Start Flow Rate"), StartFlowRate, g));
    start->addWidget(StartFlowRate);
    start->addWidget(new QLabel(QStringLiteral("ml/min"), g));
    grid->addLayout(start, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    for (auto* edit : {SampleRef, SampleComment, PumpRef})
        edit->setValidator(new Cp1252Validator(edit));
    return g;
}

QWidget* TMainForm::BuildSampleEndGroup() {
    SampleEndGroup = new QGroupBox(QStringLiteral(" Sample End Information "), this);
    SampleEndGroup->setObjectName(QStringLiteral("SampleEndGroup"));
    QWidget* g = SampleEndGroup;

    SampEndDate = new QDateEdit(g);
    SampEndDate->setObjectName(QStringLiteral("SampEndDate"));
    SampEndDate->setAccessibleName(QStringLiteral("Sample End Date"));
    SampEndTime = new QTimeEdit(g);
    SampEndTime->setObjectName(QStringLiteral("SampEndTime"));
    SampEndTime->setAccessibleName(QStringLiteral("Sample End Time"));
    bnSampEndNow =
        new QPushButton(QIcon(QStringLiteral(":/quendrix/now.png")), QStringLiteral("Now"), g);
    bnSampEndNow->setObjectName(QStringLiteral("bnSampEndNow"));
    bnSampEndNow->setAccessibleName(QStringLiteral("Sample End Time Now"));
    bnSampEndNow->setToolTip(QStringLiteral("Sets the sample end date and time to now"));
    cbUseCurrentTimeEnd = new QCheckBox(QStringLiteral("Use Current Time for Sample End Time"), g);
    cbUseCurrentTimeEnd->setObjectName(QStringLiteral("cbUseCurrentTimeEnd"));
    cbUseCurrentTimeEnd->setChecked(true);
    cbUseCurrentTimeEnd->setAccessibleName(cbUseCurrentTimeEnd->text());
    cbSetTubeStatus = new QCheckBox(QStringLiteral("Set tube status to:"), g);
    cbSetTubeStatus->setObjectName(QStringLiteral("cbSetTubeStatus"));
    cbSetTubeStatus->setAccessibleName(cbSetTubeStatus->text());
    SampEndStatus = new QComboBox(g);
    SampEndStatus->setObjectName(QStringLiteral("SampEndStatus"));
    SampEndStatus->setEditable(true);
    SampEndStatus->setInsertPolicy(QComboBox::NoInsert);
    SampEndStatus->addItems({QStringLiteral("Clear"), QStringLiteral("Sampled")});
    SampEndStatus->setCurrentIndex(-1);
    SampEndStatus->setAccessibleName(QStringLiteral("Sample End Status"));
    SampEndStatus->setValidator(new Cp1252Validator(SampEndStatus));
    bnEndSample = new QPushButton(QStringLiteral("End Sample"), g);
    bnEndSample->setObjectName(QStringLiteral("bnEndSample"));
    bnEndSample->setFont(LargeFont(font(), false));
    bnEndSample->setToolTip(QStringLiteral("Writes the sample End information to Tag"));
    EndFlowRate = new QSpinBox(g);
    EndFlowRate->setObjectName(QStringLiteral("EndFlowRate"));
    EndFlowRate->setRange(0, kMaxWord);
    EndFlowRate->setValue(100);
    EndFlowRate->setMinimumWidth(80);
    EndFlowRate->setAccessibleName(QStringLiteral("End Flow Rate"));
    EndFlowRate->setAccessibleDescription(QStringLiteral("ml/min"));

    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(9, 4, 9, 7);
    grid->setVerticalSpacing(4);
    int row = 0;
    grid->addWidget(MakeLabel(QStringLiteral("Sample  End Time"), SampEndDate, g), row++, 0, 1, 2);
    auto* when = new QHBoxLayout;
    when->addWidget(SampEndDate, 1);
    when->addWidget(SampEndTime);
    when->addWidget(bnSampEndNow);
    grid->addLayout(when, row++, 0, 1, 2);
    grid->addWidget(cbUseCurrentTimeEnd, row++, 0, 1, 2);
    grid->addWidget(cbSetTubeStatus, row, 0);
    grid->addWidget(SampEndStatus, row++, 1);
    grid->setRowStretch(row++, 1);
    auto* end = new QHBoxLayout;
    end->addWidget(bnEndSample);
    end->addStretch(1);
    end->addWidget(MakeLabel(QStringLiteral("End Flow Rate"), EndFlowRate, g));
    end->addWidget(EndFlowRate);
    end->addWidget(new QLabel(QStringLiteral("ml/min"), g));
    grid->addLayout(end, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return g;
}

QWidget* TMainForm::BuildLogGroup() {
    LogGroup = new QGroupBox(QStringLiteral(" Event Log "), this);
    LogGroup->setObjectName(QStringLiteral("LogGroup"));
    Memo = new QPlainTextEdit(LogGroup);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setAccessibleName(QStringLiteral("Event Log"));
    Memo->setMinimumHeight(54);
    auto* layout = new QVBoxLayout(LogGroup);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(Memo);
    return LogGroup;
}

void TMainForm::SetTabOrder() {
    // Group by group in the order the window lists them: tube, sample start,
    // sample end, Read TAG Info, the event log, then clearing the sample.
    const QWidget* order[] = {TubeLetter,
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
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));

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

void TMainForm::ConnectHandlers() {
    // The operations that talk to the unit let events through between block
    // writes; they lock the fields as well, so that what is logged is what
    // was written.
    auto onClick = [this](QPushButton* button, void (TMainForm::*handler)(), bool locksFields) {
        connect(button, &QPushButton::clicked, this, [this, handler, locksFields] {
            RunOperation([this, handler] { (this->*handler)(); }, locksFields);
        });
    };
    onClick(bnReadTag, &TMainForm::bnReadTagClick, true);
    onClick(bnReadTube, &TMainForm::bnReadTubeClick, true);
    onClick(bnWriteTube, &TMainForm::bnWriteTubeClick, true);
    onClick(ClearTube, &TMainForm::ClearTubeClick, true);
    onClick(bnStartSample, &TMainForm::bnStartSampleClick, true);
    onClick(bnEndSample, &TMainForm::bnEndSampleClick, true);
    onClick(bnSampStartNow, &TMainForm::bnSampStartNowClick, false);
    onClick(bnSampEndNow, &TMainForm::bnSampEndNowClick, false);
    onClick(bnClearSample, &TMainForm::bnClearSampleClick, true);

    connect(Preferences1, &QAction::triggered, this,
            [this] { RunOperation([this] { Preferences1Click(); }); });
    connect(AdminMode1, &QAction::triggered, this,
            [this] { RunOperation([this] { AdminMode1Click(); }); });
    connect(Exit1, &QAction::triggered, this,
            [this] { RunGuarded(this, [this] { Exit1Click(); }); });

    // Only the user's changes run the handler: a choice from the list, or typing.
    auto statusChanged = [this] { RunGuarded(this, [this] { TubeStatusChange(); }); };
    connect(TubeStatus, &QComboBox::activated, this, statusChanged);
    connect(TubeStatus->lineEdit(), &QLineEdit::textEdited, this, statusChanged);
}

void TMainForm::AttachWindows(QDialog* preferences, TWriteTagDlg& progress, TPassword& password) {
    preferences_ = preferences;
    progress_ = &progress;
    password_ = &password;
    operations_ = std::make_unique<TagOperations>(
        OperationServices{link_, context_.clock, *this, dialogs_, progress, *this, *this,
                          [] { QCoreApplication::processEvents(); }});
    UpdateControlStates();
}

TagOperations& TMainForm::Operations() {
    if (!operations_)
        throw std::logic_error("The progress window has not been created");
    return *operations_;
}

// --- start-up and shut-down -------------------------------------------------

void TMainForm::FormCreate() {
    // Admin mode is off from creation on (FieldLocks starts that way); the
    // governed controls stay enabled until the window is first shown.
}

void TMainForm::ShowMainWindow() {
    if (!shown_) {
        shown_ = true;
        // Centred first, so that a message shown during the set-up sits in
        // the middle of the screen, where the window will be.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
        RunGuarded(this, [this] { FormShow(); });
    }
    show();
}

void TMainForm::FormShow() {
    setWindowTitle(QString::fromLatin1(kShownCaption));
    OpenUnitPort(false);
    const QDateTime now = QDateTime::currentDateTime();
    SampStartDate->setDate(now.date());
    SampStartTime->setTime(now.time());
    SampEndDate->setDate(now.date());
    SampEndTime->setTime(now.time());
    LoadMethodList();
    LoadTubeTypeList();
    LoadAdsorbentList();
    LoadStatusList();
    ApplyFieldLocks();
}

void TMainForm::OpenUnitPort(bool closeFirst) {
    const int portNumber = context_.preferences.GetPortNumber();
    try {
        if (closeFirst)
            link_.ClosePort();
        link_.OpenPort(portNumber);
    } catch (const std::exception& e) {
        dialogs_.ShowMessage(kPortOpenFailure);
        AppendEventLine(
            FromSystemText(PortOpenFailureLine(portNumber, context_.portMap.Find(portNumber), e)));
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Closing in the middle of an operation would pull the port from under
    // it; the user can close once it has finished.
    if (busy_) {
        event->ignore();
        return;
    }
    RunGuarded(this, [this] { FormClose(); });
    event->accept();
    emit Closed();
}

void TMainForm::FormClose() {
    link_.ClosePort();
}

void TMainForm::Exit1Click() {
    close();
}

// --- the busy guard ---------------------------------------------------------

void TMainForm::RunOperation(const std::function<void()>& handler, bool locksFields) {
    if (busy_)
        return;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    fieldsLocked_ = locksFields;
    SetBusy(true);
    RunGuarded(this, handler);
    // Clicks and keys that came in while the operation ran reach the
    // disabled controls now and are dropped, rather than starting another
    // operation once the controls are enabled again: first what the window
    // system has delivered, then what is queued in the program itself.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    fieldsLocked_ = false;
    SetBusy(false);
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus();
}

void TMainForm::SetBusy(bool busy) {
    busy_ = busy;
    UpdateControlStates();
}

void TMainForm::UpdateControlStates() {
    const bool idle = !busy_;
    for (QPushButton* b :
         {bnReadTag, bnStartSample, bnEndSample, bnSampStartNow, bnSampEndNow, bnClearSample})
        b->setEnabled(idle);
    for (QPushButton* b : {bnReadTube, bnWriteTube, ClearTube})
        b->setEnabled(idle && tubeControlsEnabled_);
    File1->menuAction()->setEnabled(idle);
    // Until the Preferences dialog exists there is nothing to show.
    Preferences1->setEnabled(preferences_ != nullptr);

    // The tube description fields, which only admin mode makes editable.
    for (QWidget* w : std::initializer_list<QWidget*>{
             TubeLetter, TubeNumber, TubeType, Adsorbent, ThermalCycles, TDMethod, TubeStatus,
             PackingDate, PressureRatio, cbClearSampleWrite})
        w->setEnabled(!fieldsLocked_ && tubeControlsEnabled_);
    for (QWidget* w : std::initializer_list<QWidget*>{
             RecollLetter, RecollNumber, SampleRef, SampleComment, PumpRef, SampMode, SampStartDate,
             SampStartTime, cbUseCurrentTimeStart, StartFlowRate, SampEndDate, SampEndTime,
             cbUseCurrentTimeEnd, cbSetTubeStatus, SampEndStatus, EndFlowRate, cbClearSampStatus,
             ClearSampStatus})
        w->setEnabled(!fieldsLocked_);
}

// --- menu items -------------------------------------------------------------

void TMainForm::Preferences1Click() {
    if (!preferences_)
        return;
    if (preferences_->exec() != QDialog::Accepted)
        return;
    OpenUnitPort(true);
    LoadMethodList();
    LoadTubeTypeList();
    LoadAdsorbentList();
    LoadStatusList();
}

void TMainForm::AdminMode1Click() {
    if (!password_)
        return;
    password_->exec();
    if (!password_->PasswordAccepted())
        return;
    locks_.EnterAdminMode();
    ApplyFieldLocks();
    dialogs_.ShowMessage("Entering admin mode");
}

// --- field locks ------------------------------------------------------------

void TMainForm::ApplyFieldLocks() {
    locks_.ApplyFieldLocks(*this);
}

void TMainForm::TubeStatusChange() {
    locks_.TubeStatusChange(*this);
}

void TMainForm::SetTubeControlsEnabled(bool enabled) {
    tubeControlsEnabled_ = enabled;
    UpdateControlStates();
}

void TMainForm::SetRecollectedVisible(bool visible) {
    lbRecollected->setVisible(visible);
    RecollLetter->setVisible(visible);
    RecollNumber->setVisible(visible);
}

int TMainForm::TubeStatusIndex() const {
    return ComboIndex(TubeStatus);
}

void TMainForm::ClearRecollected() {
    RecollLetter->clear();
    RecollNumber->clear();
}

// --- lists ------------------------------------------------------------------

void TMainForm::LoadMethodList() {
    LoadList(ListKind::Methods);
}
void TMainForm::LoadTubeTypeList() {
    LoadList(ListKind::TubeTypes);
}
void TMainForm::LoadAdsorbentList() {
    LoadList(ListKind::Adsorbents);
}
void TMainForm::LoadStatusList() {
    LoadList(ListKind::Statuses);
}

void TMainForm::LoadList(ListKind kind) {
    struct Target {
        QComboBox* combo;
        int fallback;
    };
    std::vector<Target> targets;
    switch (kind) {
    case ListKind::Methods:
        targets = {{TDMethod, 0}};
        break;
    case ListKind::TubeTypes:
        targets = {{TubeType, 0}};
        break;
    case ListKind::Adsorbents:
        targets = {{Adsorbent, 0}};
        break;
    case ListKind::Statuses:
        targets = {{TubeStatus, 0}, {SampEndStatus, kEndStatusFallback}, {ClearSampStatus, 0}};
        break;
    }
    std::vector<int> remembered;
    for (const Target& t : targets)
        remembered.push_back(ComboIndex(t.combo));
    for (const Target& t : targets)
        t.combo->clear();

    const ListReadResult read = ReadListFile(ListFilePath(context_.programDir, kind));
    QStringList names;
    for (const std::string& name : ListNames(read.entries))
        names << FromCp1252(name);
    for (const Target& t : targets) {
        t.combo->addItems(names);
        // Filling an empty list selects its first entry; the selection is
        // decided below.
        t.combo->setCurrentIndex(-1);
    }
    if (read.failed) {
        dialogs_.ShowMessage(std::string(DescribeList(kind).readFailure));
        return;
    }
    for (size_t i = 0; i < targets.size(); ++i) {
        const int count = static_cast<int>(names.size());
        const int kept = remembered[i];
        SelectIndex(targets[i].combo, kept >= 0 && kept < count ? kept : targets[i].fallback);
    }
}

// --- fields -----------------------------------------------------------------

TagRecord TMainForm::Fields() const {
    TagRecord r;
    r.TagId = ToCp1252(lbTagNo->text());
    r.TubeLetter = Text(TubeLetter);
    r.TubeNumber = Text(TubeNumber);
    r.TubeType = ComboIndex(TubeType);
    r.Adsorbent = ComboIndex(Adsorbent);
    r.TDMethod = ComboIndex(TDMethod);
    r.TubeStatus = TubeStatusIndex();
    r.PackingDate = DateValue(PackingDate->date());
    r.ThermalCycles = Number(ThermalCycles);
    r.PressureRatio = PressureRatioText();
    r.RecollLetter = Text(RecollLetter);
    r.RecollNumber = Text(RecollNumber);
    r.SampleRef = Text(SampleRef);
    r.SampMode = ComboIndex(SampMode);
    r.PumpRef = Text(PumpRef);
    r.SampStartDate = DateValue(SampStartDate->date());
    r.SampStartTime = TimeValue(SampStartTime->time());
    r.SampEndDate = DateValue(SampEndDate->date());
    r.SampEndTime = TimeValue(SampEndTime->time());
    r.StartFlowRate = Number(StartFlowRate);
    r.EndFlowRate = Number(EndFlowRate);
    return r;
}

void TMainForm::SetFields(const TagRecord& r, TagFieldMask fields) {
    auto has = [fields](TagField f) { return (fields & FieldBit(f)) != 0; };
    if (has(TagField::TagId))
        SetTagIdText(FromCp1252(r.TagId));
    if (has(TagField::TubeLetter))
        TubeLetter->setText(FromCp1252(r.TubeLetter));
    if (has(TagField::TubeNumber))
        SetNumberText(TubeNumber, FromCp1252(r.TubeNumber));
    if (has(TagField::TubeType))
        SelectIndex(TubeType, r.TubeType);
    if (has(TagField::Adsorbent))
        SelectIndex(Adsorbent, r.Adsorbent);
    if (has(TagField::TDMethod))
        SelectIndex(TDMethod, r.TDMethod);
    if (has(TagField::TubeStatus))
        SelectIndex(TubeStatus, r.TubeStatus);
    if (has(TagField::PackingDate))
        PackingDate->setDate(ToQDate(r.PackingDate));
    if (has(TagField::ThermalCycles))
        SetSpinText(ThermalCycles, r.ThermalCycles);
    if (has(TagField::PressureRatio))
        SetPressureRatioText(r.PressureRatio);
    if (has(TagField::RecollLetter))
        RecollLetter->setText(FromCp1252(r.RecollLetter));
    if (has(TagField::RecollNumber))
        SetNumberText(RecollNumber, FromCp1252(r.RecollNumber));
    if (has(TagField::SampleRef))
        SampleRef->setText(FromCp1252(r.SampleRef));
    if (has(TagField::SampMode))
        SelectIndex(SampMode, r.SampMode);
    if (has(TagField::PumpRef))
        PumpRef->setText(FromCp1252(r.PumpRef));
    if (has(TagField::SampStartDate))
        SampStartDate->setDate(ToQDate(r.SampStartDate));
    if (has(TagField::SampStartTime))
        SampStartTime->setTime(ToQTime(r.SampStartTime));
    if (has(TagField::SampEndDate))
        SampEndDate->setDate(ToQDate(r.SampEndDate));
    if (has(TagField::SampEndTime))
        SampEndTime->setTime(ToQTime(r.SampEndTime));
    if (has(TagField::StartFlowRate))
        SetSpinText(StartFlowRate, r.StartFlowRate);
    if (has(TagField::EndFlowRate))
        SetSpinText(EndFlowRate, r.EndFlowRate);
}

void TMainForm::SetTagIdText(const QString& text) {
    lbTagNo->setText(text);
    // A screen reader announces the label's name, not its text: the name
    // carries the ID, so that "TAG ID" is never announced without it.
    const QString id = text.trimmed();
    lbTagNo->setAccessibleName(id.isEmpty() ? QString::fromLatin1(kTagIdName)
                                            : QString::fromLatin1(kTagIdName) + u' ' + id);
}

std::string TMainForm::PressureRatioText() const {
    // text() drops the blanks; the display keeps every place, blanks as "_".
    QString shown = PressureRatio->displayText();
    shown.replace(QLatin1Char('_'), QLatin1Char(' '));
    return ToCp1252(shown);
}

void TMainForm::SetPressureRatioText(const std::string& text) {
    // Places 0 and 2 to 4 of the mask, around the point at place 1. Setting
    // the text as a whole would close up blanks, so each character is put
    // in its own place.
    const size_t point = text.find('.');
    const std::string whole =
        point == std::string::npos ? text.substr(0, 1) : text.substr(0, point);
    const std::string fraction =
        point == std::string::npos ? std::string() : text.substr(point + 1);
    auto fits = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; };
    PressureRatio->clear();
    auto put = [&](int place, char c) {
        if (!fits(c))
            return;
        PressureRatio->setCursorPosition(place);
        PressureRatio->insert(QString(QLatin1Char(c)));
    };
    if (!whole.empty())
        put(0, whole[0]);
    for (size_t i = 0; i < fraction.size() && i < 3; ++i)
        put(2 + static_cast<int>(i), fraction[i]);
    PressureRatio->setCursorPosition(0);
}

bool TMainForm::ClearSampleOnWrite() const {
    return cbClearSampleWrite->isChecked();
}
bool TMainForm::UseCurrentTimeStart() const {
    return cbUseCurrentTimeStart->isChecked();
}
bool TMainForm::UseCurrentTimeEnd() const {
    return cbUseCurrentTimeEnd->isChecked();
}
bool TMainForm::SetStatusOnEnd() const {
    return cbSetTubeStatus->isChecked();
}
int TMainForm::EndStatusIndex() const {
    return ComboIndex(SampEndStatus);
}
bool TMainForm::SetStatusOnClear() const {
    return cbClearSampStatus->isChecked();
}
int TMainForm::ClearStatusIndex() const {
    return ComboIndex(ClearSampStatus);
}

TagDateTime TMainForm::Now() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return TagDateTime::FromCivil(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

// --- reporting --------------------------------------------------------------

void TMainForm::AddEventLine(const std::string& outcome) {
    AppendEventLine(FromCp1252(outcome));
}

void TMainForm::AppendEventLine(const QString& outcome) {
    const QDateTime now = QDateTime::currentDateTime();
    Memo->appendPlainText(dateTimeText_.DateTimeUnicode(now.date(), now.time()) + outcome);
}

CsvFields TMainForm::CsvColumnTexts(const QDateTime& now, const std::string& operation) const {
    CsvFields f;
    f[CsvTime] = dateTimeText_.DateTime(now);
    f[CsvOperation] = operation;
    f[CsvTagNumber] = ToCp1252(lbTagNo->text());
    f[CsvTubeLetter] = Text(TubeLetter);
    f[CsvTubeNumber] = Text(TubeNumber);
    f[CsvTubeType] = ToCp1252(TubeType->currentText());
    f[CsvAdsorbentPacking] = ToCp1252(Adsorbent->currentText());
    f[CsvPackingDate] = dateTimeText_.Date(PackingDate->date());
    f[CsvThermalCycles] = Number(ThermalCycles);
    f[CsvTdMethod] = ToCp1252(TDMethod->currentText());
    f[CsvPressureRatio] = PressureRatioText();
    f[CsvTubeStatus] = ToCp1252(TubeStatus->currentText());
    f[CsvSampleRef] = Text(SampleRef);
    f[CsvSampleComments] = Text(SampleComment);
    f[CsvPumpRef] = Text(PumpRef);
    f[CsvSamplingMode] = ToCp1252(SampMode->currentText());
    f[CsvSampleStartTime] = dateTimeText_.DateTime(SampStartDate->date(), SampStartTime->time());
    f[CsvStartFlowRate] = Number(StartFlowRate);
    f[CsvSampleEndTime] = dateTimeText_.DateTime(SampEndDate->date(), SampEndTime->time());
    f[CsvEndFlowRate] = Number(EndFlowRate);
    return f;
}

void TMainForm::LogOperation(bool readLog, const std::string& operation) {
    const QDateTime now = QDateTime::currentDateTime();
    const CsvFields row = CsvColumnTexts(now, operation);
    if (readLog)
        RememberReadTube(row);
    const CsvLogResult result =
        AppendCsvRow(context_.preferences.GetLogPath(), context_.preferences.GetBasename(),
                     readLog ? CsvLogKind::Read : CsvLogKind::Write, now, row);
    if (!result.Written())
        AppendEventLine(FromSystemText(CsvNotWrittenText(result)));
}

// --- operations -------------------------------------------------------------

void TMainForm::bnReadTagClick() {
    Operations().ReadTagInfo();
}
void TMainForm::bnReadTubeClick() {
    Operations().ReadTubeInfo();
}
void TMainForm::bnWriteTubeClick() {
    Operations().WriteTubeInfo();
}
void TMainForm::ClearTubeClick() {
    Operations().ClearTubeInfo();
}
void TMainForm::bnStartSampleClick() {
    Operations().StartSample();
}
void TMainForm::bnEndSampleClick() {
    Operations().EndSample();
}
void TMainForm::bnSampStartNowClick() {
    Operations().SampStartNow();
}
void TMainForm::bnSampEndNowClick() {
    Operations().SampEndNow();
}
void TMainForm::bnClearSampleClick() {
    Operations().ClearSampleInfo();
}

} // namespace qx
