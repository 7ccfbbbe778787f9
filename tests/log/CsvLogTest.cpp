/*
 * Tests the day's CSV log: how its path is built, a header written only when the file is created,
 * parent and linked folders made, code-page text, and each way a row can fail to be written.
 * Fixture tests write into their own QTemporaryDir. Cases that need another user, a file size
 * limit or a private mount run inside InChild, so the test process keeps its privileges and
 * limits. Root-only cases skip otherwise. A last case has an outside CSV reader parse the file
 * back and compares every byte of every field.
 */
#include "quendrix/log/CsvLog.h"

#include "CsvTestSupport.h"
#include "quendrix/log/DateTimeText.h"

#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {
namespace {

using test::CrLfLines;
using test::FolderEntries;
using test::InChild;
using test::ReadFile;
using test::SampleFields;
using test::WriteFile;

// This is a std::string copy, so it can sit in the vectors compared against CrLfLines.
const std::string kHeader(kCsvHeader);

class CsvLogTest : public ::testing::Test {
protected:
    // Each fixture test writes under Folder(), so a temporary folder that could not be made stops
    // the test here.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string Folder() const { return dir_.path().toStdString(); }
    // Builds the expected Read path independently of CsvLogPath; for example, 2026-12-06 gives
    // Folder()/Tag_Read_20261206.csv.
    std::string ReadPath(const QDate& date) const {
        return Folder() + "/Tag_Read_" + date.toString("yyyyMMdd").toStdString() + ".csv";
    }

    QTemporaryDir dir_;
};

const QDateTime kNoon(QDate(2026, 12, 6), QTime(12, 22, 56));

// The parts are simply joined: a trailing slash is kept, so it doubles, and an empty base leaves
// the name starting with an underscore.
TEST(CsvLogPath, NamesTheDaysFile) {
    EXPECT_EQ(CsvLogPath("/srv/logs", "Tag", CsvLogKind::Read, {2026, 12, 6}),
              "/srv/logs/Tag_Read_20261206.csv");
    EXPECT_EQ(CsvLogPath("/srv/logs", "Lab 2", CsvLogKind::Write, {2027, 1, 5}),
              "/srv/logs/Lab 2_Write_20270105.csv");
    EXPECT_EQ(CsvLogPath("/srv/logs/", "Tag", CsvLogKind::Write, {2026, 12, 6}),
              "/srv/logs//Tag_Write_20261206.csv");
    EXPECT_EQ(CsvLogPath("logs", "", CsvLogKind::Read, {2026, 12, 6}), "logs/_Read_20261206.csv");
}

// Hand-checked bytes of a day's read log after two reads: header, CR LF line
// ends, sample reference and comments quoted, everything else as it is. If the
// file format changes on purpose, edit data/Tag_Read_20261206.csv by hand.
TEST_F(CsvLogTest, GoldenFile) {
    // Dates and times are formatted the same way the golden file was made, 1252 with en_GB, so the
    // bytes can match.
    const DateTimeText text{CodePage(1252), QLocale("en_GB")};
    const QDateTime first(QDate(2026, 12, 6), QTime(12, 22, 56));
    const QDateTime second(QDate(2026, 12, 6), QTime(12, 23, 10));

    CsvFields read = SampleFields(text.DateTime(first), "Read TAG");
    read[CsvPackingDate] = text.Date({2000, 1, 1});
    read[CsvSampleComments] = "";
    read[CsvSampleStartTime] = text.DateTime({2026, 12, 6}, {9, 30, 0});
    read[CsvSampleEndTime] = text.DateTime({2026, 12, 6}, {0, 0, 0});

    // The tube row includes a lone space, " .   ", empty fields and an 8-bit byte, and each must
    // reach the file exactly as given.
    const CsvFields tube = {text.DateTime(second),
                            "Read Tube Info",
                            " ",
                            "B",
                            "7",
                            "PE",
                            "Chromosorb 106",
                            text.Date({2026, 3, 5}),
                            "0",
                            "Method 9",
                            " .   ",
                            "Clear",
                            "",
                            "Roof site, north \xe9",
                            "",
                            "Diffusive",
                            text.DateTime({2026, 12, 6}, {0, 0, 0, 400}),
                            "100",
                            text.DateTime({2026, 12, 6}, {17, 45, 30}),
                            "100"};

    ASSERT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, first, read, CodePage(1252)).Written());
    ASSERT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, second, tube, CodePage(1252)).Written());

    // The whole files are compared byte for byte, so line ends, quoting and the header are checked
    // as well as the rows.
    EXPECT_EQ(ReadFile(ReadPath(first.date())),
              ReadFile(QX_LOG_TEST_DATA "/Tag_Read_20261206.csv"));
}

