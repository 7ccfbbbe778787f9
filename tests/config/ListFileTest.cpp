/*
 * Tests reading and writing list files whose lines hold a number, an optional name and a flag that
 * is written as Y or N. Fixtures go through ReadListFile and are compared as ListEntry values.
 * ReadListChunks takes a scripted reader callback to produce a read error partway through. Entries
 * round-trip through WriteListFile and FormatListText. The failure cases check that a missing file
 * reads as an empty list, that a failed save leaves the old file and no other file behind, and
 * that a save through a symbolic link rewrites the link's target.
 */
#include "quendrix/config/ListFile.h"

#include "TestSupport.h"
#include "quendrix/base/CodePage.h"
#include "quendrix/config/ListKinds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qx {
namespace {

using test::TempFolder;
using ::testing::ElementsAre;

// Builds an entry that has a name; an entry with no name is spelled out at the call site as a
// ListEntry holding std::nullopt.
ListEntry Named(std::string number, std::string name, bool locked) {
    return ListEntry{std::move(number), std::move(name), locked};
}

// The expected entries set the parsing rules: blanks inside the comma fields are kept, a line with
// one comma has no name, and everything after the second comma is taken as the flag, so a name
// containing a comma is cut at that comma.
TEST(ListFile, ReadsEveryLineShape) {
    const ListReadResult result = ReadListFile(test::FixturePath("shapes.txt"));
    EXPECT_FALSE(result.failed);
    EXPECT_THAT(result.entries,
                ElementsAre(Named("0", "Silica Gel", false),
                            Named("1", " Porapak N ", false), // blanks inside the commas stay
                            Named("2", "small y", false), Named("3", "capital Y with blanks", true),
                            Named("4", "trimmed line", true),
                            ListEntry{"5", std::nullopt, false}, // one comma: no name
                            Named("6", "a", false),              // the rest is the flag
                            Named("7", "Caf\xE9 \x80", false),   // Windows-1252 bytes as they are
                            Named("8", "", true),                // ended by CR alone
                            Named("9", "last line without end", true)));
    // ListNames drops the entry that has no name, so ten entries give nine names; the empty name
    // of entry 8 still counts.
    EXPECT_THAT(ListNames(result.entries),
                ElementsAre("Silica Gel", " Porapak N ", "small y", "capital Y with blanks",
                            "trimmed line", "a", "Caf\xE9 \x80", "", "last line without end"));
}

TEST(ListFile, ReadsTheAdsorbentExample) {
    const ListReadResult result = ReadListFile(test::FixturePath("adsorbents.txt"));
    EXPECT_THAT(result.entries,
                ElementsAre(Named("0", "Tenax TA", true), Named("1", "Tenax GR", false)));
}

TEST(ListFile, ReadsAndWritesTheListsOfEachCodePage) {
    // Lists as labs of other languages hold them, written by another
    // converter: the names read in the lab's code page, and the editor's
    // entries typed there save as the same bytes.
    for (const test::CodePageFixture& f : test::kCodePageFixtures) {
        SCOPED_TRACE(f.codePage);
        const CodePage codePage(f.codePage);
        const std::string fixture = test::CodePageFixtureName("adsorbents", f.codePage, ".txt");
        // Names come back as the file's raw bytes and are converted to UTF-8 only for the
        // comparison, so reading never depends on the code page.
        const ListReadResult result = ReadListFile(test::FixturePath(fixture));
        ASSERT_FALSE(result.failed);
        std::vector<std::string> names;
        for (const std::string& name : ListNames(result.entries))
            names.push_back(codePage.ToUtf8(name));
        EXPECT_THAT(names, ElementsAre(f.adsorbents[0], f.adsorbents[1], f.adsorbents[2]));

        // Only the first typed entry is locked, matching the fixture, so formatting these entries
        // must reproduce the fixture byte for byte.
        std::vector<ListEntry> typed;
        for (size_t i = 0; i < f.adsorbents.size(); ++i)
            typed.push_back(Named(std::to_string(i), *codePage.FromUtf8(f.adsorbents[i]), i == 0));
        const auto expected = test::Fixture(fixture);
        EXPECT_EQ(FormatListText(typed), std::string(expected.begin(), expected.end()));
    }
}

// Both a missing file and a file in a missing folder give an empty list and no failure, so a first
// start reads cleanly.
TEST(ListFile, AMissingFileIsAnEmptyListWithoutFailure) {
    TempFolder dir;
    for (const std::string& path :
         {dir.File("tagstatus.txt"), dir.File("nofolder/tagstatus.txt")}) {
        const ListReadResult result = ReadListFile(path);
        EXPECT_FALSE(result.failed) << path;
        EXPECT_TRUE(result.entries.empty()) << path;
    }
}

TEST(ListFile, AReadErrorKeepsTheEntriesReadBeforeIt) {
    // The record for entry 1 is split across the two chunks, so the reader must carry a partial
    // line from one read to the next; the unfinished record for entry 2 is dropped when the third
    // read fails.
    std::vector<std::string> chunks = {"0,First,Y\r\n1,Sec", "ond,N\r\n2,Cut sh"};
    size_t next = 0;
    // The callback gets the buffer, its capacity (not checked here, on the assumption that each
    // short chunk fits) and an error string; it returns the number of bytes read, or -1 after
    // setting the error.
    const ListReadResult result =
        ReadListChunks([&](char* buffer, std::size_t, std::string& error) -> std::ptrdiff_t {
            if (next == chunks.size()) {
                error = "Input/output error";
                return -1;
            }
            const std::string& chunk = chunks[next++];
            std::copy(chunk.begin(), chunk.end(), buffer);
            return static_cast<std::ptrdiff_t>(chunk.size());
        });
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, "Input/output error");
    EXPECT_THAT(result.entries,
                ElementsAre(Named("0", "First", true), Named("1", "Second", false)));

