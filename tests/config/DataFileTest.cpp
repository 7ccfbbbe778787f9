// The settings file against fixtures built by data/make_fixtures.py, an
// implementation of the record layout written separately from this code.
#include "quendrix/config/DataFile.h"

#include "TestSupport.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

using test::CopyFixture;
using test::Fixture;
using test::ReadBytes;
using test::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

using Names = std::vector<std::pair<std::string, std::string>>;

// Collects the section and key of each record in the order EnumerateRecords reports them, so tests
// can compare the file's record order directly; it takes a non-const reference, so a temporary
// TDataFile cannot be passed in.
Names RecordNames(TDataFile& file) {
    Names names;
    file.EnumerateRecords(
        [&](const TDataFile::Record& r) { names.emplace_back(r.section, r.key); });
    return names;
}

// Copies `count` bytes starting at `from`; nothing checks the bounds, so callers must keep from +
// count within bytes.size().
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, size_t from, size_t count) {
    return std::vector<std::uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// "Logs" / "Basename" / "Tag" as stored: 80 header bytes, then "Tag" and its NUL.
const std::vector<std::uint8_t> kKnownRecord = {
    0x12, 0x70, 0x54, 0x76, 0x00, 0x0D, 0x29, 0x01, 0x6B, 0x57, 0x45, 0x61, 0x6F, 0x50,
    0x7A, 0x4A, 0x6D, 0x68, 0x58, 0x63, 0x55, 0x79, 0x47, 0x64, 0x46, 0x73, 0x37, 0x4B,
    0x69, 0x77, 0x71, 0x54, 0x76, 0x4C, 0x62, 0x4E, 0x72, 0x6B, 0x57, 0x45, 0x23, 0x0E,
    0x23, 0x1F, 0x24, 0x0C, 0x05, 0x3D, 0x63, 0x55, 0x79, 0x47, 0x64, 0x46, 0x73, 0x37,
    0x4B, 0x69, 0x77, 0x71, 0x54, 0x76, 0x4C, 0x62, 0x4E, 0x72, 0x6B, 0x57, 0x45, 0x61,
    0x6F, 0x50, 0x7A, 0x4A, 0x6D, 0x68, 0x5C, 0x63, 0x55, 0x79, 0x54, 0x10, 0x33, 0x76};

// Constructing on a missing path creates the file, and every read then falls back to its default
// without adding anything to the file.
TEST(DataFile, MissingFileIsCreatedEmptyAndReadsDefaults) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    TDataFile file(path, CodePage(1252));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 1), 1);
    EXPECT_EQ(file.ReadString("Logs", "Basename", "Tag"), "Tag");
    std::vector<std::uint8_t> stream{1, 2};
    // A missing record makes ReadStream return -1 and leave the caller's buffer exactly as it was,
    // here still {1, 2}.
    EXPECT_EQ(file.ReadStream("Logs", "Basename", stream), -1);
    EXPECT_THAT(stream, ElementsAre(1, 2));
    // The file was created empty and stays at zero bytes, because the reads wrote nothing.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// One write to an empty file gives exactly kKnownRecord: an 80-byte header plus the 4 data bytes
// "Tag" and NUL, 84 bytes in all.
TEST(DataFile, StoresARecordInTheKnownScrambledBytes) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    TDataFile file(path, CodePage(1252));
    file.WriteString("Logs", "Basename", "Tag");
    EXPECT_EQ(ReadBytes(path), kKnownRecord);
    EXPECT_EQ(kKnownRecord[0], 0x12); // the low byte of the magic is never scrambled
    EXPECT_EQ(kKnownRecord[80], 'T'); // nor is the first data byte
}

// saved.ini holds three records in this order: the port (80 + 4 bytes), Logs/Basename (80 + 4) and
// Logs/LogPath (80 + 22).
TEST(DataFile, ReadsTheSavedFixture) {
    TempFolder dir;
    TDataFile file(CopyFixture(dir, "saved.ini"), CodePage(1252));
    EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 1), 3);
    EXPECT_EQ(file.ReadString("Logs", "Basename", "x"), "Tag");
    // Section and key names are compared without regard to case.
    EXPECT_EQ(file.ReadString("LOGS", "basename", "x"), "Tag");
    EXPECT_EQ(file.ReadString("Logs", "LogPath", "x"), "/opt/quendrix/TagLogs");
    // "$test" stands for the first key of the section, and only in small letters.
    EXPECT_EQ(file.ReadString("logs", "$test", "x"), "Tag");
    // The lookup token is matched in lower case only, so "$TEST" is an ordinary key name and no
    // such record exists.
    EXPECT_EQ(file.ReadString("Logs", "$TEST", "x"), "x");
    // Names must match in full; "Base" is a prefix of "Basename" and still misses.
    EXPECT_EQ(file.ReadString("Logs", "Base", "x"), "x");

    TDataFile::RecordHeader header{};
    ASSERT_TRUE(file.FindRecord("Logs", "LogPath", header));
    // FindRecord leaves the position just past the matching header: 84 for the port record, plus
    // 84 for Basename, plus LogPath's 80-byte header gives 248.
    EXPECT_EQ(file.Position(), 84 + 84 + 80);
    EXPECT_EQ(header[0], 0x12);
    EXPECT_EQ(header[76], 22); // N of "/opt/quendrix/TagLogs" and its NUL

    std::uint8_t small[3] = {};
    // ReadData copies no more than the buffer holds and returns that count: 3 of the 22 stored
    // bytes.
    EXPECT_EQ(file.ReadData("Logs", "LogPath", small), 3);
    EXPECT_EQ(std::string(small, small + 3), "/op");
    EXPECT_EQ(file.ReadData("Logs", "Missing", small), -1);
}