TEST_F(CsvLogTest, OneFilePerDayAndKindWithItsHeaderWrittenOnCreation) {
    const CsvFields row1 = SampleFields("t1", "Read TAG");
    const CsvFields row2 = SampleFields("t2", "Read Tube Info");
    const CsvFields row3 = SampleFields("t3", "Write Tube Info");
    const CsvFields row4 = SampleFields("t4", "Read TAG");

    const CsvLogResult first =
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, row1, CodePage(1252));
    EXPECT_TRUE(first.Written());
    EXPECT_EQ(first.path, ReadPath(kNoon.date()));
    // A written row gives an empty not-written text.
    EXPECT_EQ(CsvNotWrittenText(first, CodePage(1252)), "");
    EXPECT_EQ(CrLfLines(ReadFile(first.path)),
              (std::vector<std::string>{kHeader, CsvRowText(row1)}));

    // Five seconds later on the same day, the row lands in the same file with no second header.
    EXPECT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon.addSecs(5), row2, CodePage(1252))
            .Written());
    EXPECT_EQ(CrLfLines(ReadFile(first.path)),
              (std::vector<std::string>{kHeader, CsvRowText(row1), CsvRowText(row2)}));

    const CsvLogResult write =
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Write, kNoon, row3, CodePage(1252));
    EXPECT_EQ(write.path, Folder() + "/Tag_Write_20261206.csv");
    EXPECT_EQ(CrLfLines(ReadFile(write.path)),
              (std::vector<std::string>{kHeader, CsvRowText(row3)}));

    // Just after midnight the next day's file starts, with its own header.
    const QDateTime nextDay(QDate(2026, 12, 7), QTime(0, 0, 5));
    const CsvLogResult after =
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, nextDay, row4, CodePage(1252));
    EXPECT_EQ(after.path, ReadPath(nextDay.date()));
    EXPECT_EQ(CrLfLines(ReadFile(after.path)),
              (std::vector<std::string>{kHeader, CsvRowText(row4)}));
    // The next day's row leaves the first file untouched, with its header and two rows.
    EXPECT_EQ(CrLfLines(ReadFile(first.path)).size(), 3u);

    // The folder holds just these three names, one per day and kind.
    EXPECT_EQ(
        FolderEntries(Folder()),
        (QStringList{"Tag_Read_20261206.csv", "Tag_Read_20261207.csv", "Tag_Write_20261206.csv"}));
}

TEST_F(CsvLogTest, AnExistingFileIsOnlyAppendedTo) {
    const CsvFields row = SampleFields("t", "Read TAG");
    const std::string rowLine = CsvRowText(row) + "\r\n";

    // An existing file with its own first line and a bare LF end is appended to as it is: no
    // header is added and its line ends are not changed.
    const std::string edited = "my own first line\r\nsomething, else\n";
    WriteFile(ReadPath(kNoon.date()), edited);
    ASSERT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, row, CodePage(1252)).Written());
    EXPECT_EQ(ReadFile(ReadPath(kNoon.date())), edited + rowLine);

    // Emptied by hand: the file exists, so it gets no header.
    const QDateTime other = kNoon.addDays(1);
    // Even an empty file exists, so it counts as existing and gets no header.
    WriteFile(ReadPath(other.date()), "");
    ASSERT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, other, row, CodePage(1252)).Written());
    EXPECT_EQ(ReadFile(ReadPath(other.date())), rowLine);
}

