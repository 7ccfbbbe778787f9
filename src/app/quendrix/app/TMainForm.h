// The main window: the tube and sample fields, the buttons that start every
// tag operation, the event log and the File menu. It owns the one writer-unit
// link of the run; the port and the clock under it are handed in, so tests
// can put a scripted port and a virtual clock there.
#pragma once

#include "quendrix/app/TTubeHistory.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPort.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/log/CsvLog.h"
#include "quendrix/log/DateTimeText.h"
#include "quendrix/ops/FieldLocks.h"
#include "quendrix/ops/OperationInterfaces.h"
#include "quendrix/ops/UserDialogs.h"
#include "quendrix/qtsupport/ErrorBox.h"

#include <QLocale>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace qx {

class PreferenceValues;
class TagOperations;
class TPassword;
class TWriteTagDlg;

// What the window is built on. Everything referred to must outlive it.
struct MainFormContext {
    // The folder that holds the program and its list files (file system
    // encoding, with or without a trailing "/").
    std::string programDir;
    TComPort& port;
    Clock& clock;
    PreferenceValues& preferences;
    // Names the device behind a COM number when the port cannot be opened.
    const ComPortMap& portMap;
    // The user's regional formats for the pickers, event lines and CSV columns.
    QLocale locale = QLocale::system();
};

