// The Debian package on a PC shared by several users of the group dialout:
// installed on this machine (as root, with two test accounts made for the
// purpose), every member can create and change the settings, the lists and
// the day's CSV log that another member made, nobody but root can change
// the programs, and an upgrade and a purge keep the lab's data. lintian finds
// no error but the deliberate folder in /opt.
#include "RunProcess.h"
#include "TestAccount.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/config/SharedFiles.h"
#include "quendrix/log/CsvLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunAs;
using test::TestAccount;

const std::string kProgramDir = "/opt/quendrix";
const std::string kDataDir = "/var/opt/quendrix";
const std::string kGroup = "dialout";
const std::vector<std::string> kPrograms = {"quendrix", "quendrix-tool", "quendrix-unit-sim"};
const std::vector<std::string> kSharedNames = {
    "Quendrix.ini",  "tagmethods.txt", "tagtubetypes.txt", "tagadsorbents.txt",
    "tagstatus.txt", "ports",          "TagLogs"};

// A system command, looked up in PATH, with what it printed.
ProcessResult System(const std::vector<std::string>& args, int timeoutMs = 300000) {
    return test::RunProcess("/usr/bin/env", args, {}, timeoutMs);
}

bool Installed(const std::string& command) {
    return System({"sh", "-c", "command -v " + command}).exitCode == 0;
}

// The package the deb_package test built.
std::string DebFile() {
    std::string newest;
    fs::file_time_type newestTime{};
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(QUENDRIX_DEB_DIR, ec)) {
        if (entry.path().extension() != ".deb")
            continue;
        if (newest.empty() || entry.last_write_time() > newestTime) {
            newest = entry.path().string();
            newestTime = entry.last_write_time();
        }
    }
    return newest;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int LineCount(const std::string& path) {
    const std::string text = ReadText(path);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

struct Entry {
    bool exists = false;
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

Entry Stat(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_uid, st.st_gid, st.st_mode & 07777};
}

TEST(DebianPackage, LintianFindsNoErrorButTheFolderInOpt) {
    const std::string deb = DebFile();
    ASSERT_FALSE(deb.empty()) << "no package in " << QUENDRIX_DEB_DIR;
    if (!Installed("lintian"))
        GTEST_SKIP() << "lintian is not installed (scripts/setup.sh installs it)";
    const ProcessResult lint = System({"lintian", "--tag-display-limit", "0", deb});
    std::cout << lint.out << lint.err;
    std::istringstream lines(lint.out);
    int errors = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("E: ", 0) != 0)
            continue;
        ++errors;
        // "E: package: tag [where]"
        const auto tagStart = line.find(": ", 3);
        const std::string tag =
            tagStart == std::string::npos
                ? line
                : line.substr(tagStart + 2, line.find(' ', tagStart + 2) - tagStart - 2);
        if (tag != "dir-or-file-in-opt")
            ADD_FAILURE() << line;
    }
    // lintian ran on the package: the folder in /opt is always reported.
    EXPECT_GE(errors, 1) << "lintian reported nothing, so it did not check the package";
}

// Takes the package off the machine again, with the data folder the test
// made, whatever happened in between.
struct MachineCleanup {
    ~MachineCleanup() {
        System({"dpkg", "--purge", "quendrix"});
        std::error_code ec;
        fs::remove_all(kProgramDir, ec);
        fs::remove_all(kDataDir, ec);
    }
};

// What a member of the group does, in the ways the program does it: the
// settings through the installed quendrix-tool and through the preference
// values opened as the program opens them, a list saved by an editor, a CSV
// row in the default log folder.
struct MemberWork {
    int port = 0;         // the port number to store, 0 for none
    std::string basename; // the base name to store through the program's path
    std::vector<ListEntry> methods;
    std::string pumpRef; // a CSV row with this pump reference
};

// A CSV row of a write, told apart by its pump reference.
CsvFields RowWithPump(const std::string& pumpRef) {
    CsvFields fields{};
    fields[1] = "Write Tube Info";
    fields[14] = pumpRef;
    return fields;
}