TEST_F(CsvLogTest, CreatesTheFolderWithItsParents) {
    const CsvFields row = SampleFields("t", "Write Tube Info");
    // Four levels of this path are missing, and all of them must be made.
    const std::string deep = Folder() + "/site/lab 2/logs/2026";
    const CsvLogResult result =
        AppendCsvRow(deep, "Tag", CsvLogKind::Write, kNoon, row, CodePage(1252));
    ASSERT_TRUE(result.Written()) << result.reason;
    EXPECT_EQ(CrLfLines(ReadFile(deep + "/Tag_Write_20261206.csv")),
              (std::vector<std::string>{kHeader, CsvRowText(row)}));

    // A folder that ends in a separator doubles it, which does no harm.
    const CsvLogResult trailing =
        AppendCsvRow(Folder() + "/other/", "Tag", CsvLogKind::Write, kNoon, row, CodePage(1252));
    ASSERT_TRUE(trailing.Written()) << trailing.reason;
    // The reported path keeps the doubled separator exactly as it was built.
    EXPECT_EQ(trailing.path, Folder() + "/other//Tag_Write_20261206.csv");
    EXPECT_EQ(CrLfLines(ReadFile(Folder() + "/other/Tag_Write_20261206.csv")).size(), 2u);

    // Folder and base name are 8-bit text; the file system gets them as UTF-8.
    const CsvLogResult accented =
        AppendCsvRow(Folder() + "/Pr\xfc"
                                "fung",
                     "R\xe9sultat", CsvLogKind::Read, kNoon, row, CodePage(1252));
    ASSERT_TRUE(accented.Written()) << accented.reason;
    EXPECT_EQ(accented.path, Folder() + "/Pr\xfc"
                                        "fung/R\xe9sultat_Read_20261206.csv");
    // The result's path stays in the code page, while the existence check spells the same names in
    // UTF-8, as they lie on disk.
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/Pr\xc3\xbc"
                                                   "fung/R\xc3\xa9sultat_Read_20261206.csv"));
}

// The package's default log folder is a link into the data folder; a user
// who deletes the folder it leads to leaves the link leading nowhere.
TEST_F(CsvLogTest, AFolderLinkThatLeadsNowhereGetsItsFolderMadeWhereItPoints) {
    const CsvFields row = SampleFields("t", "Write Tube Info");
    // data exists but data/TagLogs does not, so the link points nowhere until AppendCsvRow makes
    // the folder.
    std::filesystem::create_directory(Folder() + "/data");
    std::filesystem::create_directory_symlink(Folder() + "/data/TagLogs", Folder() + "/TagLogs");
    const CsvLogResult result =
        AppendCsvRow(Folder() + "/TagLogs", "Tag", CsvLogKind::Write, kNoon, row, CodePage(1252));
    ASSERT_TRUE(result.Written()) << result.reason;
    // The link itself survives, and it is not replaced by a real folder.
    EXPECT_TRUE(std::filesystem::is_symlink(Folder() + "/TagLogs"));
    EXPECT_EQ(CrLfLines(ReadFile(Folder() + "/data/TagLogs/Tag_Write_20261206.csv")),
              (std::vector<std::string>{kHeader, CsvRowText(row)}));
}

