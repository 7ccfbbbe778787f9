// The program's start: the windows on a real serial port, the message when the
// unit's port cannot be opened, and the real program started from another
// folder finding its settings beside itself.
#include "AppTestSupport.h"
#include "RunProcess.h"
#include "quendrix/app/Program.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/session/PortFailureText.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::ModalDriver;

void SavePortNumber(const QString& settingsFile, const QString& programDir, int port) {
    PreferenceValues values(programDir.toStdString(), settingsFile.toStdString(), CodePage(1252));
    values.LoadPreferences();
    values.SetPortNumber(port);
    values.SavePreferences();
}

// A pseudo-terminal standing in for a unit that is plugged in but silent.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = ptsname(master_);
        // Held open so the program's close does not hang the line up.
        keep_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (keep_ >= 0)
            ::close(keep_);
        ::close(master_);
    }
    const std::string& SlavePath() const { return slave_; }

    // True when another holder has the device locked, as the program's port
    // does while it is open.
    bool HeldByAnother() const {
        const int fd = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno == EBUSY;
        const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }

private:
    int master_ = -1;
    int keep_ = -1;
    std::string slave_;
};

TEST(PortFailureLine, NamesTheDeviceAndTheReasonWithAHintWhereTheUserCanMendIt) {
    ComPortEntry usb;
    usb.number = 2;
    usb.path = "/dev/ttyUSB0";
    usb.device = "/dev/ttyUSB0";
    ComPortEntry linked;
    linked.number = 1;
    linked.path = "/opt/quendrix/ports/COM1";
    linked.device = "/dev/serial/by-id/usb-FTDI-if00";
    const struct {
        int port;
        std::optional<ComPortEntry> device;
        int error;
        const char* line;
    } cases[] = {
        {2, usb, EACCES,
         ": COM2 (/dev/ttyUSB0) could not be opened: Permission denied. Serial ports belong to the "
         "'dialout' group: add your user to it (sudo usermod -aG dialout $USER), log out and in "
         "again"},
        {1, linked, ENOENT,
         ": COM1 (/opt/quendrix/ports/COM1 -> /dev/serial/by-id/usb-FTDI-if00) could not be "
         "opened: No such file or directory"},
        {2, usb, EBUSY,
         ": COM2 (/dev/ttyUSB0) could not be opened: Device or resource busy. Another program is "
         "using the port: close it and choose Preferences, OK"},
        {7, std::nullopt, ENOENT, ": COM7 could not be opened: no serial device has that number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortOpenFailureLine(c.port, c.device, EComPort(ComStep::Open, c.error)), c.line);
    EXPECT_EQ(PortOpenFailureLine(3, usb, std::runtime_error("something else")),
              ": COM3 (/dev/ttyUSB0) could not be opened: something else");

    // A number refused because its remembered name now fits two adapters:
    // the map's own words, not the system's for the error number.
    ComPortEntry twin = linked;
    twin.device = "/dev/ttyUSB1";
    twin.conflict = "the name it was remembered by fits 2 adapters";
    EXPECT_EQ(PortOpenFailureLine(1, twin, EComPort(ComStep::Open, ENOTUNIQ)),
              ": COM1 (/opt/quendrix/ports/COM1 -> /dev/ttyUSB1) could not be opened: the name it "
              "was remembered by fits 2 adapters");
}

TEST(Startup, APortThatCannotBeOpenedIsReportedBeforeTheWindowAppears) {
    test::App();
    QTemporaryDir dir;
    const QString settings = dir.path() + "/Quendrix.ini";
    SavePortNumber(settings, dir.path(), 9);
    // Port 9 leads to a device that is not there.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ports"));
    ASSERT_TRUE(QFile::link(dir.path() + "/unplugged", dir.path() + "/ports/COM9"));
    test::WriteListFile(dir.path(), ListKind::Statuses,
                        {"0,Clear,N", "1,Sampled,N", "2,In use,N", "3,Analysed,N"});

    ProgramOptions options;
    options.programDir = dir.path().toStdString();
    options.settingsFileName = settings.toStdString();
    options.locale = test::TestLocale();
    Program program(options);
    TMainForm& f = program.MainForm();
    const test::MainControls ui(f);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Quendrix");

    ModalDriver driver(&f);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    program.Show();
    const QDateTime after = QDateTime::currentDateTime();

    ASSERT_EQ(driver.Boxes().size(), 1u) << driver.Texts().join("|").toStdString();
    const test::SeenBox& box = driver.Boxes()[0];
    EXPECT_EQ(box.text, "Unable to open Comms Port. Please check port settings and try again");
    EXPECT_EQ(box.title, "Quendrix");
    EXPECT_EQ(box.buttons, QStringList({"OK"}));
    EXPECT_FALSE(box.mainWindowVisible);

    // The window then opens as usual, with the port closed.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.windowTitle(), "Quendrix v1.1");
    EXPECT_FALSE(program.Port().IsOpen());
    const QDateTime start(ui.SampStartDate->date(), ui.SampStartTime->time());
    EXPECT_GE(start, before);
    EXPECT_LE(start, after);
    EXPECT_EQ(ui.SampEndStatus->currentText(), "Analysed");
    EXPECT_FALSE(ui.TubeNumber->isEnabled());
    const QString log = ui.Memo->toPlainText();
    EXPECT_TRUE(log.contains(": COM9 (" + dir.path() + "/ports/COM9")) << log.toStdString();
    EXPECT_TRUE(log.endsWith("could not be opened: No such file or directory"))
        << log.toStdString();
    EXPECT_EQ(log.count('\n'), 0); // one line

    // Exit with the port closed: no message.
    driver.Clear();
    ui.Exit1->trigger();
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(driver.Boxes().empty());
}

// Paths and the system's own words come in the system's encoding (UTF-8):
// a program folder named in the user's language shows as it is named, in the
// error box and in the event log alike.
TEST(Startup, PathsInMessagesShowAsTheSystemNamesThem) {
    test::App();
    const QString folderName = QDir::tempPath() + QString::fromUtf8("/Büro-Документы-XXXXXX");
    auto optionsFor = [](const QString& folder) {
        ProgramOptions options;
        options.programDir = QFile::encodeName(folder).toStdString();
        options.settingsFileName = QFile::encodeName(folder + "/Quendrix.ini").toStdString();
        options.locale = test::TestLocale();
        return options;
    };
    {
        // The unit's port leads to a device that is not there.
        QTemporaryDir dir(folderName);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir("ports"));
        ASSERT_TRUE(QFile::link(dir.path() + "/unplugged", dir.path() + "/ports/COM1"));
        ModalDriver driver;
        Program program(optionsFor(dir.path()));
        program.Show();
        const QString log = test::MainControls(program.MainForm()).Memo->toPlainText();
        EXPECT_TRUE(log.contains(": COM1 (" + dir.path() + "/ports/COM1")) << log.toStdString();
    }
    {
        // The settings file cannot be opened: a folder stands in its place.
        QTemporaryDir dir(folderName);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir("Quendrix.ini"));
        ModalDriver driver;
        Program program(optionsFor(dir.path()));
        ASSERT_GE(driver.Boxes().size(), 1u);
        EXPECT_EQ(driver.Boxes()[0].text,
                  "Cannot open file \"" + dir.path() + "/Quendrix.ini\". Is a directory.");
    }
}