void DoMemberWork(const MemberWork& work, const std::function<void(std::string)>& report) {
    // As the program's main does.
    ShareNewFilesWithGroup();
    const std::string settings = kProgramDir + "/Quendrix.ini";
    if (work.port != 0) {
        const ProcessResult set =
            test::RunProcess(kProgramDir + "/quendrix-tool",
                             {"settings", "--file", settings, "set", "Communications", "QXComPort",
                              "--int", std::to_string(work.port)});
        if (set.exitCode != 0)
            report("quendrix-tool settings set: " + set.err);
    }
    if (::chdir(kProgramDir.c_str()) != 0) {
        report("cannot enter the program's folder");
        return;
    }
    PreferenceValues preferences(kProgramDir, PreferenceValues::kSettingsFileName, CodePage(1252));
    try {
        preferences.LoadPreferences();
        if (work.port != 0 && preferences.GetPortNumber() != work.port)
            report("the program reads port " + std::to_string(preferences.GetPortNumber()));
        if (!work.basename.empty()) {
            preferences.SetBasename(work.basename);
            preferences.SavePreferences();
        }
    } catch (const std::exception& e) {
        report(std::string("settings: ") + e.what());
    }
    const ListWriteResult saved =
        WriteListFile(ListFilePath(kProgramDir, ListKind::Methods), work.methods);
    if (!saved.ok)
        report("saving the method list: " + saved.error);
    const CsvLogResult row =
        AppendCsvRow(preferences.GetLogPath(), "Tag", CsvLogKind::Write,
                     QDateTime::currentDateTime(), RowWithPump(work.pumpRef), CodePage(1252));
    if (!row.Written())
        report("CSV row " + work.pumpRef + ": " + row.path + ": " + row.reason);
}

// Every way a member might put another program in place of one of ours, or
// point a name beside the program somewhere else.
void TryToReplacePrograms(const std::function<void(std::string)>& report) {
    const auto expectRefused = [&](const std::string& what, bool done) {
        if (done)
            report("a member of the group could " + what);
    };
    for (const std::string& name : kPrograms) {
        const std::string path = kProgramDir + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY);
        expectRefused("open " + name + " for writing", fd >= 0);
        if (fd >= 0)
            ::close(fd);
        expectRefused("rename " + name, ::rename(path.c_str(), (path + ".old").c_str()) == 0);
        expectRefused("delete " + name, ::unlink(path.c_str()) == 0);
        expectRefused("change the mode of " + name, ::chmod(path.c_str(), 0777) == 0);
    }
    const std::string own = kDataDir + "/TagLogs/own-program";
    const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
    if (fd >= 0) {
        ::close(fd);
        expectRefused("rename a file of their own over quendrix",
                      ::rename(own.c_str(), (kProgramDir + "/quendrix").c_str()) == 0);
        ::unlink(own.c_str());
    }
    const int created = ::open((kProgramDir + "/quendrix-new").c_str(), O_WRONLY | O_CREAT, 0755);
    expectRefused("create a file in the programs' folder", created >= 0);
    if (created >= 0)
        ::close(created);
    expectRefused("remove the link to the settings file",
                  ::unlink((kProgramDir + "/Quendrix.ini").c_str()) == 0);
    expectRefused("make a new link beside the program",
                  ::symlink("/tmp", (kProgramDir + "/examples2").c_str()) == 0);
}

void ExpectNoFaults(const std::string& who, const std::vector<std::string>& faults) {
    for (const std::string& fault : faults)
        ADD_FAILURE() << who << ": " << fault;
}

// What the members made or saved, and the folders they made it in, belong to
// the group and are writable by it.
void ExpectSharedData() {
    const group* gr = ::getgrnam(kGroup.c_str());
    ASSERT_NE(gr, nullptr);
    const std::string csv =
        CsvLogPath(kDataDir + "/TagLogs", "Tag", CsvLogKind::Write, QDate::currentDate());
    for (const std::string& path :
         {kDataDir, kDataDir + "/ports", kDataDir + "/TagLogs", kDataDir + "/Quendrix.ini",
          kDataDir + "/tagmethods.txt", kDataDir + "/tagstatus.txt", csv}) {
        const Entry e = Stat(path);
        EXPECT_TRUE(e.exists) << path;
        EXPECT_EQ(e.gid, gr->gr_gid) << path;
        EXPECT_EQ(e.mode & S_IRWXG, fs::is_directory(path) ? S_IRWXG : (S_IRGRP | S_IWGRP))
            << path << " mode " << std::oct << e.mode;
    }
}