// Another member of the group puts links into the shared log folder, or in
// its place, leading to a file or folder only the user appending (or root)
// may write: no row goes there.
TEST_F(CsvLogTest, LinksAnotherUserPutInTheLogFolderAreNotFollowed) {
    // Handing a link to another uid with lchown needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    constexpr uid_t kMember = 4242;
    const std::string data = Folder() + "/data";
    // Group-writable setgid folders make these shared folders, where another group member could
    // put links.
    std::filesystem::create_directories(data + "/TagLogs");
    ::chmod(data.c_str(), 02775);
    ::chmod((data + "/TagLogs").c_str(), 02775);
    const std::string secret = Folder() + "/secret";
    WriteFile(secret, "root's own\n");
    ::chmod(secret.c_str(), 0600);
    const std::string elsewhere = Folder() + "/elsewhere";
    std::filesystem::create_directory(elsewhere);
    // Each link is made and then handed to kMember, so it belongs neither to root nor to the
    // running user.
    const auto plant = [&](const std::string& target, const std::string& link) {
        std::filesystem::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), kMember, kMember), 0);
    };
    // One link stands in place of the day's file and leads to a file only root may write; the
    // other stands in place of a whole log folder.
    plant(secret, data + "/TagLogs/Tag_Write_20261206.csv");
    plant(elsewhere, data + "/OtherLogs");
    // The expected reason quotes the link's path and names its owner by uid.
    const auto refusal = [](const std::string& link) {
        return "\"" + link +
               "\" is a symbolic link that user #4242 made where other users can change it, so it "
               "is not followed (only links of root or of the user running the program are)";
    };

    const CsvFields row = SampleFields("t", "Write Tube Info");
    const CsvLogResult toFile =
        AppendCsvRow(data + "/TagLogs", "Tag", CsvLogKind::Write, kNoon, row, CodePage(1252));
    EXPECT_EQ(toFile.status, CsvLogResult::Status::Failed);
    EXPECT_EQ(toFile.reason, refusal(data + "/TagLogs/Tag_Write_20261206.csv"));
    const CsvLogResult toFolder =
        AppendCsvRow(data + "/OtherLogs", "Tag", CsvLogKind::Write, kNoon, row, CodePage(1252));
    EXPECT_EQ(toFolder.status, CsvLogResult::Status::Failed);
    EXPECT_EQ(toFolder.reason, refusal(data + "/OtherLogs"));

    // The root-only file is unchanged and elsewhere stays empty, so neither link was followed.
    EXPECT_EQ(ReadFile(secret), "root's own\n");
    EXPECT_TRUE(FolderEntries(elsewhere).isEmpty());
}

