/*
 * Tests the reading of a folder of CSV tube logs: the streaming record parser, the splitter for
 * rows whose quoted fields hold undoubled quotes, time-of-day parsing, tube keys, and the folder
 * scan that merges each day's Read and Write files into one tube history with counts of what it
 * skipped. The free tests feed bytes or fields straight to one piece at a time. The fixture writes
 * real log files into a temporary folder, through AppendCsvRow or as raw bytes, and reads them
 * back with ReadTubeHistory or ScanTubeHistory. Many cases build damaged input, such as cut rows,
 * open quotes, junk files, a FIFO or a file removed during the scan, and check both the rows that
 * survive and the counts. EarlierVersionRow builds the older row text that the splitter tests and
 * the scan tests share.
 */
#include "quendrix/records/CsvHistory.h"

#include "CsvTestSupport.h"
#include "quendrix/log/CsvLog.h"
#include "quendrix/log/DateTimeText.h"

#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

namespace qx {
namespace {

using test::SampleFields;
using test::WriteFile;

// The Western code page, used by every TubeKey::ForTube call that is not testing case folding.
const CodePage kWestern(CodePage::kWestern);

// --- records ----------------------------------------------------------------

struct ParsedRecord {
    // Complete, Cut or TooLong. operator<< below prints these as ok, cut and too long.
    CsvRecordParser::Record kind;
    // Owned copies of the parser's fields, so records can be kept and compared after the callback
    // returns.
    std::vector<std::string> fields;
    // Defaulted equality lets EXPECT_EQ compare whole vectors of records, kind and fields alike.
    bool operator==(const ParsedRecord&) const = default;
};

// Prints a record in gtest failure messages. A complete record of a and an empty field shows as
// ok[<a><>], so empty fields stay visible.
std::ostream& operator<<(std::ostream& out, const ParsedRecord& r) {
    out << (r.kind == CsvRecordParser::Record::Complete ? "ok"
            : r.kind == CsvRecordParser::Record::Cut    ? "cut"
                                                        : "too long")
        << "[";
    for (const auto& f : r.fields)
        out << "<" << f << ">";
    return out << "]";
}

// Parses `bytes` fed in pieces of `piece` bytes (0: all at once).
std::vector<ParsedRecord> Parse(const std::string& bytes, std::size_t piece = 0) {
    std::vector<ParsedRecord> records;
    // Each record is copied into an owned ParsedRecord inside the callback, so the result does not
    // depend on how long the view's fields live.
    CsvRecordParser parser([&](const CsvRecordParser::RecordView& record) {
        records.push_back({record.kind, {record.fields.begin(), record.fields.end()}});
    });
    // A piece of 0 means one Feed of everything. bytes.size() + 1 is larger than the input, so the
    // loop below runs once, or not at all for empty input.
    if (piece == 0)
        piece = bytes.size() + 1;
    // With a piece of 1, every byte is its own Feed, so a doubled quote or a CR LF is split across
    // calls. The last substr may be shorter than piece.
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        parser.Feed(std::string_view(bytes).substr(at, piece));
    // Finish yields what is left without a line end. This is where the cases with no final line
    // end, or cut inside quotes, get their last record.
    parser.Finish();
    return records;
}

// Each case is parsed whole, one byte at a time and two bytes at a time, and must give the same
// records each way. This checks the state carried between Feed calls at every split point. The
// earlier-version cases show that undoubled quotes still read. The cut case shows that an unclosed
// quote at the end becomes a Cut record with no fields, not a partial row.
TEST(CsvRecordParser, ReadsRfc4180AndTheRowsOfEarlierVersions) {
    using R = CsvRecordParser::Record;
    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<ParsedRecord> records;
    } cases[] = {
        {"plain", "a,b,c\r\n", {{R::Complete, {"a", "b", "c"}}}},
        {"quoted comma and doubled quotes",
         "\"x,y\",\"he said \"\"hi\"\"\",z\r\n",
         {{R::Complete, {"x,y", "he said \"hi\"", "z"}}}},
        {"line break inside quotes", "\"one\r\ntwo\",b\r\n", {{R::Complete, {"one\r\ntwo", "b"}}}},
        {"empty fields and quoted empty", ",\"\",\r\n", {{R::Complete, {"", "", ""}}}},
        {"LF, CR and no end at all",
         "a,b\nc,d\re,f",
         {{R::Complete, {"a", "b"}}, {R::Complete, {"c", "d"}}, {R::Complete, {"e", "f"}}}},
        {"empty lines are no records", "\r\n\r\na\r\n\n", {{R::Complete, {"a"}}}},
        {"earlier version: undoubled quotes inside the quoted sample fields",
         "\"say \"hi\" now\",x\r\n",
         {{R::Complete, {"say \"hi\" now", "x"}}}},
        {"earlier version: a quote inside an unquoted field",
         "P\"1,b\r\n",
         {{R::Complete, {"P\"1", "b"}}}},
        {"cut inside a quoted field at the end",
         "a,b\r\nc,\"still bein",
         {{R::Complete, {"a", "b"}}, {R::Cut, {}}}},
        {"a closed quote at the very end is whole", "a,\"b\"", {{R::Complete, {"a", "b"}}}},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(2)})
            EXPECT_EQ(Parse(c.bytes, piece), c.records) << c.what << ", pieces of " << piece;
    }
}

// Three ways to overflow are tested: an unquoted field three times kMaxRecordBytes long, the same
// field inside quotes, and a line of ten times kMaxFields commas. Each becomes one TooLong record,
// and the row after them still parses Complete, so the parser finds its footing again at the next
// line end.
TEST(CsvRecordParser, DropsARecordTooLongToHoldAndGoesOn) {
    const std::string endless(3 * CsvRecordParser::kMaxRecordBytes, 'x');
    const std::string commas(10 * CsvRecordParser::kMaxFields, ',');
    const auto records =
        Parse(endless + "\r\n\"" + endless + "\"\r\n" + commas + "\r\nnext,row\r\n", 1 << 16);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].kind, CsvRecordParser::Record::TooLong);
    EXPECT_EQ(records[1].kind, CsvRecordParser::Record::TooLong);
    EXPECT_EQ(records[2].kind, CsvRecordParser::Record::TooLong);
    EXPECT_EQ(records[3], (ParsedRecord{CsvRecordParser::Record::Complete, {"next", "row"}}));
}

