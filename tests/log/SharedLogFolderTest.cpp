// The day's CSV file in a log folder that the shared settings file names, as
// two members of the PC's group and root meet it. One member (the planter)
// puts a link, a FIFO, a second name of a file or another user's file under
// the day's name, in the group's folder or in a folder of their own that they
// named in the settings; the other member's rows and root's go nowhere else,
// fail at once and say why.
#include "CsvTestSupport.h"
#include "TestAccount.h"
#include "quendrix/base/TrustedLinks.h"
#include "quendrix/log/CsvLog.h"
#include "quendrix/log/LogFiles.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;
using detail::kLogFileIsLinkText;
using detail::LogFileHardLinkedText;
using detail::LogFileNotRegularText;
using detail::LogFileOwnerText;
using detail::StreamOutcome;
using test::ReadFile;
using test::RunAs;
using test::TestAccount;
using test::WriteFile;
using Report = std::function<void(std::string)>;

const std::string kGroup = "dialout";
const QDateTime kNoon(QDate(2026, 12, 6), QTime(12, 22, 56));
const std::string kWriteName = "Tag_Write_20261206.csv";
const std::string kReadName = "Tag_Read_20261206.csv";
// Far beyond any load, far below a hang.
constexpr auto kBound = std::chrono::seconds(10);

CsvLogResult Append(const fs::path& folder, CsvLogKind kind = CsvLogKind::Write) {
    return AppendCsvRow(folder.string(), "Tag", kind, kNoon, test::SampleFields("t", "Write TAG"),
                        CodePage(1252));
}

// Reports unless the row to `folder` failed with `expected`.
void ExpectRefused(const fs::path& folder, const std::string& expected, const Report& report) {
    const CsvLogResult result = Append(folder);
    if (result.Written())
        report("a row was written to " + folder.string());
    else if (result.reason != expected)
        report("refused for \"" + result.reason + "\", not for \"" + expected + "\"");
}

// A report that fails the test, for what root does in the test process.
const Report kFail = [](const std::string& fault) { ADD_FAILURE() << "root: " << fault; };

void ExpectNoFaults(const std::string& who, const std::vector<std::string>& faults) {
    for (const std::string& fault : faults)
        ADD_FAILURE() << who << ": " << fault;
}

class SharedLogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to make two members of the group";
        const group* shared = ::getgrnam(kGroup.c_str());
        if (!shared)
            GTEST_SKIP() << "no group " << kGroup;
        std::string why;
        planter_ = TestAccount::Make(why, kGroup);
        other_ = planter_ ? TestAccount::Make(why, kGroup) : nullptr;
        if (!planter_ || !other_)
            GTEST_SKIP() << why;
        // Beside the test program: unlike the system's temporary folder, its
        // parents are usually not writable by others.
        base_ = fs::canonical("/proc/self/exe").parent_path() /
                ("shared-log-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_);
        ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
        // Like the package's log folder: root's, setgid, the group may write.
        Folder(Shared(), 0, shared->gr_gid, 02775);
        // A folder of the planter's own, which they named in the settings.
        Folder(Own(), planter_->uid, planter_->gid, 0755);
    }
    void TearDown() override {
        std::error_code ec;
        if (!base_.empty())
            fs::remove_all(base_, ec);
    }

    static void Folder(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
        fs::create_directory(path);
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    static void Owned(const fs::path& path, const std::string& text, uid_t uid, gid_t gid,
                      mode_t mode) {
        WriteFile(path.string(), text);
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    fs::path Shared() const { return base_ / "TagLogs"; }
    fs::path Own() const { return base_ / "planter"; }
    std::string Planter() const { return "user " + planter_->Name(); }
    std::string Other() const { return "user " + other_->Name(); }

    std::unique_ptr<TestAccount> planter_;
    std::unique_ptr<TestAccount> other_;
    fs::path base_;
};

// The planter names a folder of their own as the log folder and puts links
// there under the day's name and as a folder, to a file of the other
// member's and to root's. Their links are not followed for the other member
// or for root, and the day's file is never written through a link, not even
// the user's own.
TEST_F(SharedLogFolder, NoMemberLeadsAnotherMembersOrRootsRowsThroughLinksInAFolderTheyChose) {
    const fs::path othersOwn = base_ / "other-only";
    const fs::path rootOnly = base_ / "root-only";
    const fs::path rootFolder = base_ / "root-folder";
    Owned(othersOwn, "the other member's own\n", other_->uid, other_->gid, 0600);
    Owned(rootOnly, "root's own\n", 0, 0, 0600);
    Folder(rootFolder, 0, 0, 0700);
    ExpectNoFaults("planter", RunAs(*planter_, [&](const Report& report) {
                       fs::create_directory(Own() / "root");
                       for (const auto& [target, link] : {std::pair{othersOwn, Own() / kWriteName},
                                                          {rootOnly, Own() / "root" / kWriteName},
                                                          {rootFolder, Own() / "ToRoot"}})
                           if (::symlink(target.c_str(), link.c_str()) != 0)
                               report("linking " + link.string() + ": " + std::strerror(errno));
                       ExpectRefused(Own(), kLogFileIsLinkText, report);
                   }));
    const auto refused = [&](const fs::path& link) {
        return ChosenPathLinkText(link.string(), Planter(), "root");
    };
    ExpectNoFaults("the other member", RunAs(*other_, [&](const Report& report) {
                       ExpectRefused(Own(), refused(Own() / kWriteName), report);
                   }));
    ExpectRefused(Own() / "root", refused(Own() / "root" / kWriteName), kFail);
    ExpectRefused(Own() / "ToRoot", refused(Own() / "ToRoot"), kFail);

    EXPECT_EQ(ReadFile(othersOwn.string()), "the other member's own\n");
    EXPECT_EQ(ReadFile(rootOnly.string()), "root's own\n");
    EXPECT_TRUE(fs::is_empty(rootFolder));
}

// Appends as the calling process, with a watchdog that interrupts an open
// that waits: the reason, and how long it took on the standard output.
std::string TimedAppend(const fs::path& folder) {
    struct sigaction wake {};
    wake.sa_handler = [](int) {};
    ::sigaction(SIGALRM, &wake, nullptr); // no SA_RESTART: a waiting open fails
    ::alarm(static_cast<unsigned>(kBound.count()));
    const auto start = std::chrono::steady_clock::now();
    const CsvLogResult result = Append(folder);
    const auto took = std::chrono::steady_clock::now() - start;
    ::alarm(0);
    std::cout << "the row to " << folder.string() << " returned after "
              << std::chrono::duration<double, std::milli>(took).count() << " ms" << std::endl;
    if (took >= kBound)
        return "waited until interrupted: " + result.reason;
    return result.Written() ? "written" : result.reason;
}

// The planter makes a FIFO (or a folder) under the day's name in the group's
// folder: the other member's row and root's fail at once, instead of waiting
// for a reader that never comes.
TEST_F(SharedLogFolder, AFifoUnderTheDaysNameFailsEveryonesRowAtOnce) {
    for (const auto& [make, kind] :
         {std::pair<int (*)(const char*, mode_t), std::string>{::mkfifo, "FIFO"},
          {::mkdir, "folder"}}) {
        SCOPED_TRACE(kind);
        const fs::path day = Shared() / kWriteName;
        ExpectNoFaults("planter", RunAs(*planter_, [&](const Report& report) {
                           ::umask(0); // anyone may open it
                           if (make(day.c_str(), 0777) != 0)
                               report("making " + day.string() + ": " + std::strerror(errno));
                       }));
        const std::string expected = LogFileNotRegularText(kind);
        ExpectNoFaults("the other member", RunAs(*other_, [&](const Report& report) {
                           if (const std::string got = TimedAppend(Shared()); got != expected)
                               report(got);
                       }));
        EXPECT_EQ(test::InChild([&] { return TimedAppend(Shared()); }), expected);
        fs::remove(day);
    }
}

// A second name of a file is not the log's own: the planter gives a file of
// the other member's, which the group may write, the day's name; neither the
// other member nor root writes through it, though it still reads. A file of
// the other member's that root moved into the planter's folder is not
// written by root or by the planter either. A day's file that a member made
// in the group's folder takes everyone's rows, whatever its group.
TEST_F(SharedLogFolder, NoRowGoesThroughASecondNameOrIntoAFileMovedFromElsewhere) {
    const gid_t groupId = ::getgrnam(kGroup.c_str())->gr_gid;
    ExpectNoFaults("planter", RunAs(*planter_, [&](const Report& report) {
                       ::umask(002);
                       if (const CsvLogResult r = Append(Shared(), CsvLogKind::Read); !r.Written())
                           report("the day's read log: " + r.reason);
                   }));
    ExpectNoFaults("the other member", RunAs(*other_, [&](const Report& report) {
                       if (const CsvLogResult r = Append(Shared(), CsvLogKind::Read); !r.Written())
                           report("the planter's day's file: " + r.reason);
                   }));
    ASSERT_TRUE(Append(Shared(), CsvLogKind::Read).Written());
    EXPECT_EQ(test::CrLfLines(ReadFile((Shared() / kReadName).string())).size(), 4u);

    const fs::path notes = Shared() / "notes.txt";
    Owned(notes, "the other member's notes\n", other_->uid, groupId, 0660);
    ExpectNoFaults("planter", RunAs(*planter_, [&](const Report& report) {
                       if (::link(notes.c_str(), (Shared() / kWriteName).c_str()) != 0)
                           report(std::string("a second name: ") + std::strerror(errno));
                   }));
    const std::string twoNames = LogFileHardLinkedText(2);
    ExpectNoFaults("the other member", RunAs(*other_, [&](const Report& report) {
                       ExpectRefused(Shared(), twoNames, report);
                   }));
    ExpectRefused(Shared(), twoNames, kFail);
    EXPECT_EQ(ReadFile(notes.string()), "the other member's notes\n");
    std::string read;
    EXPECT_EQ(detail::StreamRegularFile((Shared() / kWriteName).string(),
                                        [&](std::string_view chunk) {
                                            read += chunk;
                                            return true;
                                        }),
              StreamOutcome::Done);
    EXPECT_EQ(read, "the other member's notes\n");

    // A member's file made where the folder did not give it its group (a
    // network share without set-group-ID folders) is still one of the group's.
    fs::remove(Shared() / kWriteName);
    Owned(Shared() / kWriteName, "", other_->uid, other_->gid, 0666);
    EXPECT_TRUE(Append(Shared()).Written());
    ExpectNoFaults("planter", RunAs(*planter_, [&](const Report& report) {
                       if (const CsvLogResult r = Append(Shared()); !r.Written())
                           report("the other member's file of their own group: " + r.reason);
                   }));

    const fs::path moved = Own() / kWriteName;
    Owned(moved, "moved\n", other_->uid, other_->gid, 0666);
    const std::string notTheirs = LogFileOwnerText(Other());
    ExpectRefused(Own(), notTheirs, kFail);
    ExpectNoFaults("planter", RunAs(*planter_, [&](const Report& report) {
                       ExpectRefused(Own(), notTheirs, report);
                   }));
    EXPECT_EQ(ReadFile(moved.string()), "moved\n");
}

} // namespace
} // namespace qx
