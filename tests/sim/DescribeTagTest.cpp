// The tag description of the control channel's "show": the decoded fields in
// the record's order, a sample's date and time on one line.
#include "quendrix/sim/UnitSimulator.h"

#include <gtest/gtest.h>
#include <string>

namespace qx::sim {
namespace {

// Skips the first kTagBlockCount lines, which hold the raw blocks, by moving past one newline each
// time, and returns only the decoded field lines.
std::string Fields(const TagBlocks& blocks) {
    const std::string text = DescribeTag(blocks, CodePage(CodePage::kWestern));
    // The 14 block lines come first.
    size_t at = 0;
    for (int i = 0; i < kTagBlockCount; ++i)
        at = text.find('\n', at) + 1;
    return text.substr(at);
}

// Every one of the 14 blocks carries a distinct value. Each field appears on its own line, names
// are padded to one column, texts are quoted, and SampMode is followed by its name.
TEST(DescribeTag, ShowsEveryFieldInRecordOrder) {
    const TagBlocks written{"0000019A", "FEEFFE00", "0A92002A", "00002A01", "41010203",
                            "0A920000", "000710EA", "20202020", "41423132", "01205037",
                            "2F4060BD", "2F416000", "00960082", "42000009"};
    // The start and end are each shown as one date and time, even though the record keeps them
    // apart.
    EXPECT_EQ(Fields(written), "TagId         20070530-0042\n"
                               "TubeLetter    \"A\"\n"
                               "TubeNumber    42\n"
                               "TubeType      1\n"
                               "Adsorbent     1\n"
                               "TDMethod      2\n"
                               "TubeStatus    3\n"
                               "PackingDate   2007-05-30\n"
                               "ThermalCycles 7\n"
                               "PressureRatio \"1.234\"\n"
                               "RecollLetter  \"B\"\n"
                               "RecollNumber  9\n"
                               "SampleRef     \"AB12\"\n"
                               "SampMode      1 (Diffusive)\n"
                               "PumpRef       \"P7\"\n"
                               "SampStart     2033-02-12 13:45:30\n"
                               "SampEnd       2033-02-13 13:39:12\n"
                               "StartFlowRate 150\n"
                               "EndFlowRate   130\n");
}

TEST(DescribeTag, MarksClearedSamplesAndEscapesTexts) {
    // All blocks are zero except the first three, which keep the header words and an ID.
    TagBlocks cleared;
    cleared.fill("00000000");
    cleared[0] = "0000019A";
    cleared[1] = "FEEFFE00";
    cleared[2] = "0A92FFFF";
    // Numbers show 0 and texts are empty. The packing date still decodes to a date, while a zero
    // start and end read "(cleared)" instead of a date.
    EXPECT_EQ(Fields(cleared), "TagId         20070530-5535\n"
                               "TubeLetter    \"\"\n"
                               "TubeNumber    0\n"
                               "TubeType      0\n"
                               "Adsorbent     0\n"
                               "TDMethod      0\n"
                               "TubeStatus    0\n"
                               "PackingDate   2000-01-01\n"
                               "ThermalCycles 0\n"
                               "PressureRatio \"0.0  \"\n"
                               "RecollLetter  \"\"\n"
                               "RecollNumber  0\n"
                               "SampleRef     \"\"\n"
                               "SampMode      0 (Pumped)\n"
                               "PumpRef       \"\"\n"
                               "SampStart     (cleared)\n"
                               "SampEnd       (cleared)\n"
                               "StartFlowRate 0\n"
                               "EndFlowRate   0\n");

    // Quotes and backslashes escaped, letters beyond ASCII as the "\xHH"
    // bytes of their UTF-8 form, a mode past the two known ones without a
    // name, a cleared start beside an end.
    const TagBlocks odd{"0000019A", "FEEFFE00", "12340001", "FFFFFFFF", "22FF7F05",
                        "FFFF0000", "FFFFFFFF", "7E7E7E7E", "22272C5C", "0541E9FF",
                        "00000000", "FFFFFFFF", "FFFFFFFF", "E9FFFFFF"};
    // Only the lines under test are matched, since the other fields decoded from these bytes are
    // not pinned down here.
    const std::string text = Fields(odd);
    // A quote is escaped with a backslash inside the quoted text.
    EXPECT_NE(text.find("TubeLetter    \"\\\"\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RecollLetter  \"\\xC3\\xA9\"\n"), std::string::npos) << text;
    // A backslash is doubled, while the other punctuation is left as it stands.
    EXPECT_NE(text.find("SampleRef     \"~~~~\\\"',\\\\\"\n"), std::string::npos) << text;
    // A mode without a name shows its number alone, with no parentheses.
    EXPECT_NE(text.find("SampMode      5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PumpRef       \"A\\xC3\\xA9\\xC3\\xBF\"\n"), std::string::npos) << text;
    // A start can be cleared while its end still decodes to a date.
    EXPECT_NE(text.find("SampStart     (cleared)\nSampEnd       2179-06-06 12:24:30\n"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace qx::sim