// The fields of a CSV line: commas part them, quotes hold commas and
// doubled quotes.
std::vector<std::string> SplitCsvLine(const std::string& line) {
    // Starting with one empty field means an empty line gives one field; for example, a,"b,""c"""
    // splits into a and b,"c".
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A doubled quote counts as a literal quote only inside quotes; anywhere else a quote
        // toggles quoting.
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST_F(CsvLogTest, WritesTheRowsOfEachCodePageAsItsBytesIntoTheFolderItNames) {
    // Rows typed by labs of five languages, converted by the code page,
    // give the bytes iconv makes of the same rows (data/code-pages), in a
    // folder whose name the settings file holds in that code page.
    const struct {
        int codePage;
        const char* folder; // UTF-8
    } labs[] = {
        {1250, "Użytkownicy Łucja"}, {1251, "Пользователи"}, {1252, "Zoë"},
        {1253, "Χρήστες"},           {1254, "Kullanıcılar"},
    };
    const QDateTime day(QDate(2026, 3, 9), QTime(8, 0, 0));
    for (const auto& lab : labs) {
        SCOPED_TRACE(lab.codePage);
        const CodePage codePage(lab.codePage);
        // Per code page, cpNNNN.utf8.csv holds the typed rows in UTF-8, and the cpNNNN folder
        // holds the expected log bytes.
        const std::string data =
            std::string(QX_LOG_TEST_DATA) + "/code-pages/cp" + std::to_string(lab.codePage);
        const std::vector<std::string> lines = CrLfLines(ReadFile(data + ".utf8.csv"));
        // Each input file holds the header and two rows.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], kHeader);

        // The folder name is turned into the code page, the form a settings file would hold it in.
        const std::string folder = Folder() + "/" + *codePage.FromUtf8(lab.folder);
        for (size_t n = 1; n < lines.size(); ++n) {
            const std::vector<std::string> typed = SplitCsvLine(lines[n]);
            ASSERT_EQ(typed.size(), CsvColumnCount) << lines[n];
            CsvFields fields;
            for (size_t c = 0; c < CsvColumnCount; ++c)
                fields[c] = codePage.FromUtf8(typed[c], std::string(CsvColumnName(c)));
            const CsvLogResult result =
                AppendCsvRow(folder, "Tag", CsvLogKind::Read, day, fields, codePage);
            ASSERT_TRUE(result.Written()) << result.reason;
        }
        // The file is read back through the UTF-8 spelling of the folder, which is how the file
        // system stores the name.
        const std::string written =
            ReadFile(Folder() + "/" + lab.folder + "/Tag_Read_20260309.csv");
        EXPECT_EQ(written, ReadFile(data + "/Tag_Read_20260309.csv"));
    }
}

TEST(CsvLog, NotWrittenTextNamesThePathInTheCodePage) {
    CsvLogResult result;
    result.status = CsvLogResult::Status::Failed;
    result.path = "/home/\xEB\xE0\xE1/Tag_Read_20261206.csv"; // "лаб" in 1251
    result.reason = "Permission denied";
    // The same path bytes read as two code pages give two texts, so the message converts the path
    // through the code page it is given.
    EXPECT_EQ(CsvNotWrittenText(result, CodePage(1251)),
              ": CSV log not written: /home/лаб/Tag_Read_20261206.csv: Permission denied");
    EXPECT_EQ(CsvNotWrittenText(result, CodePage(1252)),
              ": CSV log not written: /home/ëàá/Tag_Read_20261206.csv: Permission denied");
}

TEST_F(CsvLogTest, AnEmptyFolderWritesNothingAndSaysSo) {
    // An unusual base name lets the checks below show that nothing landed at the root or in the
    // working directory.
    const CsvLogResult result = AppendCsvRow("", "QxNoFolderProbe", CsvLogKind::Read, kNoon,
                                             SampleFields("t", "Read TAG"), CodePage(1252));
    EXPECT_EQ(result.status, CsvLogResult::Status::NoFolder);
    EXPECT_EQ(CsvNotWrittenText(result, CodePage(1252)),
              ": CSV log not written: no log folder is set");
    EXPECT_FALSE(std::filesystem::exists("/QxNoFolderProbe_Read_20261206.csv"));
    EXPECT_FALSE(std::filesystem::exists("QxNoFolderProbe_Read_20261206.csv"));
}

TEST(CsvLog, NotWrittenTextKeepsTheSystemsWordsWhole) {
    // The path is the program's 8-bit text ("Büro" in Windows-1252); the
    // reason is the system's, in its encoding, in a language whose letters
    // Windows-1252 has not.
    CsvLogResult result;
    result.status = CsvLogResult::Status::Failed;
    result.path = "/home/lab/B\xFCro/Tag_Read_20261206.csv";
    result.reason = "Отказано в доступе";
    // The reason goes into the message unconverted, even though 1252 cannot hold its letters.
    EXPECT_EQ(CsvNotWrittenText(result, CodePage(1252)),
              ": CSV log not written: /home/lab/Büro/Tag_Read_20261206.csv: Отказано в доступе");
}

TEST_F(CsvLogTest, AFolderThatCannotBeMadeIsReportedAndTheNextRowTriesAgain) {
    const CsvFields row = SampleFields("t", "Read TAG");
    const std::string blocker = Folder() + "/logs";
    // A plain file where a parent folder must go makes the folder creation fail with "Not a
    // directory".
    WriteFile(blocker, "a file where the folder should be");

    const CsvLogResult result =
        AppendCsvRow(blocker + "/day", "Tag", CsvLogKind::Read, kNoon, row, CodePage(1252));
    EXPECT_EQ(result.status, CsvLogResult::Status::Failed);
    EXPECT_EQ(result.path, blocker + "/day/Tag_Read_20261206.csv");
    EXPECT_EQ(result.reason, "Not a directory");
    EXPECT_EQ(CsvNotWrittenText(result, CodePage(1252)),
              ": CSV log not written: " + blocker + "/day/Tag_Read_20261206.csv: Not a directory");

    // Once the blocker is gone the same call succeeds, so no failure is remembered between rows.
    std::filesystem::remove(blocker);
    EXPECT_TRUE(AppendCsvRow(blocker + "/day", "Tag", CsvLogKind::Read, kNoon, row, CodePage(1252))
                    .Written());
}

TEST_F(CsvLogTest, AFolderWithoutWritePermissionIsReported) {
    // Root may write anywhere, so the attempt runs as an ordinary user.
    const std::string readOnly = Folder() + "/readonly";
    std::filesystem::create_directory(readOnly);
    ::chmod(Folder().c_str(), 0755);
    ::chmod(readOnly.c_str(), 0555);

    // InChild returns the child's string; privileges are dropped only in that child, so the test
    // process keeps its own.
    const std::string reason = InChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("could not drop privileges");
        const CsvLogResult r = AppendCsvRow(readOnly, "Tag", CsvLogKind::Read, kNoon,
                                            SampleFields("t", "Read TAG"), CodePage(1252));
        return r.status == CsvLogResult::Status::Failed ? CsvNotWrittenText(r, CodePage(1252))
                                                        : "written";
    });
    EXPECT_EQ(reason,
              ": CSV log not written: " + readOnly + "/Tag_Read_20261206.csv: Permission denied");
    // The refused append left nothing in the read-only folder.
    EXPECT_TRUE(FolderEntries(readOnly).isEmpty());
}