// Case folding follows the code page's own letter pairs, so the same bytes can match under one
// code page and differ under another.
TEST(DataFile, ComparesNamesWithoutRegardToTheCaseOfTheCodePagesLetters) {
    const struct {
        int codePage;
        const char* written; // the code page's bytes
        const char* asked;
        bool found;
    } cases[] = {
        {1252, "Logs", "lOGS", true},
        {1252, "\xC9t\xE9", "\xE9T\xC9", true}, // E acute
        {1252, "\x8A\x9F", "\x9A\xFF", true},   // S caron, Y diaeresis
        {1252, "\xD7", "\xF7", false},          // times and division signs
        {1252, "Log", "Logs", false},
        {1252,
         "\xA3\xF3"
         "d\x9F",
         "\xB3\xD3"
         "D\x8F",
         false}, // in 1252 these are not letters' pairs
        {1250,
         "\xA3\xF3"
         "d\x9F",
         "\xB3\xD3"
         "D\x8F",
         true},                                        // Łódź, łÓDŹ
        {1251, "\xC6\xF3\xF0", "\xE6\xD3\xD0", true},  // Жур, жУР
        {1253, "\xD9\xEC\xDD", "\xF9\xCC\xA2", false}, // Ωμέ, ωΜΆ: another letter
        {1253, "\xD9\xEC\xDD", "\xF9\xCC\xB8", true},  // Ωμέ, ωΜΈ
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.written);
        TempFolder dir;
        TDataFile file(dir.File("Quendrix.ini"), CodePage(c.codePage));
        // The same name is used for both section and key, so a found case has to match both
        // fields.
        file.WriteString(c.written, c.written, "v");
        EXPECT_EQ(file.ReadString(c.asked, c.asked, "absent"), c.found ? "v" : "absent");
        // A write under the other case replaces the record.
        file.WriteString(c.asked, c.asked, "w");
        // Found means the second write replaced the record, leaving 1; not found means it appended
        // another record, leaving 2.
        EXPECT_EQ(RecordNames(file).size(), c.found ? 1u : 2u);
    }
}

TEST(DataFile, ReadsOddButValidFields) {
    TempFolder dir;
    TDataFile file(CopyFixture(dir, "odd-fields.ini"), CodePage(1252));
    EXPECT_EQ(file.ReadString(std::string(36, 'S'), "Key", "x"), "full"); // 36 bytes, no NUL
    EXPECT_EQ(file.ReadString("Logs", "Basename", "x"), "after-nul");     // bytes after the NUL
    EXPECT_EQ(file.ReadInteger("Short", "Int", 42), 42);                  // 2 bytes only
    EXPECT_EQ(file.ReadString("Logs", "Empty", "default"), "");           // N = 1
    EXPECT_EQ(file.ReadInteger("Long", "Int", 0), -2);                    // bytes 5-8 ignored
}

// A replaced record is removed from its old place and written again at the end, under the spelling
// the caller used.
TEST(DataFile, ReplacingAKeyLeavesOneRecordAtTheEnd) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "saved.ini");
    TDataFile file(path, CodePage(1252));
    file.WriteInteger("communications", "qxcomport", 12);
    EXPECT_THAT(RecordNames(file), ElementsAre(Pair("Logs", "Basename"), Pair("Logs", "LogPath"),
                                               Pair("communications", "qxcomport")));
    EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 1), 12);
    file.WriteString("Logs", "Basename", "");
    EXPECT_EQ(file.ReadString("Logs", "Basename", "default"), "");
    // 80 + N for each record: 22 + 1 data bytes for the strings, 4 for the port.
    EXPECT_EQ(std::filesystem::file_size(path), 3u * 80 + 22 + 4 + 1);
}