// The quote opened in the first line never closes. The parser must give up on it, return the first
// line as Cut, and read every following line again as rows of their own.
TEST(CsvRecordParser, AQuoteLeftOpenGivesItsFirstLineBackAndTheRestIsReadAgain) {
    using R = CsvRecordParser::Record;
    // Six more lines than kMaxRecordLineEnds, so the open quote runs past the limit before
    // anything could close it.
    const std::size_t lines = CsvRecordParser::kMaxRecordLineEnds + 6;
    std::string bytes = "a,\"open\r\n";
    std::vector<ParsedRecord> expected = {{R::Cut, {}}};
    for (std::size_t i = 0; i < lines; ++i) {
        // Inside the open quote, each "" reads as an escaped quote, so none of these lines closes
        // it. Read again from the line start, each one is a complete row of x and two empty
        // fields.
        bytes += "x,\"\",\"\"\r\n";
        expected.push_back({R::Complete, {"x", "", ""}});
    }
    // A comment of fewer lines is one record.
    std::string comment = "a,\"";
    // Exactly kMaxRecordLineEnds line ends inside one quoted field, so the limit itself is still
    // accepted as a single record.
    for (std::size_t i = 0; i < CsvRecordParser::kMaxRecordLineEnds; ++i)
        comment += "line\r\n";
    // substr(3) drops the leading a," and leaves the field's own text, to which end is appended.
    expected.push_back({R::Complete, {"a", comment.substr(3) + "end", "b"}});
    bytes += comment + "end\",b\r\n";
    // A piece of 7 adds split points that fall at a different place in each 9-byte row.
    for (const std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(7)})
        EXPECT_EQ(Parse(bytes, piece), expected) << "pieces of " << piece;
}

// The row has more commas and quotes than its columns account for. The splitter finds the two
// quoted fields at their fixed columns (sample reference and comments) and returns exactly
// CsvColumnCount fields.
TEST(SplitEarlierVersionRow, SplitsAtTheQuotedSampleFields) {
    const auto row = SplitEarlierVersionRow(
        "t,op,id,A,1,ZQ,TA,d,3,M, .   ,Clear,\"R\"1\",\"a, \"b\"\",P,Pumped,s,100,e,95");
    ASSERT_TRUE(row.has_value());
    ASSERT_EQ(row->size(), std::size_t(CsvColumnCount));
    EXPECT_EQ((*row)[CsvSampleRef], "R\"1");
    EXPECT_EQ((*row)[CsvSampleComments], "a, \"b\"");
    EXPECT_EQ((*row)[CsvPumpRef], "P");
    EXPECT_EQ((*row)[CsvEndFlowRate], "95");
    // The rejected lines: one with too few fields; one with the right count but those two columns
    // unquoted; and one where the two columns are a single quoted RC, which leaves the count one
    // short.
    for (const char* line : {"a,b,c", "1,2,3,4,5,6,7,8,9,10,11,12,R,C,15,16,17,18,19,20",
                             "1,2,3,4,5,6,7,8,9,10,11,12,\"RC\",15,16,17,18,19,20"})
        EXPECT_FALSE(SplitEarlierVersionRow(line).has_value()) << line;
}

// A row as the earlier version wrote it: only the sample reference and the
// comments quoted, nothing inside any field doubled or quoted.
std::string EarlierVersionRow(const CsvFields& fields) {
    std::string line;
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const bool quoted = c == CsvSampleRef || c == CsvSampleComments;
        line += (c ? "," : "") + std::string(quoted ? "\"" : "") + fields[c] + (quoted ? "\"" : "");
    }
    return line;
}

// Each row has one comma more than its columns in some list-name field, and the splitter must tell
// which field holds it. It uses the fields' known forms and, when given, the lab's lists. If two
// splits stay possible, it returns no row rather than guess.
TEST(SplitEarlierVersionRow, ACommaInAListNameIsPlacedByTheOtherFieldsOrByTheLists) {
    KnownListNames lists;
    lists.tubeTypes = {"ZQ", "PE"};
    lists.adsorbents = {"Tenax TA", "Tenax GR"};
    lists.methods = {"Method 1"};
    lists.statuses = {"Clear", "Sampled"};
    // Copied, then left knowing only PE as a tube type, so ZQ is unknown and the adsorbent split
    // cannot be confirmed.
    KnownListNames neither = lists; // no name that tells the two splits apart
    neither.tubeTypes = {"PE"};
    auto Fields = [](const char* type, const char* adsorbent, const char* method,
                     const char* status) {
        CsvFields f = test::SampleFields("3/9/2026 9:00:00 AM", "Write Tube Info");
        f[CsvTubeType] = type;
        f[CsvAdsorbentPacking] = adsorbent;
        f[CsvTdMethod] = method;
        f[CsvTubeStatus] = status;
        // Every row carries the same quoted comment with a comma and quotes in it, so only the
        // list-name comma is left for the splitter to place.
        f[CsvSampleComments] = "a, \"b\"";
        return f;
    };
    // ZQ followed by a two-part adsorbent. The comma could close the tube type or sit inside the
    // adsorbent, so only the lists can settle it.
    const CsvFields multiBed = Fields("ZQ", "Tenax TA, Carbograph 1TD", "Method 1", "Clear");
    const struct Case {
        const char* what;
        CsvFields fields;
        KnownListNames lists;
        bool found;
    } cases[] = {
        {"a status typed with a comma: only it can take the comma",
         Fields("ZQ", "Tenax TA", "Method 1", "Used, to clean"),
         {},
         true},
        {"a method: the cycles and the ratio place the comma",
         Fields("ZQ", "Tenax TA", "TD, split 10:1", "Clear"),
         {},
         true},
        {"an adsorbent: the known tube type places the comma", multiBed, lists, true},
        {"the same without the lists: the tube type's or the adsorbent's", multiBed, {}, false},
        {"the same when the lists know neither tube type", multiBed, neither, false},
        {"two commas, in the adsorbent and in a typed status",
         Fields("ZQ", "Tenax TA, Carbograph 1TD", "Method 1", "Used, to clean"), lists, true},
    };
    for (const Case& c : cases) {
        // The earlier form is built from the expected fields, so a found row must give back those
        // very fields.
        const auto row = SplitEarlierVersionRow(EarlierVersionRow(c.fields), c.lists);
        ASSERT_EQ(row.has_value(), c.found) << c.what;
        if (row) {
            // CsvFields is compared as a vector of strings, so every column must land where it
            // was.
            EXPECT_EQ(*row, std::vector<std::string>(c.fields.begin(), c.fields.end())) << c.what;
        }
    }
    // Extra commas in a row that names no operation are no list name's.
    CsvFields odd = Fields("ZQ", "Tenax TA", "Method 1", "Used, to clean");
    odd[CsvOperation] = "Read";
    EXPECT_FALSE(SplitEarlierVersionRow(EarlierVersionRow(odd), lists).has_value());
}

