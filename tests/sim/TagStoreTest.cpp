/*
 * Tests TagStore in memory and on disk. The in-memory tests cover how ids are made from a day and
 * a serial, which blocks may change, and the two text forms of an id. The file tests check that
 * every change is saved at once, that the file reloads with the same tags, field tag and serial
 * counter, that hand-edited files are read leniently, and that bad files are refused with the
 * offending line named. ReadFile and WriteFile are the only file helpers the tests use.
 */
#include "quendrix/sim/TagStore.h"

#include "SimTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qx::sim {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before the caller reads it.
    std::ofstream(path) << text;
}

// 30 May 2007, day 0x0A92 after 1 January 2000.
constexpr std::uint16_t kDay = 0x0A92;

TEST(TagStore, NewTagCarriesDateSerialAndFixedBlocks) {
    TagStore store;
    // The id is the day as four hex digits followed by the serial as four hex digits: day 0A92 and
    // 42 = 0x002A give 0A92002A.
    const std::string id = store.Create(kDay, 42);
    EXPECT_EQ(id, "0A92002A");
    // The text form shows the same id as a date and a decimal serial.
    EXPECT_EQ(TagStore::IdText(id), "20070530-0042");
    const TagBlocks& b = store.Blocks(id);
    EXPECT_EQ(b[0], "0000019A");
    EXPECT_EQ(b[1], "FEEFFE00");
    EXPECT_EQ(b[2], "0A92002A");
    for (int i = 3; i < kTagBlockCount; ++i)
        EXPECT_EQ(b[i], "00000000") << i;

    // Without a serial the counter goes on past the highest serial given,
    // skipping any taken on that day.
    EXPECT_EQ(store.Create(kDay), "0A92002B");
    store.Create(kDay, 44);
    store.Create(kDay + 1, 45);
    // Trace: 42 leaves the counter at 43 (0x2B), and the given serials 44 and 45 push it past 45.
    // That holds even though 45 is on the next day, so the next id is 46 = 0x2E.
    EXPECT_EQ(store.Create(kDay), "0A92002E");
    // The same day and serial a second time is refused.
    EXPECT_THROW(store.Create(kDay, 42), ETagStore);
}

TEST(TagStore, BlockTwoIsTheKeyAndCannotChange) {
    TagStore store;
    const std::string id = store.Create(kDay, 1);
    // Lower-case hex is accepted and stored upper-cased, and true means the block really changed.
    EXPECT_TRUE(store.SetBlock(id, 3, "00002a01"));
    EXPECT_EQ(store.Blocks(id)[3], "00002A01");
    EXPECT_FALSE(store.SetBlock(id, 3, "00002A01")); // unchanged
    // Block 2 holds the id and is refused, as are block 14, seven digits, a non-hex digit and an
    // unknown tag.
    EXPECT_THROW(store.SetBlock(id, 2, "0A920099"), ETagStore);
    EXPECT_THROW(store.SetBlock(id, 14, "00000000"), ETagStore);
    EXPECT_THROW(store.SetBlock(id, 4, "0000000"), ETagStore);
    EXPECT_THROW(store.SetBlock(id, 4, "0000000G"), ETagStore);
    EXPECT_THROW(store.SetBlock("0A92FFFF", 4, "00000000"), ETagStore);
    TagBlocks b = store.Blocks(id);
    b[2] = "0A920099";
    // Replacing all blocks at once is held to the same rule on block 2.
    EXPECT_THROW(store.SetBlocks(id, b), ETagStore);
}

TEST(TagStore, NormalisesBothFormsOfTheTagId) {
    EXPECT_EQ(TagStore::NormaliseId("0a92002a"), "0A92002A");
    EXPECT_EQ(TagStore::NormaliseId("20070530-0042"), "0A92002A");
    // 20000101 is day 0 and 65535 is 0xFFFF, the largest serial that still fits in four hex
    // digits.
    EXPECT_EQ(TagStore::NormaliseId("20000101-65535"), "0000FFFF");
    // Refused: wrong hex lengths, an impossible day, a date before 2000, a serial over 65535, a
    // missing serial and a wrong separator.
    for (const char* bad : {"", "0A92002", "0A92002AB", "20070532-0001", "19991231-0001",
                            "20070530-70000", "2007-05-30", "20070530_0042"}) {
        EXPECT_THROW(TagStore::NormaliseId(bad), ETagStore) << bad;
    }
}