// After a delete, the records behind the deleted one are shifted down byte for byte, with no
// re-encoding.
TEST(DataFile, DeletingMovesLaterRecordsDownUnchanged) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "saved.ini");
    const auto before = ReadBytes(path);
    TDataFile file(path, CodePage(1252));
    // Deleting a name that has no record leaves the file's bytes unchanged.
    file.DeleteRecord("Nowhere", "Nothing");
    EXPECT_EQ(ReadBytes(path), before);

    file.DeleteRecord("LOGS", "BASENAME");
    // The result should be the port record (bytes 0..83) followed directly by LogPath starting at
    // byte 168, with Basename's 84 bytes at 84..167 cut out.
    auto expected = Slice(before, 0, 84);
    const auto logPath = Slice(before, 84 + 84, before.size() - 168);
    expected.insert(expected.end(), logPath.begin(), logPath.end());
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(file.ReadString("Logs", "LogPath", "x"), "/opt/quendrix/TagLogs");

    // "$test" deletes the first key in Logs; once Basename is gone, that first key is LogPath.
    file.DeleteRecord("Logs", "$test");
    file.DeleteRecord("Communications", "QXComPort");
    // With both remaining records deleted, the file shrinks to zero bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// Each refused name throws EInvalidSettingName carrying its own message, and nothing is written to
// the file.
TEST(DataFile, RefusesNamesTheFileCannotHold) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "saved.ini");
    const auto before = ReadBytes(path);
    TDataFile file(path, CodePage(1252));
    // Each name field in the header is 36 bytes, so 35 characters is the limit.
    const std::string longest(35, 'k');
    const std::string tooLong(36, 'k');
    struct Case {
        std::string section;
        std::string key;
        std::string message;
    };
    const Case cases[] = {
        {"Logs", tooLong,
         "The settings key name \"" + tooLong + "\" is longer than 35 characters."},
        {tooLong, "Key",
         "The settings section name \"" + tooLong + "\" is longer than 35 characters."},
        {std::string("Lo\0gs", 5), "Key", "The settings section name contains a NUL character."},
        {"Logs", "$test", "The settings key name \"$test\" is reserved for lookups."},
    };
    for (const Case& c : cases) {
        try {
            file.WriteString(c.section, c.key, "value");
            ADD_FAILURE() << "accepted " << c.key;
        } catch (const EInvalidSettingName& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // All four refusals left the fixture's bytes exactly as they were.
    EXPECT_EQ(ReadBytes(path), before);

    // A 35-character name is accepted as both section and key, and it reads back.
    file.WriteString(longest, longest, "ok");
    EXPECT_EQ(file.ReadString(longest, longest, "x"), "ok");
}

// What each damaged fixture gives: the port lies in front of the damage, the
// base name behind it (or in the damaged record itself).
enum Outcome { kValue, kAbsent, kInvalid };

// One damaged fixture, together with the result expected for each of the two reads and for a
// write.
struct BadFileCase {
    const char* fixture;
    Outcome port;      // stored as 7
    Outcome basename;  // stored as "B" or "Cut..."
    bool writeRefused; // a write of the port
};

// Gives gtest the fixture name to print for a parameter, in place of a raw byte dump of the
// struct.
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.fixture;
}

class DamagedFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(DamagedFile, ReadsAsFarAsTheDamageAndNeverWritesBehindIt) {
    const BadFileCase& c = GetParam();
    TempFolder dir;
    const std::string path = CopyFixture(dir, c.fixture);
    const auto before = ReadBytes(path);
    TDataFile file(path, CodePage(1252));

    // `read` performs the lookup and `stored` is the value the fixture holds. kInvalid expects
    // EInvalidFileFormat; otherwise the read must return either the stored value or that type's
    // default-constructed value.
    auto check = [&](Outcome outcome, auto read, auto stored) {
        if (outcome == kInvalid) {
            EXPECT_THROW(read(), EInvalidFileFormat);
        } else {
            // For kAbsent the expected value is int 0 or an empty string, which are the same
            // defaults the two read lambdas pass, so an absent record reads back as its default.
            EXPECT_EQ(read(), outcome == kValue ? stored : decltype(stored){});
        }
    };
    check(
        c.port, [&] { return file.ReadInteger("Communications", "QXComPort", 0); }, 7);
    check(
        c.basename, [&] { return file.ReadString("Logs", "Basename", ""); }, std::string("B"));
    // Reading a damaged file must not modify it, and that includes reads that threw.
    EXPECT_EQ(ReadBytes(path), before);