// --- times and tubes --------------------------------------------------------

TEST(TimeOfDaySeconds, FindsTheTimeInRegionalTexts) {
    // TimeOfDaySeconds gives seconds since midnight, e.g. 2:05:09 PM is 14 * 3600 + 5 * 60 + 9 =
    // 50709. 12 AM counts as hour 0 and 12 PM as hour 12. Dots may separate the parts. An hour of
    // 25 or a second of 60 gives nullopt. A text with a date and no time gives 0.
    const struct {
        const char* text;
        std::optional<int> seconds;
    } cases[] = {
        {"06/12/2026 09:30:00", 9 * 3600 + 30 * 60},
        {"12/6/2026 2:05:09 PM", 14 * 3600 + 5 * 60 + 9},
        {"12/6/26 12:00:01 AM", 1},
        {"12/6/26 12:30:00 PM", 12 * 3600 + 30 * 60},
        {"06.12.26 14:30:00", 14 * 3600 + 30 * 60},
        {"6. 12. 2026 14.30.05", 14 * 3600 + 30 * 60 + 5},
        {"06.12.2026", 0}, // midnight shows the date alone
        {"06.12.26", 0},
        {"06/12/2026 25:00:00", std::nullopt},
        {"06/12/2026 23:59:60", std::nullopt},
        {"06/12/2026 9:30:00", 9 * 3600 + 30 * 60},
        {"x 1:02:03", 3723},
        // The last time that is one, and the text after it is no day period.
        {"06/12/2026 09:30:00 99:00:00", 9 * 3600 + 30 * 60},
        {"06/12/2026 09:30:00 1:00:00", 3600},
        {"12:34:56", 0}, // no blank: a date alone
        {"not a time at all", std::nullopt},
    };
    // The text is streamed on failure, so a failing case names its input.
    for (const auto& c : cases)
        EXPECT_EQ(TimeOfDaySeconds(c.text), c.seconds) << c.text;
}

// A tag key compares the tag ID with blanks trimmed. A tube key compares the letter without case
// and the number by its value, so leading zeros do not count.
TEST(TubeKey, MatchesByTagIdOrByLetterAndNumber) {
    CsvFields row = SampleFields("06/12/2026 09:30:00", "Read TAG");
    row[CsvTagNumber] = "20070530-0042";
    row[CsvTubeLetter] = "b";
    row[CsvTubeNumber] = "0042";

    // The blanks around the key's tag ID are ignored, but a shorter ID that is only a prefix does
    // not match.
    EXPECT_TRUE(TubeKey::ForTag(" 20070530-0042 ").Matches(row));
    EXPECT_FALSE(TubeKey::ForTag("20070530-004").Matches(row));
    // 42, 042 and the row's 0042 are the same number, while 421 is not. An empty letter matches
    // nothing.
    EXPECT_TRUE(TubeKey::ForTube("B", "42", kWestern).Matches(row));
    EXPECT_TRUE(TubeKey::ForTube("b", "042", kWestern).Matches(row));
    EXPECT_FALSE(TubeKey::ForTube("C", "42", kWestern).Matches(row));
    EXPECT_FALSE(TubeKey::ForTube("B", "421", kWestern).Matches(row));
    EXPECT_FALSE(TubeKey::ForTube("", "42", kWestern).Matches(row));

    // Nothing to look for finds nothing, not every row without an ID.
    row[CsvTagNumber] = " ";
    EXPECT_FALSE(TubeKey::ForTag("").Matches(row));
    // An empty tag ID and a blank tube number both make a key that is not Valid.
    EXPECT_FALSE(TubeKey::ForTag("").Valid());
    EXPECT_FALSE(TubeKey::ForTube("B", " ", kWestern).Valid());
}