// Why the package cannot be installed here for a test; empty when it can.
std::string WhyNotInstallable() {
    if (::geteuid() != 0)
        return "needs root, to install the package and make test accounts";
    for (const char* command : {"dpkg", "useradd", "userdel"})
        if (!Installed(command))
            return std::string(command) + " is not installed";
    if (!::getgrnam(kGroup.c_str()))
        return "this machine has no group " + kGroup;
    // A package that dpkg knows of but is not installed (after an
    // installation that failed) is in no one's way.
    const ProcessResult status =
        System({"dpkg-query", "--show", "--showformat=${db:Status-Status}", "quendrix"});
    const bool known = status.exitCode == 0 && status.out != "not-installed";
    if (known || fs::exists(kProgramDir) || fs::exists(kDataDir))
        return "Quendrix is installed on this machine; the test leaves it alone";
    return {};
}

TEST(DebianPackage, GroupMembersShareTheDataAndCannotTouchThePrograms) {
    if (const std::string why = WhyNotInstallable(); !why.empty())
        GTEST_SKIP() << why;
    const gid_t dialout = ::getgrnam(kGroup.c_str())->gr_gid;
    const std::string deb = DebFile();
    ASSERT_FALSE(deb.empty()) << "no package in " << QUENDRIX_DEB_DIR;
    MachineCleanup cleanup;

    // What the package before this layout left: the folder open to the group,
    // a status list and a log folder made by one user and writable by that
    // user alone.
    fs::create_directories(kProgramDir + "/TagLogs");
    ASSERT_EQ(::chown(kProgramDir.c_str(), 0, dialout), 0);
    ASSERT_EQ(::chmod(kProgramDir.c_str(), 02775), 0);
    const std::string oldStatus = "0,Ready,N\r\n1,In use,N\r\n";
    {
        std::ofstream(kProgramDir + "/tagstatus.txt", std::ios::binary) << oldStatus;
        std::ofstream(kProgramDir + "/TagLogs/Tag_Read_20261201.csv", std::ios::binary)
            << "old row\r\n";
    }
    for (const char* name : {"tagstatus.txt", "TagLogs", "TagLogs/Tag_Read_20261201.csv"}) {
        const std::string path = kProgramDir + "/" + name;
        ASSERT_EQ(::chown(path.c_str(), 4242, 4242), 0);
        ASSERT_EQ(::chmod(path.c_str(), fs::is_directory(path) ? 0755 : 0644), 0);
    }

    const ProcessResult install = System({"dpkg", "-i", deb});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    // The programs and their folder are root's alone.
    for (const std::string& path :
         {kProgramDir, kProgramDir + "/quendrix", kProgramDir + "/quendrix-tool",
          kProgramDir + "/quendrix-unit-sim"}) {
        const Entry e = Stat(path);
        EXPECT_TRUE(e.exists && e.uid == 0 && e.mode == 0755)
            << path << " uid " << e.uid << " mode " << std::oct << e.mode;
    }
    // The names beside the program lead into the shared data folder.
    for (const std::string& name : kSharedNames) {
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(kProgramDir + "/" + name, ec), fs::path(kDataDir + "/" + name))
            << name;
    }
    for (const std::string& dir : {kDataDir, kDataDir + "/ports", kDataDir + "/TagLogs"}) {
        const Entry e = Stat(dir);
        EXPECT_TRUE(e.exists && e.uid == 0 && e.gid == dialout && e.mode == 02775)
            << dir << " mode " << std::oct << e.mode;
    }
    // The earlier package's data moved along.
    EXPECT_EQ(ReadText(kDataDir + "/tagstatus.txt"), oldStatus);
    EXPECT_EQ(ReadText(kDataDir + "/TagLogs/Tag_Read_20261201.csv"), "old row\r\n");

    std::string why;
    const auto first = TestAccount::Make(why, kGroup);
    const auto second = first ? TestAccount::Make(why, kGroup) : nullptr;
    if (!first || !second)
        GTEST_SKIP() << why;

    ExpectNoFaults("first user", RunAs(*first, [](const auto& report) {
                       DoMemberWork({4, "", {ListEntry{"0", "M1", false}}, "first"}, report);
                   }));
    ExpectNoFaults(
        "second user", RunAs(*second, [&](const auto& report) {
            DoMemberWork(
                {5, "Lab", {ListEntry{"0", "M1", false}, ListEntry{"1", "M2", true}}, "second"},
                report);
            const ListWriteResult status =
                WriteListFile(ListFilePath(kProgramDir, ListKind::Statuses),
                              {ListEntry{"0", "Ready", false}, ListEntry{"1", "Spent", false}});
            if (!status.ok)
                report("saving the status list the earlier package left: " + status.error);
            TryToReplacePrograms(report);
        }));
    // The first user again, now that the second replaced every file.
    ExpectNoFaults(
        "first user again", RunAs(*first, [](const auto& report) {
            DoMemberWork({6, "Lab2", {ListEntry{"0", "M3", false}}, "first again"}, report);
        }));

    for (const std::string& path : kPrograms)
        EXPECT_TRUE(fs::is_regular_file(kProgramDir + "/" + path)) << path;
    ExpectSharedData();
    const auto checkData = [&](const std::string& when) {
        SCOPED_TRACE(when);
        PreferenceValues preferences(kProgramDir, kDataDir + "/Quendrix.ini", CodePage(1252));
        preferences.LoadPreferences();
        EXPECT_EQ(preferences.GetPortNumber(), 6);
        EXPECT_EQ(preferences.GetBasename(), "Lab2");
        EXPECT_EQ(preferences.GetLogPath(), kProgramDir + "/TagLogs");
        EXPECT_EQ(ReadListFile(kDataDir + "/tagmethods.txt").entries,
                  (std::vector<ListEntry>{ListEntry{"0", "M3", false}}));
        EXPECT_EQ(ReadListFile(kDataDir + "/tagstatus.txt").entries.size(), 2u);
        const std::string csv =
            CsvLogPath(kDataDir + "/TagLogs", "Tag", CsvLogKind::Write, QDate::currentDate());
        EXPECT_EQ(LineCount(csv), 4) << "a header and the three members' rows";
        EXPECT_EQ(ReadText(kDataDir + "/TagLogs/Tag_Read_20261201.csv"), "old row\r\n");
    };
    checkData("after the members' work");

    const ProcessResult upgrade = System({"dpkg", "-i", deb});
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.out << upgrade.err;
    checkData("after an upgrade");
    ExpectSharedData();

    const ProcessResult purge = System({"dpkg", "--purge", "quendrix"});
    ASSERT_EQ(purge.exitCode, 0) << purge.out << purge.err;
    EXPECT_FALSE(fs::exists(kProgramDir + "/quendrix"));
    checkData("after a purge");
}