TEST(Startup, OpensTheStoredPortThroughThePortsFolder) {
    test::App();
    QTemporaryDir dir;
    Pty unit;
    const QString settings = dir.path() + "/Quendrix.ini";
    SavePortNumber(settings, dir.path(), 12);
    ASSERT_TRUE(QDir(dir.path()).mkdir("ports"));
    ASSERT_TRUE(QFile::link(QString::fromStdString(unit.SlavePath()), dir.path() + "/ports/COM12"));

    ProgramOptions options;
    options.programDir = dir.path().toStdString();
    options.settingsFileName = settings.toStdString();
    options.locale = test::TestLocale();
    ModalDriver driver;
    {
        Program program(options);
        program.Show();
        EXPECT_TRUE(driver.Boxes().empty()) << driver.Texts().join("|").toStdString();
        EXPECT_TRUE(program.Port().IsOpen());
        EXPECT_EQ(program.Port().Port(), "COM12");
        EXPECT_TRUE(unit.HeldByAnother());
        EXPECT_TRUE(test::MainControls(program.MainForm()).Memo->toPlainText().isEmpty());
        program.MainForm().close();
        EXPECT_FALSE(program.Port().IsOpen());
        EXPECT_FALSE(unit.HeldByAnother());
    }
}

// A program folder whose name Windows-1252 cannot hold ("ł"): the default
// log folder must still be the program's own, not one named with "?".
TEST(Startup, TheDefaultLogFolderIsInTheProgramsRealFolder) {
    test::App();
    QTemporaryDir dir;
    const fs::path programDir = fs::path(dir.path().toStdString()) / "micha\xC5\x82";
    fs::create_directories(programDir);
    ProgramOptions options;
    options.programDir = programDir.string();
    options.settingsFileName = (programDir / "Quendrix.ini").string();
    options.locale = test::TestLocale();
    Program program(options);
    const std::string logPath = program.Preferences().GetLogPath();
    EXPECT_EQ(logPath.find('?'), std::string::npos) << logPath;
    // Where the CSV logs go: a relative folder lies in the current folder,
    // which start-up makes the program's.
    const fs::path folder =
        fs::path(logPath).is_absolute() ? fs::path(logPath) : programDir / logPath;
    EXPECT_EQ(folder, programDir / "TagLogs");
}

// The real program, copied into a folder of its own and started from another
// current folder: it must read the settings file beside itself (and open the
// port stored there), not look for one where it was started from.
TEST(Startup, TheProgramStartedFromAnotherFolderUsesTheSettingsBesideIt) {
    test::App();
    QTemporaryDir root;
    const QString programDir = root.path() + "/program";
    const QString elsewhere = root.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(programDir + "/ports"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString binary = QString::fromStdString(qx::test::BinDir()) + "/quendrix";
    ASSERT_TRUE(QFile::copy(binary, programDir + "/quendrix")) << binary.toStdString();

    Pty unit;
    SavePortNumber(programDir + "/Quendrix.ini", programDir, 7);
    ASSERT_TRUE(QFile::link(QString::fromStdString(unit.SlavePath()), programDir + "/ports/COM7"));

    const std::string exe = (programDir + "/quendrix").toStdString();
    const std::string cwd = elsewhere.toStdString();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const int devnull = ::open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the program holds the port stored beside it (its window
    // is then being shown).
    bool held = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool exited = false;
    while (!held && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        held = unit.HeldByAnother();
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::error_code ec;
    const fs::path childCwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    if (!exited) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    EXPECT_FALSE(exited) << "the program ended on its own, status " << status;
    EXPECT_TRUE(held) << "the program did not open the port stored beside it";
    EXPECT_EQ(childCwd, fs::path(programDir.toStdString()));
    EXPECT_FALSE(QFile::exists(elsewhere + "/Quendrix.ini"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

} // namespace
} // namespace qx
