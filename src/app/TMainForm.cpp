#include "quendrix/app/TMainForm.h"

#include "quendrix/app/LogListNames.h"
#include "quendrix/app/TTagNewTubes.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

// Resources of a static library must be registered by name, from the global
// namespace, before the first use.
static void InitAppResources() {
    Q_INIT_RESOURCE(quendrix_app);
}

namespace qx {

TMainForm::TMainForm(MainFormContext context, QWidget* parent)
    : QMainWindow(parent), context_(std::move(context)),
      time_(context_.preferences.GetCodePage(), context_.locale),
      fileMenu_({.run = [this](const std::function<void()>& item) { RunOperation(item); },
                 .preferencesAccepted =
                     [this] {
                         OpenUnitPort(true);
                         LoadLists();
                     },
                 .loggedIn =
                     [this] {
                         locks_.EnterAdminMode();
                         fileMenu_.SetAdminMode(true);
                         ApplyFieldLocks();
                         dialogs_.ShowMessage("Entering admin mode");
                     },
                 .tagNewTubes = [this] { OpenTagNewTubes(); }}),
      // The logs' times are read as this PC writes them.
      logWindows_(*this, context_.preferences, context_.programDir, time_.Formats().ReadBack()),
      dialogs_(this),
      session_(SessionServices{context_.unit, context_.clock, dialogs_, progress_, *this,
                               context_.csvLog, time_, [] { QCoreApplication::processEvents(); }}),
      // The same folder and names as the CSV log writes to, read as this PC
      // writes its times.
      tubeNumbers_(
          [this] {
              RecordScanOptions options;
              const CodePage& cp = context_.preferences.GetCodePage();
              options.folder = cp.ToUtf8(context_.preferences.GetLogPath());
              options.baseName = cp.ToUtf8(context_.preferences.GetBasename());
              options.lists = ListNamesIn(context_.programDir);
              options.formats = time_.Formats().ReadBack();
              return options;
          },
          context_.preferences.GetCodePage()),
      controls_(context_.preferences.GetCodePage()) {
    InitAppResources();
    setObjectName(QStringLiteral("MainForm"));
    // The error boxes and messages of this window and the windows it owns
    // read 8-bit text in the code page in force.
    SetWindowCodePage(this, context_.preferences.GetCodePage());
    setWindowTitle(ProgramName());
    setWindowIcon(QIcon(QStringLiteral(":/quendrix/quendrix.png")));
    // Fixed single border: a minimize box and a system menu, no maximize box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setLocale(context_.locale);

    session_.SetTubeNumberLookup(&tubeNumbers_);
    BuildMenu();
    setCentralWidget(BuildClientArea());
    ConnectControls();
    FixWindowSize();
    // Admin mode is off from creation on (FieldLocks starts that way); the
    // governed controls stay enabled until the window is first shown.
}

TMainForm::~TMainForm() = default;

void TMainForm::ConnectControls() {
    controls_.SetTabOrder();
    controls_.Bind(this, session_.State());
    // The operations that talk to the unit let events through between block
    // writes; they lock the fields as well, so that what is logged is what
    // was written.
    for (const ControlTable::Row& row : controls_.Rows()) {
        if (row.action)
            ConnectGuarded(
                qobject_cast<QPushButton*>(row.control), &QPushButton::clicked, this, [this, &row] {
                    RunOperation([this, &row] { row.action(session_); }, row.locksFields);
                });
    }
    // Only the user's changes run the handler: a choice from the list, or typing.
    auto* status = qobject_cast<QComboBox*>(controls_.Control(TagField::TubeStatus));
    ConnectGuarded(status, &QComboBox::activated, this, [this] { TubeStatusChange(); });
    ConnectGuarded(status->lineEdit(), &QLineEdit::textEdited, this,
                   [this] { TubeStatusChange(); });
}

void TMainForm::AttachWindows(QDialog* preferences, IProgressWindow& progress,
                              TPassword& password) {
    fileMenu_.Attach(preferences, password);
    progress_.Attach(progress);
}

// --- start-up and shut-down -------------------------------------------------

void TMainForm::ShowMainWindow() {
    if (!shown_) {
        shown_ = true;
        // Centred first, so that a message shown during the set-up sits in
        // the middle of the screen, where the window will be.
        CentreOnPrimaryScreen(this);
        RunGuarded(this, [this] { FormShow(); });
    }
    show();
}

void TMainForm::FormShow() {
    setWindowTitle(QString::fromLatin1(kShownCaption));
    OpenUnitPort(false);
    session_.SampleTimesNow();
    LoadLists();
    ApplyFieldLocks();
}

void TMainForm::OpenUnitPort(bool closeFirst) {
    session_.OpenPort(context_.preferences.GetPortNumber(), context_.portMap, closeFirst);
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

void TMainForm::OpenTagNewTubes() {
    if (!tagNewTubes_) {
        tagNewTubes_ = new TTagNewTubes(
            TagNewTubesContext{
                .session = session_,
                .dialogs = dialogs_,
                .time = time_,
                .clock = context_.clock,
                .lookup = &tubeNumbers_,
                .codePage = context_.preferences.GetCodePage(),
                .locale = context_.locale,
                .run = [this](const std::function<void()>& step) { RunOperation(step, true); },
                .listItems =
                    [this](TagField field) {
                        QStringList items;
                        if (const auto* list = qobject_cast<QComboBox*>(controls_.Control(field)))
                            for (int i = 0; i < list->count(); ++i)
                                items << list->itemText(i);
                        return items;
                    }},
            this);
    }
    tagNewTubes_->Open(session_.State());
}

void TMainForm::FormClose() {
    session_.ClosePort();
}

// --- the busy guard ---------------------------------------------------------

void TMainForm::RunOperation(const std::function<void()>& handler, bool locksFields) {
    if (busy_)
        return;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    fieldsLocked_ = locksFields;
    busy_ = true;
    UpdateControlStates();
    RunGuarded(this, handler);
    // Clicks and keys that came in while the operation ran reach the
    // disabled controls now and are dropped, rather than starting another
    // operation once the controls are enabled again: first what the window
    // system has delivered, then what is queued in the program itself.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    fieldsLocked_ = false;
    busy_ = false;
    UpdateControlStates();
    if (focus && focus->isEnabled() && focus->isVisible())
        focus->setFocus();
}

void TMainForm::UpdateControlStates() {
    controls_.Enable(!busy_, fieldsLocked_);
    fileMenu_.SetIdle(!busy_);
}

// --- field locks ------------------------------------------------------------

void TMainForm::ApplyFieldLocks() {
    locks_.ApplyFieldLocks(controls_);
}

void TMainForm::TubeStatusChange() {
    locks_.TubeStatusChange(controls_);
}

// --- lists ------------------------------------------------------------------

void TMainForm::LoadLists() {
    for (const ListDescription& list : kListDescriptions)
        LoadList(list.kind);
}

void TMainForm::LoadList(ListKind kind) {
    const ListReadResult read = ReadListFile(ListFilePath(context_.programDir, kind));
    controls_.FillLists(kind, ListNames(read.entries), read.failed);
    if (read.failed)
        dialogs_.ShowMessage(std::string(DescribeList(kind).readFailure));
}

// --- what the session reports ------------------------------------------------

void TMainForm::ShowFields(TagFieldMask fields) {
    controls_.Show(fields, session_.State());
}

void TMainForm::AddEventLine(const CivilDateTime& at, const std::string& outcome) {
    AppendEventLine(at, FromCodePage(controls_.GetCodePage(), outcome));
}

void TMainForm::AddSystemEventLine(const CivilDateTime& at, const std::string& outcome) {
    AppendEventLine(at, FromSystemText(outcome));
}

void TMainForm::AppendEventLine(const CivilDateTime& at, const QString& outcome) {
    // The very date-time text the CSV row of the moment gets (ISO 8601 where
    // the code page cannot hold the regional one), so that the row of an
    // event line can be found by it.
    memo_->appendPlainText(FromCodePage(controls_.GetCodePage(), time_.DateTimeText(at)) + outcome);
}

void TMainForm::RowLogged(CsvLogKind kind, const CsvFields& row) {
    if (kind == CsvLogKind::Read)
        logWindows_.SetReadTube({row[CsvTagNumber], row[CsvTubeLetter], row[CsvTubeNumber]});
}

} // namespace qx