// The bytes a key says every row it matches holds are in the text of every
// such row as the log writes it, so a scan that skips rows lacking them
// skips none of the tube's; and the scan gives the same rows with them as
// without.
TEST(TubeKey, EveryRowItMatchesHoldsTheBytesItMustHold) {
    struct Case {
        std::string tagId, letter, number;
    };
    // These rows hold blanks, leading zeros, commas and quotes, which CsvRowText writes with
    // quoting or doubling. So the written text differs from the field values, and that is where
    // MustHold could go wrong.
    const std::vector<Case> rows = {
        {"20070530-0042", "b", "0042"}, {" T-7 ", "A", "7"},
        {"T-7b", "A", " 007 "},         {"T,1", "C", "0"},
        {"T\"1", "C", "000"},           {"T-9", "D", "12a"},
        {"T-10", "E", "\"12\""},        {"T-11", "F", "1,2"},
        {"20070530-004", "b", "421"},
    };
    const std::vector<TubeKey> keys = {
        TubeKey::ForTag("20070530-0042"),
        TubeKey::ForTag("T-7"),
        TubeKey::ForTag("T,1"),
        TubeKey::ForTag("T\"1"),
        TubeKey::ForTube("B", "42", kWestern),
        TubeKey::ForTube("a", "0007", kWestern),
        TubeKey::ForTube("c", "0", kWestern),
        TubeKey::ForTube("D", "12a", kWestern),
        TubeKey::ForTube("E", "\"12\"", kWestern),
        TubeKey::ForTube("F", "1,2", kWestern),
    };
    // One file with the header and all nine rows, used below for the folder scans.
    std::string file = std::string(kCsvHeader) + "\r\n";
    for (const Case& c : rows) {
        CsvFields row = SampleFields("06/12/2026 09:30:00", "Read TAG");
        row[CsvTagNumber] = c.tagId;
        row[CsvTubeLetter] = c.letter;
        row[CsvTubeNumber] = c.number;
        file += CsvRowText(row) + "\r\n";
        for (const TubeKey& key : keys) {
            if (key.Matches(row)) {
                // Whenever a key matches a row, its MustHold bytes must appear in that row's
                // written text. For example, the key for number 42 matches the row number 0042,
                // and its bytes must still be found there.
                EXPECT_NE(CsvRowText(row).find(key.MustHold()), std::string::npos)
                    << c.tagId << " " << c.number << " must hold " << key.MustHold();
            }
        }
    }
    // The process ID in the folder name keeps concurrent test runs from sharing the folder.
    const auto tmp =
        std::filesystem::temp_directory_path() / ("must-hold-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp);
    // Named like the program's Read logs for base Tag, so ScanLogFolder takes it as a log file.
    WriteFile((tmp / "Tag_Read_20261206.csv").string(), file);
    for (const TubeKey& key : keys) {
        std::vector<std::string> withBytes, without;
        // Each key is scanned twice: once with mustHold set, letting the scan skip rows whose text
        // lacks the bytes, and once without. The two lists of tag IDs must be equal.
        for (auto* found : {&withBytes, &without}) {
            LogScanCallbacks scan;
            scan.keep = [&key](const LogRow& row) { return key.Matches(row); };
            if (found == &withBytes)
                scan.mustHold = key.MustHold();
            scan.row = [found](const LogFileInfo&, const LogRow& row) {
                found->emplace_back(row[CsvTagNumber]);
            };
            // counts.rows is 9 in both passes. It counts every row of the file, not only the kept
            // ones, whether or not mustHold skipped some.
            EXPECT_EQ(ScanLogFolder(tmp.string(), "Tag", {}, scan).counts.rows, 9);
        }
        EXPECT_EQ(withBytes, without) << key.MustHold();
        // Every key matches at least one row, so the equality above is not met by two empty lists.
        EXPECT_FALSE(without.empty()) << key.MustHold();
    }
    std::filesystem::remove_all(tmp);
}

// A tube letter ignores case by the code page's own letters: in Central
// European "\xB3" is "ł" and "\xA3" its capital "Ł"; in Western European
// the same bytes are "³" and "£", no pair.
TEST(TubeKeyTest, LettersIgnoreCaseByTheCodePage) {
    // Every field starts empty, and only the tag, letter and number are set.
    CsvFields row{};
    row[CsvTagNumber] = "T-1";
    row[CsvTubeLetter] = "\xA3";
    row[CsvTubeNumber] = "7";
    const CodePage centralEuropean(1250);
    EXPECT_TRUE(TubeKey::ForTube("\xB3", "7", centralEuropean).Matches(row));
    EXPECT_TRUE(TubeKey::ForTube("\xA3", "7", centralEuropean).Matches(row));
    EXPECT_FALSE(TubeKey::ForTube("\xB3", "7", kWestern).Matches(row));
    // L is neither of the two bytes, so it must not match under either code page.
    EXPECT_FALSE(TubeKey::ForTube("L", "7", centralEuropean).Matches(row));
}

// --- folders ----------------------------------------------------------------

class CsvHistoryTest : public ::testing::Test {
protected:
    // The temporary folder can fail to be made. Every test here writes into it, so the test stops
    // at once if it is missing.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    std::string Folder() const { return dir_.path().toStdString(); }
    std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }

    // Appends a row as the program logs it, on `day` at `time`.
    void Log(CsvLogKind kind, const QDate& day, const QTime& time, const std::string& operation,
             const std::string& tagId, const std::string& number, const std::string& status,
             const std::string& base = "Tag") {
        const QDateTime when(day, time);
        // The Time column is text_'s rendering of when: month first with AM/PM, and the date alone
        // at midnight, as the expected operations below show.
        CsvFields row = SampleFields(text_.DateTime(when), operation);
        row[CsvTagNumber] = tagId;
        row[CsvTubeNumber] = number;
        row[CsvTubeStatus] = status;
        // The comment holds a comma and quotes, so every logged row goes through quoting and
        // doubling.
        row[CsvSampleComments] =
            operation + ", at \"" + when.toString("HH:mm").toStdString() + "\"";
        // AppendCsvRow picks the file from base, kind and day. Written() makes the test fail if
        // the row was not stored.
        ASSERT_TRUE(AppendCsvRow(Folder(), base, kind, when, row, CodePage(1252)).Written());
    }

    // One operation@time entry per row, in history order, so a whole history compares as one
    // vector.
    static std::vector<std::string> Operations(const TubeHistory& history) {
        std::vector<std::string> ops;
        for (const HistoryRow& row : history.rows)
            ops.push_back(row.fields[CsvOperation] + "@" + row.fields[CsvTime]);
        return ops;
    }

    // en_US with code page 1252 gives the month-first Time texts that the expected strings use.
    DateTimeText text_{CodePage(1252), QLocale("en_US")};
    QTemporaryDir dir_;
};

const QDate kDay1(2026, 3, 9);
const QDate kDay2(2026, 3, 10);

