// The main window: a view over one TagSession. Its controls are bound to the
// session's form state through one table (ControlTable.h, built in
// TMainFormLayout.cpp). The unit and the clock under the session are handed
// in, so tests can put a scripted port and a virtual clock there.
#pragma once

#include "quendrix/app/ControlTable.h"
#include "quendrix/app/FileMenu.h"
#include "quendrix/app/LocalTime.h"
#include "quendrix/app/LogWindows.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/WriterUnit.h"
#include "quendrix/ops/FieldLocks.h"
#include "quendrix/ops/UserDialogs.h"
#include "quendrix/records/RegisterTubeLookup.h"
#include "quendrix/session/TagSession.h"

#include <QLocale>
#include <QMainWindow>
#include <functional>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace qx {

class PreferenceValues;
class TPassword;
class TTagNewTubes;

// What the window is built on. Everything referred to must outlive it.
struct MainFormContext {
    // The folder that holds the program and its list files (file system
    // encoding, with or without a trailing "/").
    std::string programDir;
    IWriterUnit& unit;
    Clock& clock;
    PreferenceValues& preferences;
    // Where the CSV log's rows go.
    ICsvRowLog& csvLog;
    // Names the device behind a COM number when the port cannot be opened.
    const ComPortMap& portMap;
    // The user's regional formats for the pickers, event lines and CSV columns.
    QLocale locale = QLocale::system();
};

class TMainForm : public QMainWindow, public ISessionView {
    Q_OBJECT
public:
    static constexpr const char* kShownCaption = "Quendrix v1.1";

    explicit TMainForm(MainFormContext context, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The windows created after this one at start-up. The Preferences dialog
    // may be absent (the File menu's item is then unavailable).
    void AttachWindows(QDialog* preferences, IProgressWindow& progress, TPassword& password);

    // Runs the show-time set-up (caption, port, pickers, lists, locks) once,
    // then shows the window. A port that cannot be opened is reported before
    // the window appears.
    void ShowMainWindow();

    TagSession& Session() { return session_; }
    IUserDialogs& Dialogs() { return dialogs_; }
    const ILocalTime& Time() const { return time_; }

    // Refills a list's controls from its file: remember each selection,
    // refill, restore it or fall back.
    void LoadList(ListKind kind);

    bool AdminMode() const { return locks_.AdminMode(); }
    void ApplyFieldLocks();
    // The controls the locks govern, as the locks see them.
    ILockableForm& LockableControls() { return controls_; }
    // True while a tag operation, a menu item or a dialog of this window runs.
    bool Busy() const { return busy_; }

    // The View menu's windows over the logs.
    const LogWindows& Logs() const { return logWindows_; }

    // ISessionView
    void ShowFields(TagFieldMask fields) override;
    void AddEventLine(const CivilDateTime& at, const std::string& outcome) override;
    void AddSystemEventLine(const CivilDateTime& at, const std::string& outcome) override;
    void RowLogged(CsvLogKind kind, const CsvFields& row) override;

signals:
    // The window has closed (FormClose has run): the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Construction (TMainFormLayout.cpp): the table's rows, the groups'
    // layouts, the menu.
    QPushButton* WriteButton(QWidget* parent, const char* objectName, WriteOp op, bool adminLocked);
    void BuildMenu();
    QWidget* BuildClientArea();
    QWidget* BuildTubeGroup();
    QWidget* BuildClearTagGroup();
    QWidget* BuildSampleStartGroup();
    QWidget* BuildSampleEndGroup();
    QWidget* BuildLogGroup();
    void FixWindowSize();
    void ConnectControls();

    // Runs a handler as one operation: nothing else can start meanwhile, an
    // error it raises is shown in the error box, and clicks made while it ran
    // are dropped rather than run afterwards. With `locksFields` the form's
    // fields cannot be changed meanwhile either.
    void RunOperation(const std::function<void()>& handler, bool locksFields = false);
    // Enables the buttons, the menu and the fields as the busy guard, the
    // field lock of a running operation and the admin locks allow.
    void UpdateControlStates();

    void FormShow();
    void FormClose();
    // Opens "COM" + the stored port number (closing the port first when
    // asked); the session reports a failure.
    void OpenUnitPort(bool closeFirst);
    void LoadLists();

    void TubeStatusChange();
    // "Tag New Tubes" (admin mode), over the session and the logs' register.
    void OpenTagNewTubes();
    void AppendEventLine(const CivilDateTime& at, const QString& outcome);

    MainFormContext context_;
    LocalTime time_;
    FileMenu fileMenu_;
    LogWindows logWindows_;
    QtUserDialogs dialogs_;
    // The progress window is made after this one, as its child.
    AttachedProgress progress_;
    TagSession session_;
    // Which tags the logs show with a tube letter and number, asked before
    // one is written.
    RegisterTubeLookup tubeNumbers_;
    TTagNewTubes* tagNewTubes_ = nullptr;
    FieldLocks locks_;
    ControlTable controls_;
    QPlainTextEdit* memo_ = nullptr;
    bool shown_ = false;
    bool busy_ = false;
    bool fieldsLocked_ = false;
};

} // namespace qx