    TempFolder dir;
    // Opening a directory as a list is a real read error, unlike a missing file, so it fails with
    // a non-empty message.
    const ListReadResult folder = ReadListFile(dir.Path());
    EXPECT_TRUE(folder.failed);
    EXPECT_FALSE(folder.error.empty());
}

TEST(ListFile, WritesEveryRowWithCrLf) {
    TempFolder dir;
    const std::string path = dir.File("tagadsorbents.txt");
    const std::vector<ListEntry> rows = {Named("0", "Tenax TA", true),
                                         ListEntry{"1", std::nullopt, false},
                                         Named("2", " Caf\xE9 ", false), Named("3", "a,b", false)};
    ASSERT_TRUE(WriteListFile(path, rows).ok);
    // Every row ends in CR LF; a missing name is written as an empty field, and locked rows get Y
    // while the others get N. Names are written verbatim, commas included, which is why row 3
    // reads back cut.
    const std::string expected = "0,Tenax TA,Y\r\n1,,N\r\n2, Caf\xE9 ,N\r\n3,a,b,N\r\n";
    const auto bytes = test::ReadBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    // The row without a name comes back with an empty one; a name with a
    // comma comes back cut there.
    EXPECT_THAT(ReadListFile(path).entries,
                ElementsAre(rows[0], Named("1", "", false), rows[2], Named("3", "a", false)));
}

// Twenty rows cannot fit under the 64-byte file size limit, so the write fails partway; the old
// bytes must remain and the folder must hold only the original file afterwards.
TEST(ListFile, AFailedSaveLeavesTheOldFileWhole) {
    TempFolder dir;
    const std::string path = dir.File("tagadsorbents.txt");
    test::WriteBytes(path, test::Fixture("adsorbents.txt"));
    std::vector<ListEntry> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(Named(std::to_string(i), "Sorbent", false));
    {
        // The limit is scoped to this block so that it is lifted before the old file is read back.
        test::FileSizeLimit limit(64);
        const ListWriteResult result = WriteListFile(path, rows);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "File too large");
    }
    EXPECT_EQ(test::ReadBytes(path), test::Fixture("adsorbents.txt"));
    EXPECT_THAT(test::FolderEntries(dir.Path()), ElementsAre("tagadsorbents.txt"));

    // Nor does a folder that cannot take the new file touch the old one.
    const ListWriteResult missing = WriteListFile(dir.File("nofolder/tagstatus.txt"), rows);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "No such file or directory");
}

TEST(ListFile, ReplacesTheFileBehindASymbolicLink) {
    TempFolder dir;
    const std::string target = dir.File("shared-methods.txt");
    const std::string link = dir.File("tagmethods.txt");
    test::WriteText(target, "0,Old,N\r\n");
    std::filesystem::create_symlink(target, link);
    // The link must still be a link afterwards, with the new rows in its target rather than in a
    // regular file put in its place.
    ASSERT_TRUE(WriteListFile(link, {Named("0", "New", false)}).ok);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_THAT(ReadListFile(target).entries, ElementsAre(Named("0", "New", false)));
}

TEST(ListKinds, BuildsPathsInTheProgramFolder) {
    // The folder and the file name are joined with exactly one slash, whether or not the folder
    // ends in one.
    EXPECT_EQ(ListFilePath("/opt/quendrix", ListKind::Statuses), "/opt/quendrix/tagstatus.txt");
    EXPECT_EQ(ListFilePath("/opt/quendrix/", ListKind::Methods), "/opt/quendrix/tagmethods.txt");
    EXPECT_EQ(DescribeList(ListKind::Adsorbents).writeFailure,
              "Unable to write adsorbents list file");
}

} // namespace
} // namespace qx
