#include "quendrix/app/Program.h"

#include "quendrix/app/TMainForm.h"
#include "quendrix/ops/TPassword.h"
#include "quendrix/ops/TWriteTagDlg.h"
#include "quendrix/ops/UserDialogs.h"
#include "quendrix/tag/Text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>

namespace qx {

Program::Program(ProgramOptions options)
    : options_(std::move(options)), portMap_(options_.programDir), port_(portMap_),
      // The preference values hold 8-bit (Windows-1252) text, as the settings
      // file stores it; the default log folder is built from the program's folder.
      preferences_(Utf8ToCp1252(options_.programDir), options_.settingsFileName) {
    mainForm_ = std::make_unique<TMainForm>(MainFormContext{options_.programDir, port_, clock_,
                                                            preferences_, portMap_,
                                                            options_.locale});
    TMainForm* main = mainForm_.get();

    // PENDING (Preferences dialog and list editors): until they are part of
    // the program, the preference values are loaded here, at the point where
    // creating the Preferences dialog loads them, and the File menu's
    // "Preferences" item is unavailable.
    RunGuarded(main, [this] { preferences_.LoadPreferences(); });

    progress_ = new TWriteTagDlg(main);
    password_ = new TPassword(main);
    main->AttachWindows(preferencesDialog_, *progress_, *password_);
}

Program::~Program() = default;

void Program::Show() { mainForm_->ShowMainWindow(); }

int RunQuendrix(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Quendrix"));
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