// Rows are logged out of order and across both kinds of file. The history must interleave each
// day's Read and Write rows by time, and order the days by file.
TEST_F(CsvHistoryTest, RowsOfOneTubeComeInDateOrderWithTheDaysTwoFilesMerged) {
    // Written out of order on purpose: the files' dates and times decide.
    Log(CsvLogKind::Write, kDay2, QTime(9, 0, 0), "Write Sample Start", "T-1", "42", "Sampled");
    Log(CsvLogKind::Read, kDay2, QTime(8, 0, 0), "Read TAG", "T-1", "42", "Clear");
    Log(CsvLogKind::Read, kDay2, QTime(13, 0, 0), "Read TAG", "T-1", "42", "Sampled");
    Log(CsvLogKind::Write, kDay2, QTime(14, 30, 0), "Write Sample End", "T-1", "42", "Sampled");
    Log(CsvLogKind::Read, kDay1, QTime(17, 0, 0), "Read Tube Info", "T-1", "42", "Clear");
    Log(CsvLogKind::Read, kDay1, QTime(11, 0, 0), "Read TAG", "T-2", "43", "Clear");
    // The midnight row shows its date alone, as its expected entry shows, and it still sorts
    // first.
    Log(CsvLogKind::Write, kDay1, QTime(0, 0, 0), "Write Tube Info", "T-1", "42", "Clear");
    // Another base name's files are left alone, and counted.
    Log(CsvLogKind::Read, kDay1, QTime(10, 0, 0), "Read TAG", "T-1", "42", "Clear", "Other");

    // Only T-1's rows are kept. T-2's row and the Other file must not appear.
    const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
    EXPECT_EQ(history.result.status, HistoryScanResult::Status::Done);
    EXPECT_EQ(Operations(history), (std::vector<std::string>{
                                       "Write Tube Info@3/9/2026",
                                       "Read Tube Info@3/9/2026 5:00:00 PM",
                                       "Read TAG@3/10/2026 8:00:00 AM",
                                       "Write Sample Start@3/10/2026 9:00:00 AM",
                                       "Read TAG@3/10/2026 1:00:00 PM",
                                       "Write Sample End@3/10/2026 2:30:00 PM",
                                   }));
    EXPECT_EQ(history.rows[0].fileName, "Tag_Write_20260309.csv");
    EXPECT_EQ(history.rows[0].kind, CsvLogKind::Write);
    EXPECT_EQ(history.rows[3].fields[CsvSampleComments], "Write Sample Start, at \"09:00\"");
    // Four log files: Read and Write for each of the two days. The Other base's file is counted
    // apart.
    EXPECT_EQ(history.result.counts.logFiles, 4);
    EXPECT_EQ(history.result.counts.otherBaseFiles, 1);
    // rows counts all seven rows in the Tag files, T-2's included, while the history holds T-1's
    // six.
    EXPECT_EQ(history.result.counts.rows, 7);
    EXPECT_EQ(history.result.counts.unreadableFiles, 0);
    EXPECT_EQ(history.result.counts.badRows, 0);

    const HistorySummary summary = SummarizeHistory(history.rows);
    EXPECT_EQ(summary.firstSeen, "2026-03-09 00:00:00");
    EXPECT_EQ(summary.lastSeen, "2026-03-10 14:30:00");
    EXPECT_EQ(summary.samples, 1);
    // samples is 1 and writes is 3, matching the three Write rows, of which one is Write Sample
    // Start.
    EXPECT_EQ(summary.writes, 3);
    EXPECT_EQ(summary.statusChanges, 1); // Clear ... Clear, Sampled ... Sampled
    // The text says 6 rows, the history's own count, not the 7 of counts.rows. Singular words
    // (sample, status change) follow counts of one.
    EXPECT_EQ(HistorySummaryText(summary, history.result.counts),
              "First seen 2026-03-09 00:00:00, last seen 2026-03-10 14:30:00: 6 rows, 1 sample, "
              "3 writes, 1 status change");

    // Log leaves the letter that SampleFields gives, and the key's A matches it. 0043 equals the
    // logged 43, which picks out T-2's single row.
    const TubeHistory byNumber =
        ReadTubeHistory(Folder(), "Tag", TubeKey::ForTube("A", "0043", kWestern));
    ASSERT_EQ(byNumber.rows.size(), 1u);
    EXPECT_EQ(byNumber.rows[0].fields[CsvTagNumber], "T-2");
}