    // Fixtures whose header magic is bad refuse every write, and the message is fixed. The other
    // damage is treated as the end of the records.
    if (c.writeRefused) {
        try {
            file.WriteInteger("Communications", "QXComPort", 9);
            ADD_FAILURE() << "write accepted";
        } catch (const EInvalidFileFormat& e) {
            EXPECT_STREQ(e.what(), "Invalid file format.");
        }
        EXPECT_EQ(ReadBytes(path), before);
    } else {
        // The new record goes behind the last readable one, and the file grows
        // by no more than the record.
        file.WriteInteger("Communications", "QXComPort", 9);
        EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 0), 9);
        // 84 is one port record: an 80-byte header plus 4 bytes of data.
        EXPECT_LE(std::filesystem::file_size(path), before.size() + 84);
        file.WriteString("Logs", "Basename", "new");
        EXPECT_EQ(file.ReadString("Logs", "Basename", ""), "new");
    }
}

// Damage in front of a record hides that record. A bad magic number makes the reads and writes
// that reach it invalid, while a bad length or a cut makes the records from that point on absent.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, DamagedFile,
    ::testing::Values(BadFileCase{"empty.ini", kAbsent, kAbsent, false},
                      BadFileCase{"bad-magic-first.ini", kInvalid, kInvalid, true},
                      BadFileCase{"bad-magic-later.ini", kValue, kInvalid, true},
                      BadFileCase{"negative-length.ini", kAbsent, kAbsent, false},
                      BadFileCase{"huge-length.ini", kAbsent, kAbsent, false},
                      BadFileCase{"cut-header.ini", kValue, kAbsent, false},
                      BadFileCase{"cut-data.ini", kValue, kAbsent, false}),
    [](const auto& info) {
        // Builds gtest-valid test names from the fixture names, e.g. "bad-magic-first.ini" becomes
        // "badmagicfirst".
        std::string name = info.param.fixture;
        name = name.substr(0, name.find('.'));
        std::erase(name, '-');
        return name;
    });

// The port record comes before the bad header, so it can be deleted; Basename lies behind the bad
// header, so deleting it throws.
TEST(DataFile, DeletesARecordInFrontOfABadHeaderAndKeepsTheRest) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "bad-magic-later.ini");
    const auto before = ReadBytes(path);
    TDataFile file(path, CodePage(1252));
    file.DeleteRecord("Communications", "QXComPort");
    // The port's 84 bytes are removed, and everything behind them, the bad header included, moves
    // down unchanged.
    EXPECT_EQ(ReadBytes(path), Slice(before, 84, before.size() - 84));
    EXPECT_THROW(file.DeleteRecord("Logs", "Basename"), EInvalidFileFormat);
}

// duplicate-key.ini holds two Logs/Basename records, and the earlier one stores "old".
TEST(DataFile, DropsStaleDuplicatesSoThatTheLatestValueReadsBack) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "duplicate-key.ini");
    TDataFile file(path, CodePage(1252));
    // A read returns the first matching record in file order.
    EXPECT_EQ(file.ReadString("Logs", "Basename", ""), "old");
    file.WriteString("Logs", "Basename", "new");
    EXPECT_EQ(file.ReadString("Logs", "Basename", ""), "new");
    // The write removed every older Basename record and appended a single new one after the port.
    EXPECT_THAT(RecordNames(file),
                ElementsAre(Pair("Communications", "QXComPort"), Pair("Logs", "Basename")));
    file.DeleteRecord("Logs", "Basename");
    EXPECT_EQ(file.ReadString("Logs", "Basename", "gone"), "gone");
}

// Records come in file order up to the bad header, and then EnumerateRecords throws.
TEST(DataFile, EnumeratesRecordsInFileOrderUpToABadHeader) {
    TempFolder dir;
    TDataFile file(CopyFixture(dir, "bad-magic-later.ini"), CodePage(1252));
    std::vector<TDataFile::Record> seen;
    EXPECT_THROW(file.EnumerateRecords([&](const TDataFile::Record& r) { seen.push_back(r); }),
                 EInvalidFileFormat);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].section, "Communications");
    // The port value 7 is stored as four little-endian bytes.
    EXPECT_THAT(seen[0].data, ElementsAre(7, 0, 0, 0));
}

// A subclass whose Unscramble does nothing, so the record bytes pass through unchanged.
class PlainDataFile : public TDataFile {
public:
    using TDataFile::TDataFile;

protected:
    // An empty hook leaves every byte as it is.
    void Unscramble(std::span<std::uint8_t>) override {}
};

TEST(DataFile, ScramblingCanBeReplacedBySubclasses) {
    TempFolder dir;
    const std::string path = dir.File("plain.ini");
    {
        PlainDataFile file(path, CodePage(1252));
        file.WriteString("Logs", "Basename", "Tag");
        EXPECT_EQ(file.ReadString("Logs", "Basename", ""), "Tag");
    }
    const auto bytes = ReadBytes(path);
    // The stored bytes come out plain, so the same hook serves writing as well as reading; the
    // section name starts at byte 4, right after the magic.
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "Logs");
    // The data starts right after the 80-byte header.
    EXPECT_EQ(std::string(bytes.begin() + 80, bytes.end()), std::string("Tag\0", 4));
}

