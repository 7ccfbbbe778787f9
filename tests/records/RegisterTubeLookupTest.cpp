// The letters and numbers the logs show on each tag's latest row: which tags
// hold one (as the operations ask before writing it), and which are on more
// than one tag.
#include "quendrix/records/RegisterTubeLookup.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qx {
namespace {

// Five tags: 20070530-0001 held B 1234 and was given B 99 later; 0003 holds
// "b 01234", 0004 B 99, 0005 C 5 and 0042 B 1234, seen last on 2 November.
RecordScanOptions Options(const std::string& folder) {
    RecordScanOptions options;
    options.folder = folder;
    options.baseName = "Lab";
    options.now = {2026, 12, 1, 12, 0, 0};
    return options;
}

const std::string kFolder = std::string(QX_RECORDS_TEST_DATA) + "/duplicates";

std::vector<std::string> Ids(const std::vector<TubeHolder>& holders) {
    std::vector<std::string> out;
    for (const TubeHolder& h : holders)
        out.push_back(h.tagId + " " + h.lastSeen);
    return out;
}

TEST(RegisterTubeLookup, HoldersAreTagsWhoseLatestRowHoldsTheTubeSeenLastFirst) {
    RegisterTubeLookup lookup([] { return Options(kFolder); }, CodePage(1252));
    ASSERT_TRUE(lookup.Read()) << lookup.Failure();
    // Case and leading zeros do not make another tube; a tag's earlier
    // number is not its latest state.
    EXPECT_EQ(Ids(lookup.Holders("B", "1234")),
              (std::vector<std::string>{"20070530-0042 2026-11-02", "20070530-0003 2026-10-15"}));
    EXPECT_EQ(Ids(lookup.Holders("b", "099")),
              (std::vector<std::string>{"20070530-0001 2026-11-01", "20070530-0004 2026-10-20"}));
    EXPECT_TRUE(lookup.Holders("B", "5").empty());
    EXPECT_TRUE(lookup.Holders("C", "6").empty());
}

TEST(RegisterTubeLookup, DuplicatesAreEveryTubeOnMoreThanOneTag) {
    RegisterTubeLookup lookup([] { return Options(kFolder); }, CodePage(1252));
    ASSERT_TRUE(lookup.Read());
    std::vector<std::string> groups;
    for (const auto& group : lookup.Duplicates()) {
        std::string text;
        for (const TubeNumberHolder& tag : group)
            text += tag.letter + tag.number + "@" + tag.holder.tagId + " ";
        groups.push_back(text);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{
                          "B99@20070530-0001 B99@20070530-0004 ",
                          "B1234@20070530-0042 b01234@20070530-0003 ",
                      }));
}

TEST(RegisterTubeLookup, NoFolderYetHoldsNothingAndAnUnreadableOneFails) {
    RegisterTubeLookup missing([] { return Options(kFolder + "/not-there"); }, CodePage(1252));
    EXPECT_TRUE(missing.Read());
    EXPECT_TRUE(missing.Holders("B", "1234").empty());

    // A file where the folder should be cannot be listed.
    RegisterTubeLookup file([] { return Options(kFolder + "/Lab_Write_20261001.csv"); },
                            CodePage(1252));
    EXPECT_FALSE(file.Read());
    EXPECT_FALSE(file.Failure().empty());
    EXPECT_TRUE(file.Holders("B", "1234").empty());

    // Each Read asks where the logs are now.
    std::string folder = kFolder + "/not-there";
    RegisterTubeLookup moved([&folder] { return Options(folder); }, CodePage(1252));
    ASSERT_TRUE(moved.Read());
    folder = kFolder;
    ASSERT_TRUE(moved.Read());
    EXPECT_EQ(moved.Holders("C", "5").size(), 1u);
}

} // namespace
} // namespace qx