// Files a test puts beside the data folder, removed whatever happens.
struct ProbeFiles {
    std::vector<std::string> paths;
    ~ProbeFiles() {
        std::error_code ec;
        for (const std::string& path : paths)
            fs::remove_all(path, ec);
    }
};

void WriteOwned(const std::string& path, const std::string& text, uid_t owner, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// An upgrade from the layout before the data folder, in which one user made
// the log folder and today's CSV file under the usual mask (writable by that
// user alone): what lies inside the moved TagLogs and ports becomes the
// group's, so another member's rows go in at once; links stay as they are,
// and so does a file that is a second name of another. And when a member
// deletes the log folder, the next row makes it again through the package's
// link.
TEST(DebianPackage, AnUpgradeSharesWhatIsInsideTheMovedFoldersAndADeletedLogFolderComesBack) {
    if (const std::string why = WhyNotInstallable(); !why.empty())
        GTEST_SKIP() << why;
    const gid_t dialout = ::getgrnam(kGroup.c_str())->gr_gid;
    const std::string deb = DebFile();
    ASSERT_FALSE(deb.empty()) << "no package in " << QUENDRIX_DEB_DIR;
    MachineCleanup cleanup;
    ProbeFiles probes;

    constexpr uid_t kCreator = 4242;
    fs::create_directories(kProgramDir + "/TagLogs/2025");
    fs::create_directories(kProgramDir + "/ports");
    ASSERT_EQ(::chown(kProgramDir.c_str(), 0, dialout), 0);
    ASSERT_EQ(::chmod(kProgramDir.c_str(), 02775), 0);
    const std::string today =
        CsvLogPath(kProgramDir + "/TagLogs", "Tag", CsvLogKind::Write, QDate::currentDate());
    const std::string todayName = fs::path(today).filename().string();
    WriteOwned(today, "the creator's row\r\n", kCreator, 0644);
    WriteOwned(kProgramDir + "/TagLogs/2025/Tag_Read_20250101.csv", "old\r\n", kCreator, 0644);
    for (const char* folder : {"TagLogs", "TagLogs/2025", "ports"}) {
        ASSERT_EQ(::chown((kProgramDir + "/" + folder).c_str(), kCreator, kCreator), 0);
        ASSERT_EQ(::chmod((kProgramDir + "/" + folder).c_str(), 0755), 0);
    }
    ASSERT_EQ(::symlink("/dev/null", (kProgramDir + "/ports/COM1").c_str()), 0);
    ASSERT_EQ(::lchown((kProgramDir + "/ports/COM1").c_str(), kCreator, kCreator), 0);
    // A second name of a file of root's, as a member could have made one
    // where the kernel does not forbid it.
    const std::string rootOnly = "/opt/quendrix-root-only";
    probes.paths.push_back(rootOnly);
    WriteOwned(rootOnly, "root's own\n", 0, 0600);
    const bool hardLinked =
        ::link(rootOnly.c_str(), (kProgramDir + "/TagLogs/Tag_Read_20250102.csv").c_str()) == 0;

    const ProcessResult install = System({"dpkg", "-i", deb});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    std::string why;
    const auto member = TestAccount::Make(why, kGroup);
    if (!member)
        GTEST_SKIP() << why;
    ExpectNoFaults("member", RunAs(*member, [&](const auto& report) {
                       ShareNewFilesWithGroup();
                       const CsvLogResult row = AppendCsvRow(
                           kProgramDir + "/TagLogs", "Tag", CsvLogKind::Write,
                           QDateTime::currentDateTime(), RowWithPump("member"), CodePage(1252));
                       if (!row.Written())
                           report("today's row: " + row.reason);
                       const int old = ::open(
                           (kDataDir + "/TagLogs/2025/Tag_Read_20250101.csv").c_str(), O_WRONLY);
                       if (old < 0)
                           report(std::string("the file in TagLogs/2025: ") + std::strerror(errno));
                       else
                           ::close(old);
                   }));
    const std::string moved = kDataDir + "/TagLogs/" + todayName;
    EXPECT_EQ(LineCount(moved), 2) << "the creator's row and the member's";
    for (const std::string& path :
         {moved, kDataDir + "/TagLogs/2025/Tag_Read_20250101.csv", kDataDir + "/TagLogs/2025"}) {
        const Entry e = Stat(path);
        EXPECT_EQ(e.gid, dialout) << path;
        EXPECT_EQ(e.mode & S_IRWXG, fs::is_directory(path) ? S_IRWXG : (S_IRGRP | S_IWGRP))
            << path << " mode " << std::oct << e.mode;
    }
    EXPECT_EQ(Stat(moved).uid, kCreator) << "the file keeps its owner";
    struct stat link {};
    ASSERT_EQ(::lstat((kDataDir + "/ports/COM1").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(link.st_uid, kCreator);
    EXPECT_EQ(link.st_gid, kCreator);
    EXPECT_EQ(Stat(rootOnly).mode, 0600u);
    EXPECT_EQ(Stat(rootOnly).gid, 0u);
    if (!hardLinked)
        std::cout << "no second name of a file of root's could be made: not checked\n";

    // A member deletes the log folder; the package's link then leads nowhere.
    ExpectNoFaults("member deleting TagLogs", RunAs(*member, [&](const auto& report) {
                       ShareNewFilesWithGroup();
                       std::error_code ec;
                       fs::remove_all(kDataDir + "/TagLogs", ec);
                       if (ec)
                           report("deleting the log folder: " + ec.message());
                       const CsvLogResult row = AppendCsvRow(
                           kProgramDir + "/TagLogs", "Tag", CsvLogKind::Write,
                           QDateTime::currentDateTime(), RowWithPump("again"), CodePage(1252));
                       if (!row.Written())
                           report("the row after the folder went: " + row.reason);
                   }));
    EXPECT_TRUE(fs::is_symlink(kProgramDir + "/TagLogs"));
    const Entry remade = Stat(kDataDir + "/TagLogs");
    EXPECT_TRUE(remade.exists && remade.gid == dialout && (remade.mode & 02070) == 02070)
        << "mode " << std::oct << remade.mode;
    EXPECT_EQ(LineCount(moved), 2) << "a new file with its header and the row";
}

// A member of the group puts links in the shared data folder in place of the
// settings file, a list and today's CSV file, leading to a file only root or
// another member may write. Root's tool and the other member's program write
// nothing through them and say why; the member's own link leads where it
// points, for that member alone.
TEST(DebianPackage, NoMemberCanRedirectRootsOrAnotherMembersSavesThroughALink) {
    if (const std::string why = WhyNotInstallable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string deb = DebFile();
    ASSERT_FALSE(deb.empty()) << "no package in " << QUENDRIX_DEB_DIR;
    MachineCleanup cleanup;
    ProbeFiles probes;
    const ProcessResult install = System({"dpkg", "-i", deb});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;

    std::string why;
    const auto planter = TestAccount::Make(why, kGroup);
    const auto other = planter ? TestAccount::Make(why, kGroup) : nullptr;
    if (!planter || !other)
        GTEST_SKIP() << why;

    const std::string rootOnly = "/var/opt/quendrix-root-only";
    const std::string othersOwn = "/var/opt/quendrix-other-only";
    const std::string plantersOwn = "/var/opt/quendrix-planter";
    probes.paths = {rootOnly, othersOwn, plantersOwn};
    WriteOwned(rootOnly, "root's own\n", 0, 0600);
    WriteOwned(othersOwn, "the other member's own\n", other->uid, 0600);
    fs::create_directory(plantersOwn);
    ASSERT_EQ(::chown(plantersOwn.c_str(), planter->uid, planter->gid), 0);
    const std::string csv =
        CsvLogPath(kDataDir + "/TagLogs", "Tag", CsvLogKind::Write, QDate::currentDate());

    ExpectNoFaults("planter", RunAs(*planter, [&](const auto& report) {
                       ShareNewFilesWithGroup();
                       for (const auto& [target, link] :
                            {std::pair{rootOnly, kDataDir + "/Quendrix.ini"},
                             {othersOwn, kDataDir + "/tagmethods.txt"},
                             {othersOwn, csv},
                             {plantersOwn + "/tagstatus.txt", kDataDir + "/tagstatus.txt"}})
                           if (::symlink(target.c_str(), link.c_str()) != 0)
                               report("linking " + link + ": " + std::strerror(errno));
                       // Their own link leads them where it points.
                       const ListWriteResult saved =
                           WriteListFile(ListFilePath(kProgramDir, ListKind::Statuses),
                                         {ListEntry{"0", "Planted", false}});
                       if (!saved.ok)
                           report("saving through their own link: " + saved.error);
                   }));
    EXPECT_EQ(ReadText(plantersOwn + "/tagstatus.txt"), "0,Planted,N\r\n");
    const auto refused = [](const std::string& link, const TestAccount& owner) {
        return "\"" + link + "\" is a symbolic link that user " + owner.Name() +
               " made where other users can change it, so it is not followed";
    };

    const ProcessResult tool = test::RunProcess(
        kProgramDir + "/quendrix-tool", {"settings", "--file", kProgramDir + "/Quendrix.ini", "set",
                                         "Logs", "Basename", "--string", "X"});
    EXPECT_EQ(tool.exitCode, 2);
    EXPECT_NE(tool.err.find(refused(kDataDir + "/Quendrix.ini", *planter)), std::string::npos)
        << tool.err;

    ExpectNoFaults(
        "the other member", RunAs(*other, [&](const auto& report) {
            ShareNewFilesWithGroup();
            const auto expectRefused = [&](const std::string& what, const std::string& reason,
                                           const std::string& link) {
                if (reason.find(refused(link, *planter)) == std::string::npos)
                    report(what + ": " + (reason.empty() ? "done" : reason));
            };
            try {
                PreferenceValues preferences(kProgramDir, kProgramDir + "/Quendrix.ini",
                                             CodePage(1252));
                preferences.LoadPreferences();
                report("the settings were read");
            } catch (const std::exception& e) {
                expectRefused("the settings", e.what(), kDataDir + "/Quendrix.ini");
            }
            expectRefused("saving the method list",
                          WriteListFile(ListFilePath(kProgramDir, ListKind::Methods),
                                        {ListEntry{"0", "M", false}})
                              .error,
                          kDataDir + "/tagmethods.txt");
            expectRefused("reading the status list",
                          ReadListFile(ListFilePath(kProgramDir, ListKind::Statuses)).error,
                          kDataDir + "/tagstatus.txt");
            expectRefused("today's row",
                          AppendCsvRow(kProgramDir + "/TagLogs", "Tag", CsvLogKind::Write,
                                       QDateTime::currentDateTime(), RowWithPump("other"),
                                       CodePage(1252))
                              .reason,
                          csv);
        }));

    EXPECT_EQ(ReadText(rootOnly), "root's own\n");
    EXPECT_EQ(ReadText(othersOwn), "the other member's own\n");
    for (const std::string& link : {kDataDir + "/Quendrix.ini", kDataDir + "/tagmethods.txt", csv})
        EXPECT_TRUE(fs::is_symlink(link)) << link;
}

} // namespace
} // namespace qx