// Cuts its own file short the next time a record header is read, as another
// program cutting or rewriting the file under this one would.
class FileCutWhileRead : public TDataFile {
public:
    using TDataFile::TDataFile;
    // A size of -1 means no cut is pending; the cut happens only once, at the next header read.
    void CutAtNextHeader(std::int64_t size) { cutTo_ = size; }

protected:
    // A block of kHeaderSize bytes is taken to be a header; data blocks of other sizes pass
    // through without triggering the cut.
    void Unscramble(std::span<std::uint8_t> block) override {
        if (cutTo_ >= 0 && block.size() == kHeaderSize) {
            // ASSERT_EQ is allowed in a void function; if truncate fails, the test stops here.
            ASSERT_EQ(::truncate(FileName().c_str(), cutTo_), 0);
            cutTo_ = -1;
        }
        TDataFile::Unscramble(block);
    }

private:
    std::int64_t cutTo_ = -1;
};

// A file that shrinks during a read must give EFReadError rather than being treated as the end of
// the records, and from then on saves are refused until the values are read whole again.
TEST(DataFile, AFileCutShortWhileReadIsAnErrorNotTheEndOfTheRecords) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    // A first record larger than one read window, so that the records
    // behind it are read after the cut.
    constexpr std::int64_t kBigRecord = 80 + 70000;
    {
        TDataFile file(path, CodePage(1252));
        file.WriteData("Big", "Data", std::vector<std::uint8_t>(70000, 0x41));
        file.WriteInteger("Communications", "QXComPort", 7);
        file.WriteString("Logs", "Basename", "B");
    }
    // The file is Big (0..70079), the port (70080..70163) and Basename (70164 on). kBigRecord + 40
    // cuts into the port's header, kBigRecord + 100 cuts into Basename's header, and 1000 cuts
    // into Big's data.
    const struct {
        const char* what;
        std::int64_t cutTo;
        std::function<void(TDataFile&)> use;
    } cases[] = {
        {"a read behind the cut header", kBigRecord + 40,
         [](TDataFile& f) { f.ReadInteger("Communications", "QXComPort", 0); }},
        {"a read of data cut short", 1000, [](TDataFile& f) { f.ReadString("Big", "Data", ""); }},
        {"a save", kBigRecord + 40, [](TDataFile& f) { f.WriteString("Logs", "Basename", "new"); }},
        {"a delete", kBigRecord + 40, [](TDataFile& f) { f.DeleteRecord("Logs", "Basename"); }},
        {"a listing", kBigRecord + 100,
         [](TDataFile& f) { f.EnumerateRecords([](const TDataFile::Record&) {}); }},
    };
    // The uncut bytes, written back before each case so that every case starts from the same file.
    const auto whole = ReadBytes(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteBytes(path, whole);
        // A new object for each case, so no refusal left over from an earlier case carries into
        // this one.
        FileCutWhileRead file(path, CodePage(1252));
        file.CutAtNextHeader(c.cutTo);
        try {
            c.use(file);
            ADD_FAILURE() << "no error";
        } catch (const EFReadError& e) {
            EXPECT_THAT(e.what(), HasSubstr("Cannot read file \"" + path + "\". "));
        }
        // Nothing was saved from what could be read before the cut.
        EXPECT_EQ(ReadBytes(path), Slice(whole, 0, static_cast<size_t>(c.cutTo)));

        // Nor later, once the file reads whole again: what a caller would
        // save may rest on the values it could not read.
        test::WriteBytes(path, whole);
        EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 0), 7);
        // The failed read is remembered on the object, so writes and deletes throw EFWriteError
        // even though the file is whole again.
        EXPECT_THROW(file.WriteInteger("Communications", "QXComPort", 1), EFWriteError);
        EXPECT_THROW(file.DeleteRecord("Logs", "Basename"), EFWriteError);
        EXPECT_EQ(ReadBytes(path), whole);

        // Once the caller has read whole again every value it saves back,
        // nothing it holds rests on the failed read: saves go ahead.
        file.ReadWhole([&] {
            // Inside ReadWhole, every value the caller will save is read without error, which
            // clears the earlier read failure.
            EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 0), 7);
            EXPECT_EQ(file.ReadString("Logs", "Basename", ""), "B");
        });
        file.WriteInteger("Communications", "QXComPort", 1);
        EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 0), 1);
    }
}

// Puts itself in the state a save on Windows can leave it in: its own file
// let go of, when neither rename could put the new file in place and the old
// one could not be opened again at once.
class FileLetGo : public TDataFile {
public:
    using TDataFile::LetGoOfFile;
    using TDataFile::TDataFile;
};