// The day's file lies on a small file system of the test's own (mounted in a
// child process's own mount namespace), which then fills up: the file ends
// on a block's end, so the row needs a block that is not there.
TEST_F(CsvLogTest, AFullDiskIsReported) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to mount a small file system";
    const std::string small = Folder() + "/small";
    std::filesystem::create_directory(small);
    // The mount is made in a private mount namespace of the child, so it is neither seen outside
    // nor left behind.
    const std::string outcome = InChild([&] {
        // The root is made private first, so the tmpfs mount does not spread to other namespaces.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: ") + std::strerror(errno);
        const std::string path = small + "/Tag_Read_20261206.csv";
        // At 4096 bytes the file ends exactly on a block boundary, so any appended byte needs a
        // fresh block.
        const std::string before(4096, 'x');
        WriteFile(path, before);
        const int filler = ::open((small + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'f');
        // The filler file is written until a write fails, which leaves the file system full.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);
        const CsvLogResult result = AppendCsvRow(small, "Tag", CsvLogKind::Read, kNoon,
                                                 SampleFields("t", "Read TAG"), CodePage(1252));
        // The file must be unchanged: neither a partial row nor a header may stay behind.
        if (ReadFile(path) != before)
            return std::string("the file changed");
        return result.Written() ? std::string("written") : result.reason;
    });
    // A mount that cannot be made is skipped, not failed.
    if (outcome.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << "no small file system could be mounted: " << outcome;
    EXPECT_EQ(outcome, "No space left on device");
}

TEST_F(CsvLogTest, ARowCutShortIsTakenBack) {
    const CsvFields row = SampleFields("t", "Read TAG");
    ASSERT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, row, CodePage(1252)).Written());
    const std::string path = ReadPath(kNoon.date());
    const std::string before = ReadFile(path);

    // The file may grow by only ten more bytes: the row's first write stops
    // there and the next one fails.
    const std::string reason = InChild([&] {
        // Ignoring SIGXFSZ makes an over-limit write fail with "File too large" instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is the current size plus 10, so the row's first write stops after ten bytes,
        // and AppendCsvRow must cut the file back to before.
        const rlim_t limit = before.size() + 10;
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
            return std::string("setrlimit failed");
        return AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, row, CodePage(1252)).reason;
    });
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(ReadFile(path), before);
}

TEST_F(CsvLogTest, AFileLockedByAnotherProgramDropsTheRowAfterWaiting) {
    const CsvFields row = SampleFields("t", "Read TAG");
    ASSERT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, row, CodePage(1252)).Written());
    const std::string path = ReadPath(kNoon.date());
    const std::string before = ReadFile(path);

    QFile holder(QString::fromStdString(path));
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    // An exclusive flock on a separate open file acts as another program; AppendCsvRow waits up to
    // 50 ms and then drops the row.
    ASSERT_EQ(::flock(holder.handle(), LOCK_EX), 0);
    const CsvLogResult locked = AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, row,
                                             CodePage(1252), std::chrono::milliseconds(50));
    EXPECT_EQ(CsvNotWrittenText(locked, CodePage(1252)),
              ": CSV log not written: " + path + ": the file is locked by another program");
    EXPECT_EQ(ReadFile(path), before);

    // Closing the file releases the flock, so the next row goes in.
    holder.close();
    EXPECT_TRUE(
        AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, row, CodePage(1252)).Written());
    EXPECT_EQ(ReadFile(path), before + CsvRowText(row) + "\r\n");
}

