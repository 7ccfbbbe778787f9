// Several programs appending to one daily file at the same time: rows must
// never mix and the file must get exactly one header.
#include "CsvTestSupport.h"
#include "quendrix/log/CsvLog.h"

#include <map>

namespace qx {
namespace {

using test::CrLfLines;
using test::FolderEntries;
using test::ReadFile;
using test::SampleFields;

const QDateTime kNow(QDate(2026, 12, 6), QTime(12, 0, 0));

// A long row, so that a row written in pieces would show.
CsvFields RowOf(int writer, int index) {
    CsvFields fields = SampleFields("writer " + std::to_string(writer), "Write Sample Start");
    fields[CsvTubeNumber] = std::to_string(index);
    fields[CsvSampleComments] =
        "row " + std::to_string(index) + ", \"quoted\", " + std::string(300, 'a' + writer);
    return fields;
}

// Starts `writers` processes that wait at a common gate, opens the gate, and
// returns true when every one of them exits 0.
bool RunWritersAtOnce(int writers, const std::function<bool(int)>& body) {
    int gate[2];
    if (::pipe(gate) != 0)
        return false;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            // Returns when the parent closes its end: all children start together.
            const ssize_t ignored = ::read(gate[0], &c, 1);
            static_cast<void>(ignored);
            ::_exit(body(w) ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    bool ok = true;
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
}

TEST(CsvConcurrency, TwoProcessesAppendingAtOnceKeepEveryRowWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    constexpr int kRows = 2000;
    const CodePage western(1252);

    ASSERT_TRUE(RunWritersAtOnce(2, [&](int writer) {
        for (int i = 0; i < kRows; ++i) {
            if (!AppendCsvRow(folder, "Tag", CsvLogKind::Write, kNow, RowOf(writer, i), western)
                     .Written())
                return false;
        }
        return true;
    }));

    std::map<std::string, std::pair<int, int>> expected;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kRows; ++i)
            expected[CsvRowText(RowOf(w, i))] = {w, i};

    const std::vector<std::string> lines = CrLfLines(ReadFile(folder + "/Tag_Write_20261206.csv"));
    ASSERT_EQ(lines.size(), 1u + 2 * kRows);
    EXPECT_EQ(lines[0], kCsvHeader);
    int next[2] = {0, 0};
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const auto found = expected.find(lines[n]);
        ASSERT_NE(found, expected.end()) << "line " << n + 1 << " is not a whole row";
        const auto [writer, index] = found->second;
        // Each writer's rows arrive in its own order, each exactly once.
        ASSERT_EQ(index, next[writer]) << "line " << n + 1;
        ++next[writer];
    }
    EXPECT_EQ(FolderEntries(folder), QStringList{"Tag_Write_20261206.csv"});
}

TEST(CsvConcurrency, WritersRacingForANewDaysFileWriteOneHeader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    constexpr int kRounds = 40;
    constexpr int kWriters = 4;
    const CodePage western(1252);

    for (int round = 0; round < kRounds; ++round) {
        const std::string base = "Race" + std::to_string(round);
        ASSERT_TRUE(RunWritersAtOnce(kWriters, [&](int writer) {
            return AppendCsvRow(folder, base, CsvLogKind::Read, kNow, RowOf(writer, round), western)
                .Written();
        }));
        const std::vector<std::string> lines =
            CrLfLines(ReadFile(folder + "/" + base + "_Read_20261206.csv"));
        ASSERT_EQ(lines.size(), 1u + kWriters) << base;
        EXPECT_EQ(lines[0], kCsvHeader) << base;
        for (std::size_t n = 1; n < lines.size(); ++n)
            EXPECT_NE(lines[n], kCsvHeader) << base << " line " << n + 1;
    }
    EXPECT_EQ(FolderEntries(folder).size(), kRounds);
}

} // namespace
} // namespace qx