// After LetGoOfFile, the next read or save opens the file again first; if that open fails, the
// read or save throws instead of falling back to defaults or writing a new file.
TEST(DataFile, AFileLetGoByAFailedSaveIsHeldAgainBeforeTheNextReadOrSave) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    {
        TDataFile file(path, CodePage(1252));
        file.WriteInteger("Communications", "QXComPort", 3);
        file.WriteString("Logs", "Basename", "Lab");
        file.WriteString("Logs", "LogPath", "/srv/TagLogs");
    }
    const Names three = {
        {"Communications", "QXComPort"}, {"Logs", "Basename"}, {"Logs", "LogPath"}};

    FileLetGo file(path, CodePage(1252));
    file.LetGoOfFile();
    // Opened again, the file gives the stored value "Lab" rather than the default "Tag".
    EXPECT_EQ(file.ReadString("Logs", "Basename", "Tag"), "Lab");
    file.LetGoOfFile();
    // Replacing the port moves its record to the end, which gives the order checked below.
    file.WriteInteger("Communications", "QXComPort", 4);
    // make_unique gives an lvalue, which RecordNames's non-const reference parameter needs, so a
    // fresh opener can list the file.
    EXPECT_EQ(RecordNames(*std::make_unique<TDataFile>(path, CodePage(1252))),
              (Names{{"Logs", "Basename"}, {"Logs", "LogPath"}, {"Communications", "QXComPort"}}));

    // While it cannot be opened again, a save is refused and leaves nothing
    // in the file's place that holds only the new record.
    file.LetGoOfFile();
    const std::string away = dir.File("elsewhere.ini");
    // Moving the file away means it cannot be opened again.
    ASSERT_EQ(::rename(path.c_str(), away.c_str()), 0);
    EXPECT_THAT([&] { file.WriteString("Logs", "Basename", "New"); },
                ::testing::ThrowsMessage<EFWriteError>(
                    "Cannot write file \"" + path +
                    "\". A save that failed let go of it, and it cannot be opened again (No such "
                    "file or directory), so nothing is saved over the records it holds."));
    EXPECT_THROW(file.DeleteRecord("Logs", "LogPath"), EFWriteError);
    // The refused save did not create a new file holding only the new record at the old path.
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_EQ(::rename(away.c_str(), path.c_str()), 0);
    // With the file back in place, the save opens it again and keeps all three records.
    file.WriteString("Logs", "Basename", "New");
    EXPECT_EQ(RecordNames(file).size(), three.size());
    EXPECT_EQ(file.ReadString("Logs", "LogPath", ""), "/srv/TagLogs");

    // A read meanwhile is an error, not the defaults, and as after any read
    // that failed nothing is saved from then on.
    file.LetGoOfFile();
    // The file is moved away again so the next read cannot open it.
    ASSERT_EQ(::rename(path.c_str(), away.c_str()), 0);
    EXPECT_THAT([&] { file.ReadInteger("Communications", "QXComPort", 1); },
                ::testing::ThrowsMessage<EFReadError>(HasSubstr("cannot be opened again")));
    ASSERT_EQ(::rename(away.c_str(), path.c_str()), 0);
    // The file reads again once it is back, but the earlier failed read still refuses the save
    // below.
    EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 1), 4);
    EXPECT_THROW(file.WriteInteger("Communications", "QXComPort", 5), EFWriteError);
    // Still the order from the last successful save: the Basename write moved that record to the
    // end.
    EXPECT_EQ(RecordNames(file),
              (Names{{"Logs", "LogPath"}, {"Communications", "QXComPort"}, {"Logs", "Basename"}}));
}

