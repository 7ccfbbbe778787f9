#include "quendrix/app/TMainForm.h"

#include "quendrix/app/PortFailureText.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/ops/TPassword.h"
#include "quendrix/ops/TWriteTagDlg.h"
#include "quendrix/ops/TagOperations.h"
#include "quendrix/qtsupport/Cp1252Validator.h"
#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"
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

// SampEndStatus falls back to the fourth status when its selection is lost.
constexpr int kEndStatusFallback = 3;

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

// Sets a tube number's text, widening the box's limit first so that nothing
// is cut off; the limit shrinks back as the user shortens the text.
void SetNumberText(QLineEdit* edit, const QString& text) {
    edit->setMaxLength(std::max(TMainForm::kTypedNumberLength, static_cast<int>(text.size())));
    edit->setText(text);
}

} // namespace

TMainForm::TMainForm(MainFormContext context, QWidget* parent)
    : QMainWindow(parent), context_(std::move(context)),
      link_(context_.port, context_.clock, [] { QCoreApplication::processEvents(); }),
      dialogs_(this), dateTimeText_(context_.preferences.GetCodePage(), context_.locale) {
    InitAppResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(ProgramName());
    setWindowIcon(QIcon(QStringLiteral(":/quendrix/quendrix.png")));
    // Fixed single border: a minimize box and a system menu, no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setLocale(context_.locale);

    BuildMenu();
    setCentralWidget(BuildClientArea());
    FinishControls();
    ConnectHandlers();
    FixWindowSize();
    FormCreate();
}

TMainForm::~TMainForm() = default;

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
    for (QPushButton* b : IdleOnlyButtons())
        b->setEnabled(idle);
    for (QPushButton* b : AdminButtons())
        b->setEnabled(idle && tubeControlsEnabled_);
    File1->menuAction()->setEnabled(idle);
    // Until the Preferences dialog exists there is nothing to show.
    Preferences1->setEnabled(preferences_ != nullptr);

    // The tube description fields, which only admin mode makes editable.
    for (QWidget* w : AdminFields())
        w->setEnabled(!fieldsLocked_ && tubeControlsEnabled_);
    for (QWidget* w : OtherFields())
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
    for (const auto& [field, control] : FieldControls()) {
        const TagFieldInfo& f = TagFieldInfoOf(field);
        if (control == PressureRatio)
            r.*f.text = PressureRatioText();
        else if (const auto* edit = qobject_cast<const QLineEdit*>(control))
            r.*f.text = Text(edit);
        else if (const auto* label = qobject_cast<const QLabel*>(control))
            r.*f.text = ToCp1252(label->text());
        else if (const auto* spin = qobject_cast<const QSpinBox*>(control))
            r.*f.text = Number(spin);
        else if (const auto* combo = qobject_cast<const QComboBox*>(control))
            r.*f.index = ComboIndex(combo);
        else if (const auto* date = qobject_cast<const QDateEdit*>(control))
            r.*f.moment = DateValue(date->date());
        else if (const auto* time = qobject_cast<const QTimeEdit*>(control))
            r.*f.moment = TimeValue(time->time());
    }
    return r;
}

void TMainForm::SetFields(const TagRecord& r, TagFieldMask fields) {
    for (const auto& [field, control] : FieldControls()) {
        if (!(fields & FieldBit(field)))
            continue;
        const TagFieldInfo& f = TagFieldInfoOf(field);
        if (control == PressureRatio)
            SetPressureRatioText(r.*f.text);
        else if (control == lbTagNo)
            SetTagIdText(FromCp1252(r.*f.text));
        else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            if (f.kind == TagFieldKind::Number)
                SetNumberText(edit, FromCp1252(r.*f.text));
            else
                edit->setText(FromCp1252(r.*f.text));
        } else if (auto* spin = qobject_cast<QSpinBox*>(control))
            SetSpinText(spin, r.*f.text);
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            SelectIndex(combo, r.*f.index);
        else if (auto* date = qobject_cast<QDateEdit*>(control))
            date->setDate(ToQDate(r.*f.moment));
        else if (auto* time = qobject_cast<QTimeEdit*>(control))
            time->setTime(ToQTime(r.*f.moment));
    }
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
                     readLog ? CsvLogKind::Read : CsvLogKind::Write, now, row,
                     context_.preferences.GetCodePage());
    if (!result.Written())
        AppendEventLine(
            FromSystemText(CsvNotWrittenText(result, context_.preferences.GetCodePage())));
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