// One folder of PCs of several locales: the summary gives its times in one
// form, each read the way its row's Time column shows; a time that cannot be
// read stays as logged.
TEST(HistorySummary, GivesTheTimesOfEveryLocaleInOneForm) {
    // A HistoryRow with the fields, the Read kind, an empty file name and the file's date text.
    const auto row = [](const char* time, const char* date) {
        return HistoryRow{SampleFields(time, "Read TAG"), CsvLogKind::Read, "", date};
    };
    // However each Time column is written (day first, month first, dots, ISO, 12- or 24-hour), the
    // summary gives year-month-day with a 24-hour time. A date alone shows as 00:00:00.
    const struct Case {
        const char* what;
        std::vector<HistoryRow> rows;
        const char* first;
        const char* last;
    } cases[] = {
        {"day first, then month first",
         {row("09/03/2026 08:00:00", "20260309"), row("3/12/2026 4:05:00 PM", "20260312")},
         "2026-03-09 08:00:00",
         "2026-03-12 16:05:00"},
        {"Polish, then ISO",
         {row("10.03.2026 07:30:00", "20260310"), row("2026-03-11", "20260311")},
         "2026-03-10 07:30:00",
         "2026-03-11 00:00:00"},
        {"unreadable stays as logged",
         {row("not a time", "20260310"), row("11/03/2026 09:00:00", "20260311")},
         "not a time",
         "2026-03-11 09:00:00"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case's name to every failure inside this iteration.
        SCOPED_TRACE(c.what);
        const HistorySummary summary = SummarizeHistory(c.rows);
        EXPECT_EQ(summary.firstSeen, c.first);
        EXPECT_EQ(summary.lastSeen, c.last);
    }
}

TEST_F(CsvHistoryTest, BadFilesAndRowsAreSkippedAndCounted) {
    Log(CsvLogKind::Read, kDay1, QTime(9, 0, 0), "Read TAG", "T-1", "42", "Clear");
    Log(CsvLogKind::Read, kDay2, QTime(9, 0, 0), "Read TAG", "T-1", "42", "Clear");
    // A row cut off in the middle of its quoted comments while being
    // written, and a row of too few fields, in files that are otherwise good.
    const std::string good = CsvRowText(SampleFields("3/10/2026 10:00:00 AM", "Read TAG"));
    {
        // Appends to the second day's Read file, behind the row Log wrote there.
        std::ofstream out(PathOf("Tag_Read_20260310.csv"), std::ios::app | std::ios::binary);
        // A short row of five fields, then a row cut just after north in its quoted comments, with
        // no line end after it.
        out << "3/10/2026 9:30:00 AM,Read TAG,T-1,too,few\r\n"
            << good.substr(0, good.find("north") + 5);
    }
    // An earlier version's file: no header, quotes inside the comments left
    // undoubled; its row still reads.
    WriteFile(PathOf("Tag_Write_20260308.csv"),
              "3/8/2026 4:00:00 PM,Write Tube Info,T-1,A,42,ZQ,Tenax TA,1/1/2000,3,Method 1,"
              "1.250,Clear,\"S1\",\"new \"batch\" tube\",P01,Pumped,3/8/2026,100,3/8/2026,100\r\n"
              "3/8/2026 5:00:00 PM,Write Sample Start,T-1,A,42,ZQ,Tenax TA,1/1/2000,3,Method 1,"
              "1.250,Clear,\"S2\",\"site \"B\"\",P01,Pumped,3/8/2026,100,3/8/2026,100\r\n"
              "3/8/2026 6:00:00 PM,Write Sample End,T-1,A,42,ZQ,Tenax TA,1/1/2000,3,Method 1,"
              "1.250,Clear,\"S2\",\"two\r\nlines\",P01,Pumped,3/8/2026,100,3/8/2026,100\r\n");
    // Names of log files that are no readable log files.
    std::filesystem::create_directory(PathOf("Tag_Read_20260301.csv"));
    // A FIFO with the log name. A reader treating it as a file would wait for a writer, so the
    // scan must count it as unreadable without stalling.
    ASSERT_EQ(::mkfifo(PathOf("Tag_Write_20260302.csv").c_str(), 0600), 0);
    std::string junk;
    // 200000 bytes that are no log text, not from any valid row.
    for (int i = 0; i < 200000; ++i)
        junk += static_cast<char>((i * 7919 + 13) % 251);
    WriteFile(PathOf("Tag_Read_20260303.csv"), junk);
    // Removed between the listing and its turn.
    WriteFile(PathOf("Tag_Read_20260307.csv"), std::string(kCsvHeader) + "\r\n");

    int calls = 0;
    HistoryScanCallbacks callbacks;
    std::vector<HistoryRow> rows;
    callbacks.rows = [&](std::vector<HistoryRow>& day) {
        rows.insert(rows.end(), day.begin(), day.end());
    };
    // total must be 7, the count of listed log files. done never exceeds it.
    callbacks.progress = [&](int done, int total) {
        if (++calls == 1)
            std::filesystem::remove(PathOf("Tag_Read_20260307.csv"));
        EXPECT_EQ(total, 7);
        EXPECT_LE(done, total);
    };
    const HistoryScanResult result =
        ScanTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"), {}, callbacks);

    EXPECT_EQ(result.status, HistoryScanResult::Status::Done);
    EXPECT_EQ(result.counts.logFiles, 7);
    EXPECT_EQ(result.counts.unreadableFiles, 4); // folder, FIFO, junk, removed
    EXPECT_GE(result.counts.badRows, 3);         // the cut row, the short row, the junk
    // Five rows: the three from the earlier-version file, then one from each day's Read file. The
    // short and cut rows are gone.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].fields[CsvSampleComments], "new \"batch\" tube");
    // A comment ending in a quote: RFC 4180 would run on into the next row.
    EXPECT_EQ(rows[1].fields[CsvSampleComments], "site \"B\"");
    EXPECT_EQ(rows[1].fields[CsvPumpRef], "P01");
    EXPECT_EQ(rows[2].fields[CsvOperation], "Write Sample End");
    EXPECT_EQ(rows[2].fields[CsvSampleComments], "two\r\nlines");
    EXPECT_EQ(rows[3].fileName, "Tag_Read_20260309.csv");
    EXPECT_EQ(rows[4].fileName, "Tag_Read_20260310.csv");
    // Eight calls for seven files. The first call comes before the removed file is opened, since
    // its removal is then counted as an unreadable file.
    EXPECT_EQ(calls, 8);
    // The summary text reports the unreadable files with their count.
    EXPECT_NE(HistorySummaryText(SummarizeHistory(rows), result.counts)
                  .find("; 4 files could not be read; "),
              std::string::npos);
}

// --- rows that are hard to read --------------------------------------------

// A row of tube `tagId` read at `time`, with these sample fields.
CsvFields ReadRow(const std::string& time, const std::string& tagId, const std::string& ref,
                  const std::string& comments) {
    // Starts from SampleFields, so the tube number, pump reference and other columns keep their
    // sample values.
    CsvFields row = SampleFields(time, "Read TAG");
    row[CsvTagNumber] = tagId;
    row[CsvSampleRef] = ref;
    row[CsvSampleComments] = comments;
    return row;
}

// Header line ending in CR LF, prepended to files written in the current form.
const std::string kHeaderLine = std::string(kCsvHeader) + "\r\n";

TEST_F(CsvHistoryTest, ARowCutOffIsCountedAndNeverTakesTheRowsWrittenAfterIt) {
    // A power cut in the middle of an append leaves a row without its line
    // end; the next row goes on right behind it. Reads of tags without a
    // sample log an empty reference and comment ("",""), which leave an
    // open quote open.
    const CsvFields first = ReadRow("3/9/2026 8:00:00 AM", "T-1", "S-1", "north roof");
    const CsvFields cut =
        ReadRow("3/9/2026 9:00:00 AM", "T-1", "S-0042", "north roof, by the vent");
    // The empty reference and comment are written as "","", which inside an open quote read as
    // escaped quotes and do not close it.
    const CsvFields after[] = {ReadRow("3/9/2026 10:00:00 AM", "T-2", "", ""),
                               ReadRow("3/9/2026 11:00:00 AM", "T-1", "", ""),
                               ReadRow("3/9/2026 12:00:00 PM", "T-1", "S-3", "x")};
    // Only the 8 AM, 11 AM and noon rows of T-1 survive. The cut 9 AM row and the T-2 row joined
    // to it are lost.
    const std::vector<std::string> shown = {"Read TAG@3/9/2026 8:00:00 AM",
                                            "Read TAG@3/9/2026 11:00:00 AM",
                                            "Read TAG@3/9/2026 12:00:00 PM"};
    // Each cut is tried in the current form, with a header and doubled quotes, and in the earlier
    // form, with no header and no doubling.
    for (const bool earlier : {false, true}) {
        auto Text = [&](const CsvFields& row) {
            return earlier ? EarlierVersionRow(row) : CsvRowText(row);
        };
        const std::string cutText = Text(cut);
        const struct {
            const char* where;
            std::size_t at;
        } cuts[] = {
            {"in the comments", cutText.find("north roof, by") + 8},
            {"in the sample reference", cutText.find("S-0042") + 2},
            {"in the tube number", cutText.find(",123456,") + 4},
            {"in the pump reference", cutText.find(",P01,") + 3},
        };
        for (const auto& c : cuts) {
            const std::string what =
                std::string(earlier ? "earlier version, " : "") + "cut " + c.where;
            // Earlier-version files have no header line, so none is written for them.
            std::string bytes =
                (earlier ? "" : kHeaderLine) + Text(first) + "\r\n" + cutText.substr(0, c.at);
            for (const CsvFields& row : after)
                bytes += Text(row) + "\r\n";
            WriteFile(PathOf("Tag_Read_20260309.csv"), bytes);
            const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
            EXPECT_EQ(Operations(history), shown) << what;
            // The cut row, and T-2's row whose time is lost in it.
            EXPECT_EQ(history.result.counts.badRows, 2) << what;
            // rows counts only the three good rows. The cut row and T-2's row are in badRows
            // instead.
            EXPECT_EQ(history.result.counts.rows, 3) << what;
        }
    }
}

// The open quote is followed by more text than one record may hold, so the parser must give up and
// read the rows again, not drop the rest of the file.
TEST_F(CsvHistoryTest, AnOpenQuoteDoesNotTakeTheRestOfTheFileWithIt) {
    // Thousands of rows behind a cut one, more than one record may hold.
    const CsvFields cut = ReadRow("3/9/2026 7:00:00 AM", "T-1", "S-1", "north roof");
    const std::string cutText = CsvRowText(cut);
    // Cut three bytes into north, inside the quoted comments, with no line end.
    std::string bytes = kHeaderLine + cutText.substr(0, cutText.find("north") + 3);
    constexpr int kRows = 8000;
    for (int i = 0; i < kRows; ++i)
        bytes += CsvRowText(ReadRow("3/9/2026 8:00:00 AM", "T-1", "", "")) + "\r\n";
    // Confirms that the rows behind the cut outgrow kMaxRecordBytes, so the size limit and not
    // only the line-end limit is reached.
    ASSERT_GT(bytes.size(), CsvRecordParser::kMaxRecordBytes);
    WriteFile(PathOf("Tag_Read_20260309.csv"), bytes);
    const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
    // All rows but one come back. The bad rows are the cut one and the first row joined to it, as
    // in the test above.
    EXPECT_EQ(history.rows.size(), std::size_t(kRows - 1));
    EXPECT_EQ(history.result.counts.badRows, 2);
}

// Earlier-form comments that end in a quote, span two lines, or are entirely quoted must each end
// at their row. All five rows read back field for field, with no bad rows.
TEST_F(CsvHistoryTest, AnEarlierVersionsCommentEndingInAQuoteKeepsTheRowAfterIt) {
    const CsvFields rows[] = {
        ReadRow("3/8/2026 5:00:00 PM", "T-1", "S2", "site \"B\""),
        ReadRow("3/8/2026 6:00:00 PM", "T-1", "", "checked"),
        ReadRow("3/8/2026 7:00:00 PM", "T-1", "S3", "two\r\nlines"),
        ReadRow("3/8/2026 8:00:00 PM", "T-1", "", "\"quoted\""),
        ReadRow("3/8/2026 9:00:00 PM", "T-1", "", ""),
    };
    std::string bytes;
    for (const CsvFields& row : rows)
        bytes += EarlierVersionRow(row) + "\r\n";
    WriteFile(PathOf("Tag_Read_20260308.csv"), bytes);
    const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
    ASSERT_EQ(history.rows.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(history.rows[i].fields, rows[i]) << i;
    EXPECT_EQ(history.result.counts.badRows, 0);
}

TEST_F(CsvHistoryTest, EarlierRowsWithACommaInAListNameAreReadWithTheLabsLists) {
    // An empty comment, so the only ambiguous comma is the one in the list name.
    CsvFields multiBed = ReadRow("3/8/2026 4:00:00 PM", "T-1", "S1", "");
    multiBed[CsvAdsorbentPacking] = "Tenax TA, Carbograph 1TD";
    CsvFields used = ReadRow("3/8/2026 5:00:00 PM", "T-1", "S1", "");
    used[CsvTubeStatus] = "Used, to clean";
    WriteFile(PathOf("Tag_Write_20260308.csv"),
              EarlierVersionRow(multiBed) + "\r\n" + EarlierVersionRow(used) + "\r\n");

    // The lists know ZQ and the adsorbent's first part, which settles the multi-bed split. The
    // status comma is placed without lists, as the splitter test shows.
    KnownListNames lists;
    lists.tubeTypes = {"ZQ", "PE"};
    lists.adsorbents = {"Tenax TA"};
    const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"), lists);
    ASSERT_EQ(history.rows.size(), 2u);
    EXPECT_EQ(history.rows[0].fields, multiBed);
    EXPECT_EQ(history.rows[1].fields, used);
    EXPECT_EQ(history.result.counts.badRows, 0);

    // Without the lists the adsorbent's comma could as well be the tube
    // type's: that row is not guessed, and it is counted.
    const TubeHistory unsure = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
    ASSERT_EQ(unsure.rows.size(), 1u);
    EXPECT_EQ(unsure.rows[0].fields, used);
    EXPECT_EQ(unsure.result.counts.badRows, 1);
}

TEST_F(CsvHistoryTest, ColumnsAreFoundByTheNamesInTheHeader) {
    const CsvFields row = ReadRow("3/9/2026 9:00:00 AM", "T-1", "S-1", "north, roof");
    // The names of every column before the sample end time, i.e. all but the last two, joined as a
    // header would be.
    std::string first18;
    for (std::size_t c = 0; c < CsvSampleEndTime; ++c)
        first18 += (c ? "," : "") + std::string(CsvColumnName(c));
    CsvFields withoutEnd = row;
    // The last two columns are emptied, so this row's CsvRowText ends in two commas.
    withoutEnd[CsvSampleEndTime].clear();
    withoutEnd[CsvEndFlowRate].clear();
    const std::string rowText = CsvRowText(row);
    const std::string cutAtEnd = CsvRowText(withoutEnd);
    const struct {
        const char* what;
        std::string bytes;
        CsvFields expected;
    } cases[] = {
        {"two columns added by a later version",
         std::string(kCsvHeader) + ",Operator,Site\r\n" + rowText + ",J. Doe,\"Roof, north\"\r\n",
         row},
        {"the last two columns missing",
         first18 + "\r\n" + cutAtEnd.substr(0, cutAtEnd.size() - 2) + "\r\n", withoutEnd},
        {"no header line", rowText + "\r\n", row},
        {"the header", kHeaderLine + rowText + "\r\n", row},
    };
    for (const auto& c : cases) {
        WriteFile(PathOf("Tag_Read_20260309.csv"), c.bytes);
        const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
        ASSERT_EQ(history.rows.size(), 1u) << c.what;
        EXPECT_EQ(history.rows[0].fields, c.expected) << c.what;
        EXPECT_EQ(history.result.counts.badRows, 0) << c.what;
        EXPECT_EQ(history.result.counts.unreadableFiles, 0) << c.what;
    }
}

// A lower-case base and an upper-case extension make names that are not this base's logs.
TEST_F(CsvHistoryTest, NamesOfLogFilesCompareWithTheirCase) {
    // As the file system here compares them: these are other files.
    Log(CsvLogKind::Read, kDay1, QTime(9, 0, 0), "Read TAG", "T-1", "42", "Clear");
    const std::string row = CsvRowText(ReadRow("3/10/2026 9:00:00 AM", "T-1", "", "")) + "\r\n";
    WriteFile(PathOf("tag_Read_20260310.csv"), kHeaderLine + row);
    WriteFile(PathOf("Tag_Read_20260311.CSV"), kHeaderLine + row);
    const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
    EXPECT_EQ(history.rows.size(), 1u);
    // Only Log's own file counts as a log file. The lower-case base is the one other-base file,
    // and the upper-case extension falls in neither count.
    EXPECT_EQ(history.result.counts.logFiles, 1);
    EXPECT_EQ(history.result.counts.otherBaseFiles, 1);
}

// The process's peak resident set size as getrusage reports it, in KiB on Linux. It only ever
// rises, so a difference measures growth past the earlier peak.
long PeakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(CsvHistoryTest, AHundredMegabyteFileWithoutLineEndsIsSkippedWithoutBeingHeld) {
    {
        std::ofstream out(PathOf("Tag_Read_20260309.csv"), std::ios::binary);
        const std::string block(1 << 20, 'x');
        // One opening quote, then 100 MiB of x with no closing quote and no line end.
        out << "\"";
        for (int i = 0; i < 100; ++i)
            out << block;
    }
    const long before = PeakResidentKiB();
    const TubeHistory history = ReadTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"));
    EXPECT_EQ(history.result.counts.unreadableFiles, 1);
    // The whole file is one bad record, and the file itself is counted unreadable.
    EXPECT_EQ(history.result.counts.badRows, 1);
    EXPECT_TRUE(history.rows.empty());
    // The peak may grow less than 16 MiB, far below the file's 100 MiB, so the reader cannot have
    // held the file or the record whole.
    EXPECT_LT(PeakResidentKiB() - before, 16 * 1024) << "KiB more at the peak";
}

TEST_F(CsvHistoryTest, AScanCanBeCancelledAndAMissingFolderIsReported) {
    Log(CsvLogKind::Read, kDay1, QTime(9, 0, 0), "Read TAG", "T-1", "42", "Clear");
    Log(CsvLogKind::Read, kDay2, QTime(9, 0, 0), "Read TAG", "T-1", "42", "Clear");
    std::atomic<bool> cancel{false};
    int days = 0;
    HistoryScanCallbacks callbacks;
    callbacks.rows = [&](std::vector<HistoryRow>&) {
        ++days;
        // Set after the first day's rows are delivered, so the scan must stop before delivering
        // the second day.
        cancel = true;
    };
    const HistoryScanResult cancelled =
        ScanTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"), {}, callbacks, &cancel);
    EXPECT_EQ(cancelled.status, HistoryScanResult::Status::Cancelled);
    EXPECT_EQ(days, 1);

    // Asked to stop while the folder is being listed: no more names are
    // read, nor any file.
    int progress = 0;
    callbacks.progress = [&](int, int) { ++progress; };
    // cancel is still true from the first scan, so this scan stops while listing: no log file is
    // counted and no progress is reported.
    const HistoryScanResult whileListing =
        ScanTubeHistory(Folder(), "Tag", TubeKey::ForTag("T-1"), {}, callbacks, &cancel);
    EXPECT_EQ(whileListing.status, HistoryScanResult::Status::Cancelled);
    EXPECT_EQ(whileListing.counts.logFiles, 0);
    EXPECT_EQ(progress, 0);

    // Both a folder that does not exist and an empty path must be reported as FolderUnreadable,
    // with a reason filled in.
    for (const std::string& folder : {Folder() + "/missing", std::string()}) {
        const TubeHistory missing = ReadTubeHistory(folder, "Tag", TubeKey::ForTag("T-1"));
        EXPECT_EQ(missing.result.status, HistoryScanResult::Status::FolderUnreadable) << folder;
        EXPECT_FALSE(missing.result.reason.empty());
    }
}

// Joining every column name with commas must give kCsvHeader exactly. An index of CsvColumnCount,
// one past the last column, gives an empty name.
TEST(CsvColumnName, NamesEachColumnAsTheHeaderDoes) {
    std::string joined;
    for (std::size_t c = 0; c < CsvColumnCount; ++c)
        joined += (c ? "," : "") + std::string(CsvColumnName(c));
    EXPECT_EQ(joined, kCsvHeader);
    EXPECT_EQ(CsvColumnName(CsvTagNumber), "Tag Number");
    EXPECT_EQ(CsvColumnName(CsvColumnCount), "");
}

} // namespace
} // namespace qx