// An independent CSV reader (Python's csv module) must get back twenty fields
// holding exactly the texts given, whatever they contain.
TEST_F(CsvLogTest, AnIndependentReaderGetsEveryFieldBack) {
#ifndef QX_PYTHON
    GTEST_SKIP() << "python3 not found at configure time";
#else
    // The values cover commas, quotes, doubled quotes, CR, LF, CR LF, 8-bit bytes, padding and
    // empty fields, each placed in some column.
    const std::vector<std::pair<CsvColumn, std::string>> awkward = {
        {CsvSampleRef, "A,1"},
        {CsvSampleComments, "north, roof, \"shaded\""},
        {CsvSampleRef, "\""},
        {CsvSampleComments, "\"\""},
        {CsvPumpRef, "P,1"},
        {CsvTubeStatus, "Sa\"mpled"},
        {CsvOperation, "\"quoted\",\"twice\""},
        {CsvTdMethod, "Single split Tenax tube desorption.mth"},
        {CsvSampleComments, "line 1\r\nline 2"},
        {CsvTubeType, "cr\ronly"},
        {CsvAdsorbentPacking, "lf\nonly"},
        {CsvTagNumber, " "},
        {CsvPressureRatio, " .   "},
        {CsvTubeLetter, ","},
        {CsvSampleComments, "caf\xe9 \x80 \xfc \x81"},
        {CsvEndFlowRate, "  padded  "},
        {CsvSampleComments, ""},
        {CsvTime, ""},
    };
    std::vector<CsvFields> rows;
    for (const auto& [column, text] : awkward) {
        CsvFields fields = SampleFields("06/12/2026 12:22:56", "Read TAG");
        fields[column] = text;
        rows.push_back(fields);
    }
    // Field i takes awkward[i % 18]; for example, fields 18 and 19 get "A,1" and the lone quote
    // again.
    CsvFields everything;
    for (std::size_t i = 0; i < everything.size(); ++i)
        everything[i] = awkward[i % awkward.size()].second;
    rows.push_back(everything);

    for (const CsvFields& fields : rows)
        ASSERT_TRUE(AppendCsvRow(Folder(), "Tag", CsvLogKind::Read, kNoon, fields, CodePage(1252))
                        .Written());

    // Both paths are wrapped in single quotes for the shell that popen runs.
    const std::string command =
        std::string(QX_PYTHON) + " '" + QX_CSV_READER + "' '" + ReadPath(kNoon.date()) + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    // pclose returning 0 means the reader exited 0; its output is shown if it did not.
    ASSERT_EQ(::pclose(pipe), 0) << output;

    // Each output line: the field count, then each field's bytes in hex.
    auto encode = [](const CsvFields& fields) {
        // The count and hex bytes make the comparison exact for CR, LF and 8-bit bytes; a single
        // field "A,1" would give 1|412c31.
        std::string line = std::to_string(fields.size());
        for (const std::string& field : fields) {
            line += '|';
            for (unsigned char c : field) {
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", c);
                line += hex;
            }
        }
        return line;
    };
    std::string expected;
    CsvFields header;
    std::size_t column = 0, start = 0;
    // The header is split on plain commas, and at() throws if it ever has more columns than a row.
    for (std::size_t comma; (comma = kCsvHeader.find(',', start)) != std::string_view::npos;
         start = comma + 1)
        header.at(column++) = std::string(kCsvHeader.substr(start, comma - start));
    header.at(column) = std::string(kCsvHeader.substr(start));
    // The reader's first line is the header, so the expected text starts with it.
    expected += encode(header) + "\n";
    for (const CsvFields& fields : rows)
        expected += encode(fields) + "\n";
    EXPECT_EQ(output, expected);
#endif
}

} // namespace
} // namespace qx
