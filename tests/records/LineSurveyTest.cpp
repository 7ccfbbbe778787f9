// The quick reading of plain log lines against the parser itself: the bytes
// marked sixteen at a time (by the processor's vector instructions and by
// plain integers) and the lines surveyed on those marks must give exactly the
// rows the parser gives, wherever a quote, a CR or a line end falls in the
// sixteen bytes and however the file's bytes come in blocks.
#include "ByteMarks.h"
#include "ByteMarksPortable.h"
#include "quendrix/log/CsvRow.h"
#include "quendrix/records/LogScan.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace qx {
namespace {

template <class Marks> Marks Plainly(const char* p) {
    Marks marks;
    for (std::uint32_t i = 0; i < 16; ++i) {
        marks.lineFeeds |= std::uint32_t{p[i] == '\n'} << i;
        marks.quotes |= std::uint32_t{p[i] == '"'} << i;
        marks.crs |= std::uint32_t{p[i] == '\r'} << i;
        marks.commas |= std::uint32_t{p[i] == ','} << i;
    }
    return marks;
}

template <class Marks> void ExpectSame(const Marks& got, const Marks& expected, int at) {
    EXPECT_EQ(got.lineFeeds, expected.lineFeeds) << at;
    EXPECT_EQ(got.quotes, expected.quotes) << at;
    EXPECT_EQ(got.crs, expected.crs) << at;
    EXPECT_EQ(got.commas, expected.commas) << at;
}

// Bytes drawn mostly from the four marked ones and their neighbours in the
// code table (a carry from one byte into the next would show there), and
// bytes with the high bit set.
TEST(ByteMarks, MarkExactlyTheLineFeedsQuotesCrsAndCommas) {
    std::mt19937 random(7);
    const std::string alphabet = "\n\r\",\x0B\x0C!#+-\x80\xAC\xA2\x8A\x8D\xFF\x00a";
    std::string bytes(4096 + 16, '\0');
    for (char& c : bytes)
        c = alphabet[random() % alphabet.size()];
    for (int at = 0; at < 4096; ++at) {
        const char* p = bytes.data() + at;
        ExpectSame(detail::MarkBytes(p), Plainly<detail::ByteMarks>(p), at);
        ExpectSame(detail::portable::MarkBytes(p), Plainly<detail::portable::ByteMarks>(p), at);
    }
}

struct Rows {
    std::vector<std::vector<std::string>> rows;
    std::int64_t bad = 0;
};

Rows ReadAll(const std::string& bytes, std::size_t block, bool lineByLine) {
    Rows read;
    read.bad = detail::ReadLogFileBytes(bytes, block, {}, lineByLine, [&](const LogRow& row) {
                   const auto& fields = row.Fields();
                   read.rows.emplace_back(fields.begin(), fields.end());
               }).bad;
    return read;
}

// A row of the twenty columns with `inside` at every offset of the sixteen
// bytes, in the quoted Sample Comments or in the unquoted Pump Ref, after a
// first field that `lead` starts.
std::string RowWith(const std::string& lead, std::size_t pad, const std::string& inside,
                    bool quoted) {
    const std::string text = std::string(pad, 'x') + inside;
    return lead +
           "09/03/2026 08:00:00,Read TAG,T-1,A,1,ZQ,Tenax TA,01/01/2019,3,m.mth,1.250,Clean," +
           "\"S-1\",\"" + (quoted ? text : "") + "\",P1" + (quoted ? "" : text) +
           ",Pumped,,100,,95";
}

TEST(LineSurvey, GivesTheParsersRowsWhereverTheMarkedBytesFall) {
    // What stands inside the comments: plain, doubled quotes, commas that
    // look like the start of another row, a CR alone, a CR LF and a LF in
    // quotes, a quote left undoubled as the earlier version wrote it.
    const std::vector<std::string> insides = {
        "", "a,b", "say \"\"hi\"\"", ",Read TAG,x", "a\rb", "a\r\nb", "a\nb", "he said \"no",
    };
    const std::vector<std::string> endings = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    for (const std::string& inside : insides) {
        for (std::size_t pad = 0; pad < 18; ++pad) {
            for (const bool quoted : {true, false}) {
                for (const std::string& ending : endings) {
                    // The row between two plain ones, and last without a line end.
                    const std::string plain = RowWith("", 0, "ok", true);
                    const std::string bytes = plain + ending + RowWith("", pad, inside, quoted) +
                                              ending + plain + ending +
                                              RowWith("\"", pad, inside, quoted);
                    const Rows expected = ReadAll(bytes, bytes.size(), false);
                    for (const std::size_t block :
                         {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                          bytes.size()}) {
                        const Rows got = ReadAll(bytes, block, true);
                        EXPECT_EQ(got.rows, expected.rows) << inside << " " << pad << " " << block;
                        EXPECT_EQ(got.bad, expected.bad) << inside << " " << pad << " " << block;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace qx