// Header bytes as stored, for a record of any length.
TDataFile::RecordHeader StoredHeader(const std::string& section, const std::string& key,
                                     std::int32_t length) {
    // Header layout: magic at bytes 0..3, section at 4..39, key at 40..75 and data length at
    // 76..79, all integers little-endian.
    TDataFile::RecordHeader h{};
    // Stores v little-endian: byte `at` gets the lowest 8 bits.
    const auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[static_cast<size_t>(at + i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // The magic's low byte is 0x12, which matches header[0] in the other tests.
    put32(0, 274);
    std::copy(section.begin(), section.end(), h.begin() + 4);
    std::copy(key.begin(), key.end(), h.begin() + 40);
    put32(76, static_cast<std::uint32_t>(length));
    // Bytes 1..79 are XORed with the key repeated; key index 0 lines up with byte 1, and byte 0
    // stays plain.
    const std::string_view k = TDataFile::kScrambleKey;
    for (size_t i = 1; i < h.size(); ++i)
        h[i] ^= static_cast<std::uint8_t>(k[(i - 1) % k.size()]);
    return h;
}

TEST(DataFile, FindsARecordBehindOneOfNearlyTwoGibibytes) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    // Header and data together pass 2^31 bytes; the file is sparse.
    constexpr std::int32_t kLength = INT32_MAX - 40;
    // A header whose data length is INT32_MAX - 40 = 2147483607 bytes.
    const auto big = StoredHeader("Big", "Data", kLength);
    // 80 + 2147483607 = 2147483687, which is 39 past 2^31, so the next record's offset needs
    // 64-bit arithmetic.
    const std::int64_t next = 80 + std::int64_t{kLength};
    {
        std::vector<std::uint8_t> bytes(big.begin(), big.end());
        test::WriteBytes(path, bytes);
        // Extending the file with truncate leaves the data as a sparse hole, so no 2 GiB are
        // actually written.
        ASSERT_EQ(::truncate(path.c_str(), next), 0);
        // Appends the Logs/Basename record that a write would produce, right after the huge data.
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(kKnownRecord.data()),
                  static_cast<std::streamsize>(kKnownRecord.size()));
    }
    TDataFile file(path, CodePage(1252));
    EXPECT_EQ(file.ReadString("Logs", "Basename", "absent"), "Tag");
    EXPECT_EQ(file.ReadString("logs", "$test", "absent"), "Tag");
}

TEST(DataFile, ReportsOpenAndCreateFailuresWithTheFullPath) {
    TempFolder dir;
    try {
        // A relative path is reported in the message as the full path, with the current directory
        // and strerror's text.
        TDataFile file("no-such-folder-for-quendrix/Quendrix.ini", CodePage(1252));
        ADD_FAILURE() << "created";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" +
                                             std::filesystem::current_path().string() +
                                             "/no-such-folder-for-quendrix/Quendrix.ini\". "
                                             "No such file or directory");
    }
    try {
        // A folder can be opened but is not a file, so this throws EFOpenError with "Is a
        // directory".
        TDataFile file(dir.Path(), CodePage(1252));
        ADD_FAILURE() << "opened a folder";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.Path() + "\". Is a directory");
    }
    const std::string fifo = dir.File("fifo");
    // A FIFO is also refused, with EFOpenError.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW((TDataFile{fifo, CodePage(1252)}), EFOpenError);
}

// An opener that created the file holds it against every other opener, even after a save puts a
// new file in place; a file that already existed can be opened by several openers at once.
TEST(DataFile, HoldsANewFileExclusivelyAndSharesAnExistingOne) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    {
        TDataFile created(path, CodePage(1252));
        // A second opener fails with the path in its message.
        EXPECT_THAT([&] { TDataFile second(path, CodePage(1252)); },
                    ::testing::ThrowsMessage<EFOpenError>(HasSubstr(path)));
        created.WriteInteger("Communications", "QXComPort", 4);
        // Still held after the write put a new file in place.
        EXPECT_THROW((TDataFile{path, CodePage(1252)}), EFOpenError);
    }
    TDataFile first(path, CodePage(1252));
    TDataFile second(path, CodePage(1252));
    first.WriteInteger("Communications", "QXComPort", 5);
    EXPECT_EQ(TDataFile(path, CodePage(1252)).ReadInteger("Communications", "QXComPort", 0), 5);
}

TEST(DataFile, SeesAndKeepsWhatAnotherOpenerWrote) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "saved.ini");
    TDataFile program(path, CodePage(1252));
    TDataFile tool(path, CodePage(1252));
    // Each read and write goes back to the file, so a value written by one opener is seen by the
    // other.
    tool.WriteInteger("Communications", "QXComPort", 5);
    EXPECT_EQ(program.ReadInteger("Communications", "QXComPort", 0), 5);
    program.WriteString("Logs", "Basename", "Lab");
    // Each save re-reads the file first, so the two writes here do not erase each other's records.
    tool.WriteString("Logs", "LogPath", "/srv/TagLogs");
    EXPECT_EQ(program.ReadString("Logs", "Basename", ""), "Lab");
    EXPECT_EQ(program.ReadString("Logs", "LogPath", ""), "/srv/TagLogs");
    EXPECT_EQ(program.ReadInteger("Communications", "QXComPort", 0), 5);
}

// A write that fails partway leaves the old file whole and leaves no other file in the folder.
TEST(DataFile, AFailedWriteLeavesTheOldFileWhole) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "saved.ini");
    // saved.ini is 84 + 84 + 80 + 22 = 270 bytes, beyond the 100-byte size limit, so the full new
    // file cannot be written.
    const auto before = ReadBytes(path);
    TDataFile file(path, CodePage(1252));
    {
        // The limit lasts only for this block; the checks after it run without it.
        test::FileSizeLimit limit(100);
        EXPECT_THAT([&] { file.WriteInteger("Communications", "QXComPort", 4); },
                    ::testing::ThrowsMessage<EFWriteError>("Cannot write file \"" + path +
                                                           "\". File too large"));
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(file.ReadInteger("Communications", "QXComPort", 0), 3);
    // Only the fixture remains in the folder; the failed write left no partial file behind.
    EXPECT_THAT(test::FolderEntries(dir.Path()), ElementsAre("saved.ini"));
}

