// Shared pieces of the main window's tests: the application object, a window
// built on a scripted port in a temporary program folder, and a driver that
// answers the modal boxes and dialogs an operation opens.
#pragma once

#include "quendrix/app/Program.h"
#include "quendrix/app/TMainForm.h"
#include "quendrix/app/TRecordWindow.h"
#include "quendrix/app/TTubeHistory.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/ops/TPassword.h"
#include "quendrix/ops/TWriteTagDlg.h"
#include "quendrix/qtsupport/GuardedApplication.h"
#include "quendrix/testing/FakeComPort.h"
#include "support/OpsWindowControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "{" << l.join(QStringLiteral(" | ")).toStdString() << "}";
}
QT_END_NAMESPACE

namespace qx {
// The record field by field, for failure messages.
void PrintTo(const TagRecord& r, std::ostream* os);
} // namespace qx

namespace qx::test {

// Types text into a widget one character at a time, as a keyboard would,
// for any character (QTest's key clicks take ASCII only).
void TypeText(QWidget* widget, const QString& text);

// Lets the event loop run until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000);

// The application object for the whole test run, the program's own kind.
// It is never destroyed:
// Qt's own objects made on the way (the test keyboard among them) would
// otherwise outlive the toolkit at exit.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new GuardedApplication(argc, argv);
    return *app;
}

// The regional formats every window test runs with.
inline QLocale TestLocale() {
    return QLocale(QLocale::English, QLocale::UnitedKingdom);
}

inline std::string Path(const QString& p) {
    return p.toStdString();
}

inline CivilDateTime ToCivilDateTime(const QDateTime& t) {
    return {t.date().year(), t.date().month(),  t.date().day(),
            t.time().hour(), t.time().minute(), t.time().second()};
}

// Writes a list file: the lines as given, each ended by CR LF.
void WriteListFile(const QString& programDir, ListKind kind, const std::vector<std::string>& lines);

// The four list files with the entries the window shows before any is loaded.
void WriteDesignLists(const QString& programDir);

// The main window's controls, found by the names the window gives them;
// a control that is missing or of another kind fails the test at once.
struct MainControls {
    explicit MainControls(const TMainForm& form);

    QMenuBar* MainMenu1;
    QMenu* File1;
    QAction* Preferences1;
    QAction* AdminMode1;
    QAction* Exit1;
    QMenu* View1;
    QAction* TubeHistory1;
    QAction* TubeRegister1;
    QAction* SampleRuns1;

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
};

// The Tube History's controls, likewise.
struct HistoryControls {
    explicit HistoryControls(const TTubeHistory& window);

    QRadioButton* rbReadTube;
    QRadioButton* rbTagId;
    QLineEdit* edTagId;
    QRadioButton* rbTube;
    QLineEdit* edTubeLetter;
    QLineEdit* edTubeNumber;
    QPushButton* bnShow;
    QPushButton* bnCancel;
    QProgressBar* pbScan;
    QTableView* tbHistory;
    QLabel* lbSummary;
    QPushButton* bnExport;
    QPushButton* bnClose;
};

// A record window's (the Tube Register's or the Sample Runs') shared
// controls, likewise; its filters are its source's own.
struct RecordControls {
    explicit RecordControls(const TRecordWindow& window);

    QGroupBox* gbFilters;
    QPushButton* bnScan;
    QPushButton* bnCancel;
    QProgressBar* pbScan;
    QComboBox* cbSortBy;
    QCheckBox* chDescending;
    QTableView* tbRecords;
    QLabel* lbSummary;
    QPushButton* bnExport;
    QPushButton* bnClose;
};

// A message box or dialog seen by the ModalDriver, as it was when it appeared.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool mainWindowVisible = false;
};

// Answers modal boxes as they appear: confirmation boxes with the next
// scripted answer ("&Yes" when none is left), every other message box with
// its OK button, and other modal dialogs (the login) with the next scripted
// dialog action (closing the dialog when none is left).
class ModalDriver : public QObject {
public:
    explicit ModalDriver(QWidget* mainWindow = nullptr);
    ~ModalDriver() override;

    void AnswerConfirmations(std::deque<QString> answers) { answers_ = std::move(answers); }
    void OnDialog(std::function<void(QDialog&)> action) {
        dialogActions_.push_back(std::move(action));
    }

    const std::vector<SeenBox>& Boxes() const { return boxes_; }
    QStringList Texts() const;
    void Clear() { boxes_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Poll();

    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> handled_;
    QTimer timer_;
    std::deque<QString> answers_;
    std::deque<std::function<void(QDialog&)>> dialogActions_;
    std::vector<SeenBox> boxes_;
};

// The main window on a FakeComPort and a virtual clock, in a temporary
// program folder that holds its settings file and list files.
class WindowRig {
    QTemporaryDir dir_; // first made, last removed

public:
    // The window's 8-bit text in the code page numbered `codePage`.
    explicit WindowRig(int codePage = CodePage::kWestern);
    ~WindowRig();

    // Builds the window and the windows it uses; list files and settings
    // written before this are what the window finds.
    TMainForm& Create();
    // Create() if not yet done, then the first showing (its set-up included).
    TMainForm& Show();

    QString ProgramDir() const { return dir_.path(); }
    // The regional formats the window is made with.
    QLocale locale = TestLocale();
    VirtualClock clock;
    FakeComPort port{clock};
    // The unit the window's session drives, with the program's event pump.
    TWriterLink link{port, clock, [] { QCoreApplication::processEvents(); }};
    std::unique_ptr<ComPortMap> portMap;
    std::unique_ptr<PreferenceValues> preferences;
    std::unique_ptr<CsvFileLog> csvLog;
    std::unique_ptr<TMainForm> form;
    TWriteTagDlg* progress = nullptr;
    TPassword* password = nullptr;
};

// Logs in through File, Admin Mode with the given entries (the driver must be running).
void Login(ModalDriver& driver, TMainForm& form, const QString& user, const QString& password);

} // namespace qx::test
