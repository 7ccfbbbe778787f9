// One run of the program: the windows, created once in start-up order, and
// what they are built on (the serial port and the unit's link over it, the
// clock, the preference values, the CSV log).
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/PlatformComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/log/CsvLog.h"

#include <QLocale>
#include <memory>
#include <string>

class QApplication;

namespace qx {

class TMainForm;
class TPassword;
class TWriteTagDlg;

// The CSV log in the folder and under the base name that `preferences` hold
// when each row is written.
CsvFileLog PreferredCsvLog(const PreferenceValues& preferences);

struct ProgramOptions {
    // The folder that holds the program, its list files and its ports/ folder
    // (file system encoding).
    std::string programDir;
    // The settings file as it is opened: a bare name is looked for in the
    // current folder, which start-up makes the program's folder.
    std::string settingsFileName = PreferenceValues::kSettingsFileName;
    QLocale locale = QLocale::system();
    // The code page of every 8-bit text of the run: the system's.
    CodePage codePage = SystemCodePage();
};

class Program {
public:
    // Creates the windows, all hidden, in this order: the main window, the
    // Preferences dialog (whose creation loads the preference values and
    // lists the ports), the list editors, the progress window, the login
    // dialog and the status list editor. An error while one is created is
    // shown in the error box and start-up goes on.
    explicit Program(ProgramOptions options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the main window; its show-time set-up runs first.
    void Show();

    TMainForm& MainForm() { return *mainForm_; }
    PreferenceValues& Preferences() { return preferences_; }
    TComPort& Port() { return *port_; }
    TWriteTagDlg& ProgressWindow() { return *progress_; }
    TPassword& Password() { return *password_; }

private:
    ProgramOptions options_;
    SteadyClock clock_;
    ComPortMap portMap_;
    std::unique_ptr<TComPort> port_;
    TWriterLink link_;
    PreferenceValues preferences_;
    CsvFileLog csvLog_;
    std::unique_ptr<TMainForm> mainForm_;
    // Owned by the main window (their parent).
    TWriteTagDlg* progress_ = nullptr;
    TPassword* password_ = nullptr;
};

// The program's start: the application's title, the program's folder as the
// current folder, the windows, then the event loop until the main window
// closes. No command-line argument and no environment variable is read.
int RunQuendrix(QApplication& app);

} // namespace qx