// The save goes into the target file, and the link stays a symbolic link.
TEST(DataFile, WritesThroughASymbolicLinkIntoItsTarget) {
    TempFolder dir;
    const std::string target = CopyFixture(dir, "saved.ini");
    const std::string link = dir.File("Quendrix.ini");
    std::filesystem::create_symlink(target, link);
    TDataFile file(link, CodePage(1252));
    file.WriteInteger("Communications", "QXComPort", 8);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TDataFile(target, CodePage(1252)).ReadInteger("Communications", "QXComPort", 0), 8);
}

// Runs `body` in a child process as an ordinary user (when the tests run as
// root) and returns its exit status.
template <typename Body> int RunAsOrdinaryUser(Body body) {
    // The child runs `body` and exits with its result; the parent waits and gets that status back.
    const pid_t child = ::fork();
    if (child == 0) {
        // When run as root, the child switches to group and user 65534 so that permission checks
        // apply to it; if that switch fails, it exits with 99.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 98 means the child did not exit normally, for example because it was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// With the folder at 0555, no new file can be created next to the old one, so saves must rewrite
// the writable 0666 file itself.
TEST(DataFile, ChangesTheFileInPlaceWhenItsFolderIsReadOnly) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "saved.ini");
    std::filesystem::permissions(path, std::filesystem::perms(0666));
    // Write access to the folder is given back (0755) before the checks below.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0555));
    const int status = RunAsOrdinaryUser([&] {
        try {
            TDataFile file(path, CodePage(1252));
            file.WriteInteger("Communications", "QXComPort", 6);
            file.DeleteRecord("Logs", "Basename");
            if (file.ReadInteger("Communications", "QXComPort", 0) != 6)
                return 1;
            if (file.ReadString("Logs", "Basename", "gone") != "gone")
                return 2;
            return 0;
        } catch (const std::exception&) {
            return 3;
        }
    });
    EXPECT_EQ(status, 0);
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    // The replaced port moved to the end, and the deleted Basename is gone.
    EXPECT_THAT(RecordNames(*std::make_unique<TDataFile>(path, CodePage(1252))),
                ElementsAre(Pair("Logs", "LogPath"), Pair("Communications", "QXComPort")));
}

// A ReadOnly opener can read a file that a creating opener holds, refuses every write and delete,
// and does not create a missing file.
TEST(DataFile, OpenedForReadingItTakesNoLockNeedsNoWriteAccessAndChangesNothing) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    // The program made the file, so it holds it against every other writer.
    TDataFile program(path, CodePage(1252));
    program.WriteInteger("Communications", "QXComPort", 4);
    // The program created this file, so an ordinary opener is refused.
    EXPECT_THROW((TDataFile{path, CodePage(1252)}), EFOpenError);

    // The ReadOnly opener succeeds even while the program holds the file.
    TDataFile reader(path, CodePage(1252), DataFileSync::FlushToDisk, DataFileAccess::ReadOnly);
    EXPECT_EQ(reader.ReadInteger("Communications", "QXComPort", 0), 4);
    const std::vector<std::uint8_t> before = ReadBytes(path);
    EXPECT_THROW(reader.WriteInteger("Communications", "QXComPort", 5), EFWriteError);
    EXPECT_THROW(reader.DeleteRecord("Communications", "QXComPort"), EFWriteError);
    EXPECT_EQ(ReadBytes(path), before);
    // What the program saves later is read.
    program.WriteInteger("Communications", "QXComPort", 6);
    EXPECT_EQ(reader.ReadInteger("Communications", "QXComPort", 0), 6);

    // A user who may read the file but not write it.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    // At 0644 the ordinary user may read the file but not write it, and a ReadOnly opener still
    // works for them.
    const int status = RunAsOrdinaryUser([&] {
        try {
            TDataFile file(path, CodePage(1252), DataFileSync::FlushToDisk,
                           DataFileAccess::ReadOnly);
            return file.ReadInteger("Communications", "QXComPort", 0) == 6 ? 0 : 1;
        } catch (const std::exception&) {
            return 2;
        }
    });
    EXPECT_EQ(status, 0);

    // A missing file is not created.
    const std::string missing = dir.File("missing.ini");
    // A missing file gives EFOpenError instead of being created.
    EXPECT_THROW(
        (TDataFile{missing, CodePage(1252), DataFileSync::FlushToDisk, DataFileAccess::ReadOnly}),
        EFOpenError);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace qx