TEST(TagStore, SavesAfterEveryChangeAndLoadsItBack) {
    test::TempFolder dir;
    const std::string path = dir.File("tags.txt");
    std::string id;
    {
        TagStore store(path);
        // Opening a store on a missing path creates no file; the first write comes with the first
        // change.
        EXPECT_FALSE(std::filesystem::exists(path)); // nothing changed yet
        id = store.Create(kDay, 42);
        EXPECT_NE(ReadFile(path).find("tag 0A92002A 20070530-0042\n"), std::string::npos);
        store.PutInField(id);
        store.SetBlock(id, 13, "41000007");
        EXPECT_NE(ReadFile(path).find("13 41000007\n"), std::string::npos);
        store.Create(kDay, 7);
    }
    // Saves go through path + ".new", and no such file is left once they finish.
    EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    TagStore again(path);
    // Ids are listed in id order, not in the order the tags were created.
    EXPECT_EQ(again.Ids(), (std::vector<std::string>{"0A920007", "0A92002A"}));
    EXPECT_EQ(again.InField(), id);
    EXPECT_EQ(again.Blocks(id)[13], "41000007");
    // Giving serial 7 after 42 does not pull the counter back, so it resumes at 43.
    EXPECT_EQ(again.Create(kDay), "0A92002B"); // the serial counter survived
    // The loaded store serialises to exactly the bytes on disk.
    EXPECT_EQ(again.Serialize(), ReadFile(path));
}

TEST(TagStore, ReadsAHandWrittenFile) {
    test::TempFolder dir;
    const std::string path = dir.File("tags.txt");
    // The header, a comment line, a blank line, a lower-case id, a CRLF ending and extra words
    // after a tag id are all accepted.
    std::string text = "quendrix-unit-tags 1\n# lab demo\n\nserial 9\nfield 0a92002a\r\n"
                       "tag 0a92002a anything here is ignored\n";
    // Blocks are written 00 to 13 in two digits, with block 2 equal to the tag id.
    for (int i = 0; i < 14; ++i) {
        text += (i < 10 ? "0" : "") + std::to_string(i) + " " +
                (i == 2   ? "0A92002A"
                 : i == 0 ? "0000019a"
                          : "00000000") +
                "\n";
    }
    WriteFile(path, text);
    TagStore store(path);
    EXPECT_EQ(store.InField(), "0A92002A");
    EXPECT_EQ(store.Blocks("0A92002A")[0], "0000019A");
    // The serial line gives the next serial to hand out, so "serial 9" yields 0A920009.
    EXPECT_EQ(store.Create(kDay), "0A920009");
}

TEST(TagStore, RefusesABadFileNamingTheLine) {
    // Builds a tag section with only the first `blocks` blocks, so 13 gives a short tag.
    auto tag = [](const std::string& id, int blocks) {
        std::string t = "tag " + id + "\n";
        for (int i = 0; i < blocks; ++i) {
            t += (i < 10 ? "0" : "") + std::to_string(i) + " " + (i == 2 ? id : "00000000") + "\n";
        }
        return t;
    };
    const std::string head = "quendrix-unit-tags 1\n";
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "empty file"},
        {"tags 1\n", ":1: not a tag store"},
        {head + tag("0A92002A", 13), "has 13 blocks"},
        {head + tag("0A92002A", 13) + tag("0A92002B", 14), ":16: tag 0A92002A has 13 blocks"},
        {head + tag("0A92002A", 14) + tag("0A92002A", 14), "appears twice"},
        {head + "tag 0A92002A\n00 0000019A\n02 0A92002A\n", ":4: expected block 01"},
        {head + "tag 0A92002A\n00 0000019\n", "block 00 of tag 0A92002A is not 8"},
        {head + "tag 0A92002A\n00 0000019A extra\n", "not 8 hexadecimal"},
        {head + "tag 0A92002A\n00 0000019A\n01 FEEFFE00\n02 0A92002B\n", "block 02 differs"},
        {head + "00 0000019A\n", "before any tag"},
        {head + "field 0A92002A\n", "not in the store"},
        {head + "serial 70000\n", "serial must be"},
        {head + "colour blue\n", ":2: unknown line"},
    };
    test::TempFolder dir;
    for (const auto& c : cases) {
        const std::string path = dir.File("bad.txt");
        WriteFile(path, c.text);
        try {
            TagStore store(path);
            // Getting here means the store accepted a file it should have refused.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ETagStore& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << e.what() << "\nexpected: " << c.message;
        }
    }
}

TEST(TagStore, AFailedSaveLeavesTheOldFileAlone) {
    test::TempFolder dir;
    const std::string path = dir.File("tags.txt");
    TagStore store(path);
    const std::string id = store.Create(kDay, 1);
    const std::string before = ReadFile(path);
    // A folder where the new file should go makes the write fail.
    std::filesystem::create_directory(path + ".new");
    EXPECT_THROW(store.SetBlock(id, 3, "00000001"), ETagStore);
    EXPECT_EQ(ReadFile(path), before);
}

} // namespace
} // namespace qx::sim