class TMainForm : public QMainWindow,
                  public IOperationForm,
                  public IOperationLog,
                  public IWallClock,
                  public ILockableForm {
    Q_OBJECT
public:
    static constexpr const char* kShownCaption = "Quendrix v1.1";
    // lbTagNo's accessible name, followed by the ID once a tag is read.
    static constexpr const char* kTagIdName = "TAG ID";
    static constexpr const char* kPortOpenFailure =
        "Unable to open Comms Port. Please check port settings and try again";
    // The tube numbers' edit boxes take at most this many characters typed; a
    // longer number read from a tag is shown whole.
    static constexpr int kTypedNumberLength = 6;

    explicit TMainForm(MainFormContext context, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The windows created after this one at start-up. The Preferences dialog
    // may be absent (the File menu's item is then unavailable).
    void AttachWindows(QDialog* preferences, TWriteTagDlg& progress, TPassword& password);

    // Runs the show-time set-up (caption, port, pickers, lists, locks) once,
    // then shows the window. A port that cannot be opened is reported before
    // the window appears.
    void ShowMainWindow();

    // The list loaders: remember each selection, refill, restore it or fall back.
    void LoadMethodList();
    void LoadTubeTypeList();
    void LoadAdsorbentList();
    void LoadStatusList();

    bool AdminMode() const { return locks_.AdminMode(); }
    void ApplyFieldLocks();
    // True while a tag operation, a menu item or a dialog of this window runs.
    bool Busy() const { return busy_; }

    // The "Tube History" window, once View > Tube History has opened it.
    TTubeHistory* TubeHistoryWindow() const { return tubeHistory_; }

    TWriterLink& Link() { return link_; }
    IUserDialogs& Dialogs() { return dialogs_; }
    const DateTimeText& DateTimeFormats() const { return dateTimeText_; }

    // IOperationForm
    TagRecord Fields() const override;
    void SetFields(const TagRecord& record, TagFieldMask fields) override;
    bool ClearSampleOnWrite() const override;
    bool UseCurrentTimeStart() const override;
    bool UseCurrentTimeEnd() const override;
    bool SetStatusOnEnd() const override;
    int EndStatusIndex() const override;
    bool SetStatusOnClear() const override;
    int ClearStatusIndex() const override;

    // IOperationLog
    void AddEventLine(const std::string& outcome) override;
    void LogOperation(bool readLog, const std::string& operation) override;

    // IWallClock
    TagDateTime Now() const override;

    // ILockableForm
    void SetTubeControlsEnabled(bool enabled) override;
    void SetRecollectedVisible(bool visible) override;
    int TubeStatusIndex() const override;
    void ClearRecollected() override;

    // The twenty CSV column texts as the controls show them now, the Time
    // column taken from `now`.
    CsvFields CsvColumnTexts(const QDateTime& now, const std::string& operation) const;
    // PressureRatio's text as its mask gives it: the point kept, every
    // unfilled place a blank (" .   " when empty).
    std::string PressureRatioText() const;

    // The controls, named as the operations and the tests know them.
    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Preferences1;
    QAction* AdminMode1;
    QAction* N1;
    QAction* Exit1;
    QMenu* View1;
    QAction* TubeHistory1;

    QGroupBox* TubeGroup;
    QLineEdit* TubeLetter;
    QLineEdit* TubeNumber;
    QLabel* lbTagNo;
    QComboBox* TubeType;
    QComboBox* Adsorbent;
    QDateEdit* PackingDate;
    QSpinBox* ThermalCycles;
    QComboBox* TDMethod;
    QLineEdit* PressureRatio;
    QComboBox* TubeStatus;
    QLabel* lbRecollected;
    QLineEdit* RecollLetter;
    QLineEdit* RecollNumber;
    QCheckBox* cbClearSampleWrite;
    QPushButton* bnReadTube;
    QPushButton* bnWriteTube;
    QPushButton* ClearTube;

    QGroupBox* LogoGroup;
    QGroupBox* ClearTagGroup;
    QPushButton* bnClearSample;
    QCheckBox* cbClearSampStatus;
    QComboBox* ClearSampStatus;

    QGroupBox* SampleStartGroup;
    QLineEdit* SampleRef;
    QLineEdit* SampleComment;
    QLineEdit* PumpRef;
    QComboBox* SampMode;
    QDateEdit* SampStartDate;
    QTimeEdit* SampStartTime;
    QPushButton* bnSampStartNow;
    QCheckBox* cbUseCurrentTimeStart;
    QPushButton* bnStartSample;
    QSpinBox* StartFlowRate;

    QGroupBox* SampleEndGroup;
    QDateEdit* SampEndDate;
    QTimeEdit* SampEndTime;
    QPushButton* bnSampEndNow;
    QCheckBox* cbUseCurrentTimeEnd;
    QCheckBox* cbSetTubeStatus;
    QComboBox* SampEndStatus;
    QPushButton* bnEndSample;
    QSpinBox* EndFlowRate;

    QPushButton* bnReadTag;
    QGroupBox* LogGroup;
    QPlainTextEdit* Memo;

signals:
    // The window has closed (FormClose has run): the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Construction (TMainFormLayout.cpp): the controls and their layout.
    void BuildMenu();
    void BuildViewMenu();
    QWidget* BuildClientArea();
    QWidget* BuildTubeGroup();
    QWidget* BuildLogoGroup();
    QWidget* BuildClearTagGroup();
    QWidget* BuildSampleStartGroup();
    QWidget* BuildSampleEndGroup();
    QWidget* BuildLogGroup();
    // List widths, tab order, picker formats.
    void FinishControls();
    void FixWindowSize();
    // The lists of controls, kept together in TMainFormLayout.cpp.
    // The control that shows each TagRecord field, in TagField order: an edit
    // box, a label, a spin box (a number's text), a list (a position), a date
    // or a time picker. Fields() and SetFields() go through it.
    struct FieldControl {
        TagField field;
        QWidget* control;
    };
    std::vector<FieldControl> FieldControls() const;
    // Every control that takes the focus, in tab order.
    std::vector<QWidget*> TabOrder() const;
    // Buttons enabled whenever no operation runs.
    std::vector<QPushButton*> IdleOnlyButtons() const;
    // Buttons that also need the tube controls unlocked (admin mode).
    std::vector<QPushButton*> AdminButtons() const;
    // Fields that need admin mode and no operation that locks the fields.
    std::vector<QWidget*> AdminFields() const;
    // Fields that need only no operation that locks the fields.
    std::vector<QWidget*> OtherFields() const;

    void ConnectHandlers();

    // Runs a handler as one operation: nothing else can start meanwhile, an
    // error it raises is shown in the error box, and clicks made while it ran
    // are dropped rather than run afterwards. With `locksFields` the form's
    // fields cannot be changed meanwhile either.
    void RunOperation(const std::function<void()>& handler, bool locksFields = false);
    void SetBusy(bool busy);
    // Enables the buttons, the menu and the fields as the busy guard, the
    // field lock of a running operation and the admin locks allow.
    void UpdateControlStates();

    void FormCreate();
    void FormShow();
    void FormClose();
    // Opens "COM" + the stored port number (closing the port first when
    // asked); on failure shows the message and adds an event line naming
    // the device and the system's reason.
    void OpenUnitPort(bool closeFirst);

    void Exit1Click();
    void Preferences1Click();
    void AdminMode1Click();
    void TubeStatusChange();
    void bnReadTagClick();
    void bnReadTubeClick();
    void bnWriteTubeClick();
    void ClearTubeClick();
    void bnStartSampleClick();
    void bnEndSampleClick();
    void bnSampStartNowClick();
    void bnSampEndNowClick();
    void bnClearSampleClick();
    void TubeHistory1Click();
    // Keeps the tube of a read's log row for the history window to offer.
    void RememberReadTube(const CsvFields& row);

    TagOperations& Operations();
    void LoadList(ListKind kind);
    void SetPressureRatioText(const std::string& text);
    // An event line whose outcome text is already Unicode (decoded from the
    // system's encoding, where paths and the system's words come in).
    void AppendEventLine(const QString& outcome);
    // Shows a tag's ID in lbTagNo and tells screen readers about it.
    void SetTagIdText(const QString& text);

    MainFormContext context_;
    TWriterLink link_;
    QtUserDialogs dialogs_;
    FieldLocks locks_;
    DateTimeText dateTimeText_;
    QDialog* preferences_ = nullptr;
    TPassword* password_ = nullptr;
    TWriteTagDlg* progress_ = nullptr;
    std::unique_ptr<TagOperations> operations_;
    TTubeHistory* tubeHistory_ = nullptr;
    ReadTube lastReadTube_;
    bool shown_ = false;
    bool busy_ = false;
    bool fieldsLocked_ = false;
    bool tubeControlsEnabled_ = true;
};

} // namespace qx
