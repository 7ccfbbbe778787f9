#include "quendrix/app/Program.h"

#include "quendrix/app/TMainForm.h"
#include "quendrix/config/TListEditor.h"
#include "quendrix/config/TPreferences.h"
#include "quendrix/ops/TPassword.h"
#include "quendrix/ops/TWriteTagDlg.h"
#include "quendrix/qtsupport/ProgramName.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>

namespace qx {

CsvFileLog PreferredCsvLog(const PreferenceValues& preferences) {
    return CsvFileLog([&preferences] {
        return CsvLogPlace{preferences.GetLogPath(), preferences.GetBasename(),
                           preferences.GetCodePage()};
    });
}

Program::Program(ProgramOptions options)
    : options_(std::move(options)), portMap_(options_.programDir), port_(MakeComPort(portMap_)),
      // The writes let the progress window repaint between attempts.
      link_(*port_, clock_, [] { QCoreApplication::processEvents(); }),
      // The preference values hold 8-bit text in the code page, as the
      // settings file stores it; the default log folder is built from the
      // program's folder.
      preferences_(options_.programDir, options_.settingsFileName, options_.codePage),
      csvLog_(PreferredCsvLog(preferences_)) {
    mainForm_ = std::make_unique<TMainForm>(MainFormContext{
        options_.programDir, link_, clock_, preferences_, csvLog_, portMap_, options_.locale});
    TMainForm* main = mainForm_.get();
    IUserDialogs& dialogs = main->Dialogs();
    // Creating the Preferences dialog loads the preference values and lists
    // the ports; it reports its own errors and the start goes on. Its unit
    // commands go through the main window's session.
    auto* preferences = new TPreferences(preferences_, portMap_, main->Session(), dialogs, main);
    // The editors belong to the Preferences dialog, which opens them while
    // it is itself modal.
    auto* methods = new TEditMethods(options_.programDir, options_.codePage, dialogs, preferences);
    auto* tubeTypes =
        new TEditTubeTypes(options_.programDir, options_.codePage, dialogs, preferences);
    auto* adsorbents =
        new TEditAdsorbents(options_.programDir, options_.codePage, dialogs, preferences);
    progress_ = new TWriteTagDlg(main);
    password_ = new TPassword(main);
    auto* status = new TEditStatus(options_.programDir, options_.codePage, dialogs, preferences);
    preferences->SetListEditors(methods, tubeTypes, adsorbents, status);
    main->AttachWindows(preferences, *progress_, *password_);
}

Program::~Program() = default;

void Program::Show() {
    mainForm_->ShowMainWindow();
}

int RunQuendrix(QApplication& app) {
    QApplication::setApplicationName(ProgramName());
    // The settings file is opened by its bare name: it must be found beside
    // the program, wherever the program was started from.
    const QString programDir = QCoreApplication::applicationDirPath();
    QDir::setCurrent(programDir);

    ProgramOptions options;
    options.programDir = QFile::encodeName(programDir).toStdString();
    Program program(options);
    QApplication::setWindowIcon(program.MainForm().windowIcon());
    QObject::connect(&program.MainForm(), &TMainForm::Closed, &app, &QCoreApplication::quit);
    program.Show();
    return app.exec();
}

} // namespace qx
