/*
 * Tests the tag codec through its public functions, in several groups. These are the hex helpers,
 * the day count and two-second time encodings, and the eight-hex-digit blocks an encoded record
 * fills. Decoding a reply of blocks 1 to 13 back into a record is tested too. So are the range,
 * width and conversion refusals, which depend on the mask of blocks to be written, and the field
 * table that ties fields to blocks. Reply, TagDay and EveryFieldSet build inputs, and kLimits
 * lists each numeric field's largest value and the values it must refuse.
 */
#include "quendrix/tag/TagCodec.h"

#include "quendrix/base/CodePage.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace qx {
namespace {

// A read-all reply made of blocks 1 to 13.
std::string Reply(const std::array<std::string, kTagBlockCount>& b) {
    // Block 0 is left out, so block n starts at offset (n - 1) * 8 of the reply, which the
    // hand-built replies below follow.
    std::string r;
    for (int i = 1; i < kTagBlockCount; ++i)
        r += b[i];
    return r;
}

// True only for exactly eight upper-case hex digits, the form every written block must take;
// lower-case digits fail.
bool IsBlockText(const std::string& s) {
    if (s.size() != 8)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Day `n` of the tag's count (1 January 2000 is day 0), `second` seconds
// past its midnight: by default 00:00:01, where the tag's days begin.
CivilDateTime TagDay(std::int64_t n, std::int64_t second = 1) {
    // Works in seconds from the epoch, so a negative n gives days before 2000, and second 0 falls
    // on midnight, which counts as the previous tag day.
    return CivilDateTime::FromSeconds(CivilDateTime{2000, 1, 1}.Seconds() + n * 86400 + second);
}

// A non-hex character stands for a zero digit in its place, so "G1" reads as 0 * 16 + 1;
// IntToHex's width is a minimum and never cuts digits.
TEST(HexToInt, ReadsAnyCaseAndCountsOtherCharactersAsZero) {
    EXPECT_EQ(HexToInt(""), 0u);
    EXPECT_EQ(HexToInt("0a"), 10u);
    EXPECT_EQ(HexToInt("G1"), 1u);
    EXPECT_EQ(HexToInt("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(HexToInt("1FFFFFFFF"), 0xFFFFFFFFu); // 32-bit: the top digit falls off
    EXPECT_EQ(IntToHex(42, 6), "00002A");
    EXPECT_EQ(IntToHex(0xFFFFFFFF, 2), "FFFFFFFF");
}

TEST(TagDates, CountWholeDaysFromOneSecondPastMidnight) {
    // 30 May 2007 is 2557 days after the epoch (seven years with two leap days) plus 149 days into
    // the year: 2706, or 0x0A92. Its 00:00:00 still belongs to day 2705.
    EXPECT_EQ(EncodeTagDate(CivilDateTime{2007, 5, 30, 14, 0, 0}), 0x0A92u);
    EXPECT_EQ(EncodeTagDate(CivilDateTime{2007, 5, 30, 0, 0, 1}), 0x0A92u);
    EXPECT_EQ(EncodeTagDate(CivilDateTime{2007, 5, 30, 0, 0, 0}), 0x0A91u);
    EXPECT_EQ(EncodeTagDate(CivilDateTime{2000, 1, 1, 0, 0, 0}), 0u);
    // Dates before the epoch give no negative count: noon on 31 December 1999 is half a day away
    // and gives 0.
    EXPECT_EQ(EncodeTagDate(CivilDateTime{1999, 12, 31, 12, 0, 0}), 0u);
    EXPECT_EQ(EncodeTagDate(CivilDateTime{1999, 12, 30, 12, 0, 0}), 1u); // by distance
    EXPECT_EQ(DecodeTagDate(0x0A92), (CivilDateTime{2007, 5, 30, 0, 0, 1}));
    EXPECT_EQ(DecodeTagDate(0x0A91).Date(), (CivilDateTime{2007, 5, 29}));
    EXPECT_EQ(TagEpoch(), (CivilDateTime{2000, 1, 1, 0, 0, 1}));
    // Across the leap days of 2000 and 2004 to the last day the tag holds.
    EXPECT_EQ(DecodeTagDate(60), (CivilDateTime{2000, 3, 1, 0, 0, 1}));
    // Day 60 is 1 March 2000 because 2000 had a 29 February; 1521 is the 1461 days up to 2004 plus
    // 60.
    EXPECT_EQ(EncodeTagDate(CivilDateTime{2004, 3, 1, 0, 0, 1}), 1521u);
    // The sixteen-bit day count ends at 65535, which falls on 6 June 2179, and that date encodes
    // back to the same count.
    EXPECT_EQ(DecodeTagDate(0xFFFF), (CivilDateTime{2179, 6, 6, 0, 0, 1}));
    EXPECT_EQ(EncodeTagDate(CivilDateTime{2179, 6, 6, 0, 0, 1}), 0xFFFFu);
}

TEST(TagTimes, StoreTwoSecondSteps) {
    // 13:45:31 is 49531 seconds, halved and rounded down to 24765, which is 0x60BD. The odd second
    // is lost, so the value decodes as 13:45:30.
    EXPECT_EQ(EncodeTagTime(CivilDateTime{2026, 3, 29, 13, 45, 31}), 0x60BDu);
    EXPECT_EQ(EncodeTagTime(CivilDateTime{2026, 3, 29, 0, 0, 0}), 0u);
    EXPECT_EQ(EncodeTagTime(CivilDateTime{2026, 3, 29, 23, 59, 59}), 0xA8BFu);
    EXPECT_EQ(DecodeTagTime(0x60BD).TimeText(), "13:45:30");
    EXPECT_EQ(DecodeTagTime(0).TimeText(), "00:00:00");
    // Decoding doubles the stored value modulo a day: 43200 * 2 = 86400 wraps to midnight, and
    // 0xFFFF gives 131070 - 86400 = 44670 s, which is 12:24:30.
    EXPECT_EQ(DecodeTagTime(43200).TimeText(), "00:00:00"); // wraps past midnight
    EXPECT_EQ(DecodeTagTime(0xFFFF).TimeText(), "12:24:30");
}

TEST(EncodeTagBlocks, DefaultFormGivesTheFixedAndBlankBlocks) {
    // A fresh record's blank text fields show as 20 bytes (in blocks 4, 7 to 9 and 13), and its
    // empty numbers as zeros.
    const auto b = EncodeTagBlocks(TagRecord{});
    const std::array<std::string, kTagBlockCount> expected = {
        "0000019A", "FEEFFE00", "00000000", "00000000", "20000000", "00000000", "00000000",
        "20202020", "20202020", "00202020", "00000000", "00000000", "00640064", "20000000"};
    EXPECT_EQ(b, expected);
}

// Every field set to something other than a new record's value.
TagRecord EveryFieldSet() {
    // Each value differs from a fresh record's, so resetting any one field changes at least one
    // block, which the table test below requires.
    TagRecord r;
    r.TagId = "20070530-0042"; // read only: never encoded
    r.TubeNumber = " 42 ";
    r.TubeType = 1;
    r.TubeLetter = "a"; // case kept
    r.Adsorbent = 2;
    r.TDMethod = 10;
    r.TubeStatus = 5;
    r.PackingDate = CivilDateTime{2007, 5, 30, 14, 0, 0};
    r.ThermalCycles = "300";
    r.PressureRatio = "1.234";
    r.SampleRef = "AB12";
    r.SampMode = 1;
    r.PumpRef = "P7";
    r.SampStartDate = CivilDateTime{2026, 12, 6, 9, 0, 0};
    r.SampStartTime = CivilDateTime{2000, 1, 1, 13, 45, 31};
    r.SampEndDate = CivilDateTime{2026, 12, 7, 0, 0, 0};
    r.SampEndTime = CivilDateTime{2026, 12, 7, 23, 59, 59};
    r.StartFlowRate = "150";
    r.EndFlowRate = " 65535";
    r.RecollLetter = "Z";
    r.RecollNumber = "16777215";
    return r;
}

// The table of which blocks hold which field (what a write stores, and so
// what it may refuse) is a second description of the encoder's layout: a
// field changed on its own must change only blocks the table gives it.
TEST(FieldsInBlocks, NamesTheBlocksTheEncoderWritesEachFieldInto) {
    // Resets one field at a time to a fresh record's value. Every block that the change touches
    // must be listed for that field by FieldsInBlocks.
    const TagRecord set = EveryFieldSet();
    const TagRecord fresh;
    const auto before = EncodeTagBlocks(set);
    for (const TagFieldInfo& f : kTagFields) {
        if (f.id == TagField::TagId) // read only: never encoded
            continue;
        TagRecord changed = set;
        // The entry's text member is tried first, then its index; otherwise it is a moment.
        if (f.text)
            changed.*f.text = fresh.*f.text;
        else if (f.index)
            changed.*f.index = fresh.*f.index;
        else
            changed.*f.moment = fresh.*f.moment;
        const auto after = EncodeTagBlocks(changed);
        int blocksChanged = 0;
        for (int b = 0; b < kTagBlockCount; ++b) {
            if (before[b] == after[b])
                continue;
            ++blocksChanged;
            EXPECT_NE(FieldsInBlocks(BlockBit(b)) & FieldBit(f.id), 0)
                << f.name << " is written into block " << b;
        }
        // A field whose reset changed no block would pass the loop above without being checked at
        // all, so at least one change is required.
        EXPECT_GT(blocksChanged, 0) << f.name;
    }
}

TEST(EncodeTagBlocks, WritesEachFieldAtItsPlace) {
    const TagRecord r = EveryFieldSet();
    const auto b = EncodeTagBlocks(r);
    // Tube number 42 as six hex digits (00002A), then tube type 01. Block 4 holds the letter's
    // byte with its case kept, then adsorbent 02, TD method 0A and status 05.
    EXPECT_EQ(b[3], "00002A01");
    EXPECT_EQ(b[4], "61020A05");
    // Packing day 2706, then zeros. Block 6 holds 300 thermal cycles (0x012C) and the ratio 1.234:
    // whole digit 1 in one nibble, then fraction 234 as 0x0EA.
    EXPECT_EQ(b[5], "0A920000");
    EXPECT_EQ(b[6], "012C10EA");
    EXPECT_EQ(b[7], "20202020");
    EXPECT_EQ(b[8], "41423132");
    // Sampling mode 1 in the first byte, then the pump reference "P7" right-aligned in three bytes
    // after a blank.
    EXPECT_EQ(b[9], "01205037");
    // Start day 9836 (6 December 2026) and time 60BD. The 09:00 of SampStartDate and the 2000 date
    // of SampStartTime are both ignored.
    EXPECT_EQ(b[10], "266C60BD");
    EXPECT_EQ(b[11], "266CA8BF"); // 7 December at 00:00:00 counts as the 6th
    // Flow rates 150 (0x0096) and 65535 (0xFFFF), four digits each; the end rate's leading blank
    // is accepted.
    EXPECT_EQ(b[12], "0096FFFF");
    // Re-collection letter Z, then 16777215, the largest six-digit value.
    EXPECT_EQ(b[13], "5AFFFFFF");
}

TEST(EncodeTagBlocks, TextFieldsPadOnTheLeft) {
    struct Case {
        std::string ref, pump;
        const char *b7, *b8, *b9;
    } cases[] = {
        {"", "", "20202020", "20202020", "00202020"},
        {"A B", "P", "20202020", "20412042", "00202050"},
        {"12345678", "XYZ", "31323334", "35363738", "0058595A"},
        {"\xE9t\xE9", "\x80", "20202020", "20E974E9", "00202080"},
    };
    // Texts are right-aligned, with blanks filling the left. The eight-byte reference spans blocks
    // 7 and 8, and the pump reference takes block 9's last three bytes. The last case shows bytes
    // above 0x7F stored unchanged, one byte each.
    for (const Case& c : cases) {
        TagRecord r;
        r.SampleRef = c.ref;
        r.PumpRef = c.pump;
        const auto b = EncodeTagBlocks(r);
        EXPECT_EQ(b[7], c.b7) << c.ref;
        EXPECT_EQ(b[8], c.b8) << c.ref;
        EXPECT_EQ(b[9], c.b9) << c.pump;
    }
}

TEST(EncodeTagBlocks, TextFieldsCarryTheLettersOfEachLanguageInItsCodePage) {
    // What a lab types on a PC of that language, as the window hands it to
    // the codec: the code page's bytes. The tag holds one byte a letter.
    struct Case {
        int codePage;
        const char *letter, *ref, *pump;
        const char *b4, *b7, *b8, *b9;
    } cases[] = {
        {1250, "Ł", "ŁÓDŹ1", "Żół", "A3", "202020A3", "D3448F31", "00AFF3B3"},
        {1251, "Ж", "Проба-12", "Ёж", "C6", "CFF0EEE1", "E02D3132", "0020A8E6"},
        {1253, "Ω", "Δείγμα", "Ωμέ", "D9", "2020C4E5", "DFE3ECE1", "00D9ECDD"},
        {1254, "Ş", "İŞÇİ-ğ", "ıöü", "DE", "2020DDDE", "C7DD2DF0", "00FDF6FC"},
        {1252, "É", "Café-€", "Œuv", "C9", "20204361", "66E92D80", "008C7576"},
    };
    for (const Case& c : cases) {
        // Converts the UTF-8 text to the code page's bytes before encoding and back after
        // decoding, so the round trip is checked in letters, not bytes.
        const CodePage codePage(c.codePage);
        TagRecord r;
        r.TubeLetter = codePage.FromUtf8(c.letter).value();
        r.RecollLetter = r.TubeLetter;
        r.SampleRef = codePage.FromUtf8(c.ref).value();
        r.PumpRef = codePage.FromUtf8(c.pump).value();
        const auto b = EncodeTagBlocks(r);
        // The tube letter is block 4's first byte and the re-collection letter block 13's first;
        // both were given the same letter, so one expected pair serves both.
        EXPECT_EQ(b[4].substr(0, 2), c.b4) << c.codePage;
        EXPECT_EQ(b[13].substr(0, 2), c.b4) << c.codePage;
        EXPECT_EQ(b[7], c.b7) << c.codePage;
        EXPECT_EQ(b[8], c.b8) << c.codePage;
        EXPECT_EQ(b[9], c.b9) << c.codePage;

        TagRecord back;
        DecodeTagBlocks(back, Reply(b), true, true, true);
        EXPECT_EQ(codePage.ToUtf8(back.TubeLetter), c.letter) << c.codePage;
        EXPECT_EQ(codePage.ToUtf8(back.RecollLetter), c.letter) << c.codePage;
        EXPECT_EQ(codePage.ToUtf8(back.SampleRef), c.ref) << c.codePage;
        EXPECT_EQ(codePage.ToUtf8(back.PumpRef), c.pump) << c.codePage;
    }
}

TEST(EncodeTagBlocks, PressureRatioFractionIsTheTypedNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.234", "10EA"},
        {"1.5  ", "1005"},
        {"1.005", "1005"},
        {"1.050", "1032"},
        {" .   ", "0000"},
        {"9.999", "93E7"},
        {"0.0  ", "0000"},
        {" . 5 ", "0005"},
        // Read from a tag written elsewhere: a whole digit of 10-15 and a
        // fraction of 1000 or more go back whole.
        {"12.4095", "CFFF"},
        {"15.1000", "F3E8"},
        {"10.007", "A007"},
    };
    // Only block 6's last four digits are checked: the whole digit's nibble and the 12-bit
    // fraction. The fraction is the typed digits read as a number, so "1.5" gives 5 and "1.050"
    // gives 50, not 500. Blanks around the fraction are ignored, as " . 5 " shows.
    for (const auto& [text, digits] : cases) {
        TagRecord r;
        r.PressureRatio = text;
        EXPECT_EQ(EncodeTagBlocks(r)[6].substr(4), digits) << "'" << text << "'";
    }
}

TEST(EncodeTagBlocks, APressureRatioReadFromATagGoesBackWhole) {
    // Puts each digit pair straight into block 6, decodes it and encodes it again. The block must
    // come back unchanged, even for a whole digit of 10 to 15 or a fraction of 1000 or more.
    for (const char* digits : {"CFFF", "F3E8", "1005", "0000"}) {
        auto blocks = EncodeTagBlocks(TagRecord{});
        blocks[6] = std::string("0011") + digits;
        TagRecord read;
        DecodeTagBlocks(read, Reply(blocks), true, true, true);
        EXPECT_EQ(EncodeTagBlocks(read)[6], blocks[6]) << read.PressureRatio;
    }
}

TEST(EncodeTagBlocks, NumbersThatAreNotIntegersCountAsZero) {
    // Unlike the flow rates and the pressure ratio, these fields read text that is not an integer
    // as 0 instead of refusing it. So block 13 is just the blank letter and zeros.
    TagRecord r;
    r.TubeNumber = "12a";
    r.RecollNumber = "";
    r.ThermalCycles = "many";
    const auto b = EncodeTagBlocks(r);
    EXPECT_EQ(b[3], "00000000");
    EXPECT_EQ(b[13], "20000000");
    EXPECT_EQ(b[6].substr(0, 4), "0000");
}

TEST(EncodeTagBlocks, ConversionErrorsComeInBlockOrderAndNameTheText) {
    struct Case {
        std::function<void(TagRecord&)> set;
        const char* message;
    } cases[] = {
        {[](TagRecord& r) { r.PressureRatio = "-.234"; }, "'-' is not a valid integer value"},
        {[](TagRecord& r) { r.PressureRatio = "1.2 4"; }, "'2 4' is not a valid integer value"},
        {[](TagRecord& r) { r.StartFlowRate = ""; }, "'' is not a valid integer value"},
        {[](TagRecord& r) { r.EndFlowRate = "5 "; }, "'5 ' is not a valid integer value"},
        {[](TagRecord& r) {
             r.EndFlowRate = "x";
             r.StartFlowRate = "y";
         },
         "'y' is not a valid integer value"},
        {[](TagRecord& r) {
             r.StartFlowRate = "y";
             r.PressureRatio = "a.000";
         },
         "'a' is not a valid integer value"},
    };
    // When two fields are bad, the one in the earlier block is reported, and within block 12 the
    // start rate comes before the end rate. The message quotes only the failing part of the ratio,
    // such as '2 4' of "1.2 4".
    for (const Case& c : cases) {
        TagRecord r;
        c.set(r);
        try {
            // A conversion error comes from the whole encoding, whatever is written.
            EncodeTagBlocks(r, Blocks({7}));
            ADD_FAILURE() << "no error, expected " << c.message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// One numeric field's limits: the block it lives in, how a test value is set, the largest value
// accepted and values that must be refused. The refused values are just over the maximum, ten
// times it and, where listed, negatives.
struct Limit {
    const char* name;
    int block;
    std::function<void(TagRecord&, std::int64_t)> set;
    std::int64_t max;
    std::vector<std::int64_t> bad;
};

const Limit kLimits[] = {
    {"Tube Number",
     3,
     [](TagRecord& r, std::int64_t v) { r.TubeNumber = std::to_string(v); },
     16777215,
     {16777216, 167772150, -1}},
    {"Tube Type",
     3,
     [](TagRecord& r, std::int64_t v) { r.TubeType = static_cast<int>(v); },
     255,
     {256, 2550, -1}},
    {"Adsorbent Packing",
     4,
     [](TagRecord& r, std::int64_t v) { r.Adsorbent = static_cast<int>(v); },
     255,
     {256, 2550, -1}},
    {"TD Method",
     4,
     [](TagRecord& r, std::int64_t v) { r.TDMethod = static_cast<int>(v); },
     255,
     {256, 2550, -1}},
    {"Tube Status",
     4,
     [](TagRecord& r, std::int64_t v) { r.TubeStatus = static_cast<int>(v); },
     255,
     {256, 2550, -1}},
    {"Packing Date",
     5,
     [](TagRecord& r, std::int64_t v) { r.PackingDate = TagDay(v); },
     65535,
     {65536, 655350}},
    {"Number of Thermal Cycles",
     6,
     [](TagRecord& r, std::int64_t v) { r.ThermalCycles = std::to_string(v); },
     65535,
     {65536, 655350, -1}},
    {"Pressure Ratio fraction",
     6,
     [](TagRecord& r, std::int64_t v) {
         // Builds "1.<v>" padded to five characters, so 5 gives "1.5  ", 4095 gives "1.4095" and
         // -1 gives "1.-1 ", which must be refused.
         r.PressureRatio = "1." + std::to_string(v);
         if (r.PressureRatio.size() < 5)
             r.PressureRatio.resize(5, ' ');
     },
     4095,
     {4096, 40950, -1, -99}},
    {"Pressure Ratio whole digit",
     6,
     [](TagRecord& r, std::int64_t v) { r.PressureRatio = std::to_string(v) + ".000"; },
     15,
     {16, 160}},
    {"Sampling Mode",
     9,
     [](TagRecord& r, std::int64_t v) { r.SampMode = static_cast<int>(v); },
     255,
     {256, 2550, -1}},
    {"Sample Start Time",
     10,
     [](TagRecord& r, std::int64_t v) { r.SampStartDate = TagDay(v); },
     65535,
     {65536, 655350}},
    {"Sample End Time",
     11,
     [](TagRecord& r, std::int64_t v) { r.SampEndDate = TagDay(v); },
     65535,
     {65536, 655350}},
    {"Start Flow Rate",
     12,
     [](TagRecord& r, std::int64_t v) { r.StartFlowRate = std::to_string(v); },
     65535,
     {65536, 655350, -1}},
    {"End Flow Rate",
     12,
     [](TagRecord& r, std::int64_t v) { r.EndFlowRate = std::to_string(v); },
     65535,
     {65536, 655350, -1}},
    {"Re-collected Tube Number",
     13,
     [](TagRecord& r, std::int64_t v) { r.RecollNumber = std::to_string(v); },
     16777215,
     {16777216, 167772150, -1}},
};

TEST(EncodeTagBlocks, RefusesATextWhoseBytesDoNotFitItsFieldAndNeverCutsOne) {
    // The tag holds a text as the code page's bytes. Under 1258 a letter
    // whose tone mark the code page has no letter for is written as the
    // letter and the combining mark: "Mẫu số 1" is 8 letters, but not 8 bytes.
    struct Case {
        int codePage;
        TagField field;
        const char* utf8;
        std::size_t bytes;
        bool fits;
    } cases[] = {
        {1258, TagField::SampleRef, "Mẫu số 1", 10, false},
        {1258, TagField::SampleRef, "Mẫu số", 8, true}, // fills the field exactly
        {1258, TagField::PumpRef, "Mẫu", 4, false},
        {1258, TagField::PumpRef, "Mẫ", 3, true},
        {1258, TagField::TubeLetter, "Ấ", 2, false},
        {1258, TagField::TubeLetter, "Â", 1, true},
        {1258, TagField::RecollLetter, "Ấ", 2, false},
        {1252, TagField::SampleRef, "ABCDEFGHI", 9, false},
        {1252, TagField::SampleRef, "Café-€12", 8, true},
        {1252, TagField::PumpRef, "P-12", 4, false},
        {1252, TagField::TubeLetter, "AB", 2, false},
        {1252, TagField::RecollLetter, "É", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + TagFieldName(c.field) + " " + c.utf8);
        const CodePage codePage(c.codePage);
        TagRecord r;
        // Sets the field through the table's text member, so one loop covers all four text fields.
        r.*TagFieldInfoOf(c.field).text = codePage.FromUtf8(c.utf8).value();
        // Guards the case data: the fit is decided by the byte count after conversion, not by the
        // letter count.
        ASSERT_EQ((r.*TagFieldInfoOf(c.field).text).size(), c.bytes);
        // TextTooLong over every block must agree with the case's fit flag.
        EXPECT_EQ(TextTooLong(r, kAllBlocks).has_value(), !c.fits);
        if (!c.fits) {
            try {
                EncodeTagBlocks(r);
                ADD_FAILURE() << "encoded";
            } catch (const ETagRange& e) {
                EXPECT_EQ(e.what(), TextWidthMessage(c.field));
                // The message must also begin with the field's label, checked by finding the label
                // at position 0.
                EXPECT_EQ(std::string(e.what()).rfind(TagFieldInfoOf(c.field).label, 0), 0u)
                    << e.what();
            }
            // Only the blocks about to be written count.
            const TagFieldMask others = static_cast<BlockMask>(
                kAllBlocks & ~(c.field == TagField::SampleRef    ? Blocks({7, 8})
                               : c.field == TagField::PumpRef    ? BlockBit(9)
                               : c.field == TagField::TubeLetter ? BlockBit(4)
                                                                 : BlockBit(13)));
            // The mask leaves out blocks 7 and 8 for the reference, 9 for the pump reference, 4
            // for the tube letter and 13 otherwise. Without its own blocks the long text no longer
            // stops the encoding.
            EXPECT_NO_THROW(EncodeTagBlocks(r, static_cast<BlockMask>(others)));
            continue;
        }
        // A text that fits comes back whole, every letter and mark of it.
        TagRecord back;
        DecodeTagBlocks(back, Reply(EncodeTagBlocks(r)), true, true, true);
        EXPECT_EQ(codePage.ToUtf8(back.*TagFieldInfoOf(c.field).text), c.utf8);
    }
    // The two messages share one wording and differ only in label, width and plural.
    EXPECT_EQ(TextWidthMessage(TagField::SampleRef),
              "Sample Ref must be at most 8 characters on the tag, where a letter with a mark "
              "written apart counts as 2");
    EXPECT_EQ(TextWidthMessage(TagField::TubeLetter),
              "Tube Letter must be at most 1 character on the tag, where a letter with a mark "
              "written apart counts as 2");
}

TEST(EncodeTagBlocks, RefusesValuesThatDoNotFitTheBlocksAboutToBeWritten) {
    // For each limit, the maximum must encode to valid block text. Each bad value must throw a
    // range error naming the field, while writing every other block still succeeds.
    for (const Limit& l : kLimits) {
        SCOPED_TRACE(l.name);
        TagRecord r;
        l.set(r, l.max);
        const auto ok = EncodeTagBlocks(r, BlockBit(l.block));
        EXPECT_TRUE(IsBlockText(ok[l.block])) << ok[l.block];

        for (std::int64_t v : l.bad) {
            l.set(r, v);
            try {
                EncodeTagBlocks(r, BlockBit(l.block));
                ADD_FAILURE() << "value " << v << " accepted";
            } catch (const ETagRange& e) {
                EXPECT_NE(std::string(e.what()).find(l.name), std::string::npos) << e.what();
            }
            // The same value is no obstacle to writing other blocks.
            const BlockMask others = static_cast<BlockMask>(kAllBlocks & ~BlockBit(l.block));
            EXPECT_NO_THROW(EncodeTagBlocks(r, others));
        }
    }
}

TEST(EncodeTagBlocks, RangeMessagesSayWhatIsWrong) {
    TagRecord r;
    r.TubeNumber = "16777216";
    try {
        EncodeTagBlocks(r);
        FAIL();
    } catch (const ETagRange& e) {
        // The range message gives the field's label and the inclusive bounds.
        EXPECT_STREQ(e.what(), "Tube Number must be between 0 and 16777215");
    }
    r = TagRecord{};
    // A negative index means nothing is selected, and gets its own message instead of a range.
    r.Adsorbent = -1;
    try {
        EncodeTagBlocks(r);
        FAIL();
    } catch (const ETagRange& e) {
        EXPECT_STREQ(e.what(), "No Adsorbent Packing is selected");
    }
    // Start Sample does not care that no adsorbent is selected.
    EXPECT_NO_THROW(EncodeTagBlocks(r, Blocks({7, 8, 9, 10, 12})));
}

TEST(EncodeTagBlocks, NeverReturnsAWrittenBlockThatIsNotEightHexDigits) {
    // A fixed seed, so a failing record repeats exactly on every run.
    std::mt19937 rng(20261212);
    auto randomText = [&](size_t maxLen) {
        // The pool mixes digits, hex letters in both cases, signs, a dot, a tab and the bytes 0x01
        // and 0xFF, to reach both accepted and refused parses.
        static const std::string pool = " -+$x0X123456789aAfFgG.\t\x01\xFF";
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s)
            c = pool[rng() % pool.size()];
        return s;
    };
    auto randomInt = [&]() -> int {
        // Edge values around the byte range and the int extremes, plus one random int.
        const int choices[] = {-1, 0, 255, 256, INT32_MIN, INT32_MAX, static_cast<int>(rng())};
        return choices[rng() % 7];
    };
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        TagRecord r;
        r.TubeLetter = randomText(2);
        r.TubeNumber = randomText(10);
        r.TubeType = randomInt();
        r.Adsorbent = randomInt();
        r.TDMethod = randomInt();
        r.TubeStatus = randomInt();
        r.SampMode = randomInt();
        r.ThermalCycles = randomText(10);
        r.PressureRatio = randomText(6);
        r.RecollNumber = randomText(10);
        r.SampleRef = randomText(12);
        r.PumpRef = randomText(5);
        r.StartFlowRate = randomText(10);
        r.EndFlowRate = randomText(10);
        // Days from -200000 to 199999 at any second, mostly outside 0 to 65535, so packing dates
        // are often refused when block 5 is in the mask.
        r.PackingDate = TagDay(static_cast<std::int64_t>(rng() % 400000) - 200000,
                               static_cast<std::int64_t>(rng() % 86400));
        // Second 0 puts each start date on midnight, the edge between two tag days.
        r.SampStartDate = TagDay(static_cast<std::int64_t>(rng() % 140000) - 70000, 0);
        // A random subset of the blocks; only the blocks in it must come back as block text.
        const BlockMask toWrite = static_cast<BlockMask>(rng() & kAllBlocks);
        try {
            const auto b = EncodeTagBlocks(r, toWrite);
            for (int k = 0; k < kTagBlockCount; ++k) {
                if (toWrite & BlockBit(k)) {
                    ASSERT_TRUE(IsBlockText(b[k])) << k << ": " << b[k];
                }
            }
        } catch (const EConvertError&) {
            // Both kinds of refusal are counted, and any other exception fails the test.
            ++refused;
        } catch (const ETagRange&) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0); // the generator does reach the refusals
}

TEST(DecodeTagBlocks, ReadsTheTagIdAndTubeSection) {
    TagRecord r;
    // Blocks 1 to 13 as a tag would send them. Block 2 holds day 0x0A92 and serial 0x002A, block 4
    // the letter byte 41, block 5 packing day 0x0A91, block 6 fraction 0x032 and block 13
    // re-collection number 0x7B.
    const std::string reply = "FEEFFE00"
                              "0A92002A"
                              "00002A01"
                              "41020A05"
                              "0A910000"
                              "012C1032"
                              "20202020"
                              "41423132"
                              "01205037"
                              "266C60BD"
                              "266CA8BF"
                              "0096FFFF"
                              "5A00007B";
    // Only the first flag is set, so only the tag id and tube fields are decoded and marked in the
    // returned mask.
    const TagFieldMask set = DecodeTagBlocks(r, reply, true, false, false);
    EXPECT_EQ(r.TagId, "20070530-0042");
    EXPECT_EQ(r.TubeNumber, "42");
    EXPECT_EQ(r.TubeType, 1);
    EXPECT_EQ(r.TubeLetter, "A");
    EXPECT_EQ(r.Adsorbent, 2);
    EXPECT_EQ(r.TDMethod, 10);
    EXPECT_EQ(r.TubeStatus, 5);
    EXPECT_EQ(r.PackingDate, (CivilDateTime{2007, 5, 29, 0, 0, 1}));
    EXPECT_EQ(r.ThermalCycles, "300");
    // Fraction 0x032 is 50, decoded without leading zeros and padded to five characters.
    EXPECT_EQ(r.PressureRatio, "1.50 ");
    EXPECT_EQ(r.RecollLetter, "Z");
    EXPECT_EQ(r.RecollNumber, "123");
    // Sample fields untouched, and reported as not set.
    EXPECT_EQ(r.SampleRef, "");
    // 100 is a fresh record's start flow rate, left as it was.
    EXPECT_EQ(r.StartFlowRate, "100");
    EXPECT_FALSE(set & FieldBit(TagField::SampleRef));
    EXPECT_FALSE(set & FieldBit(TagField::EndFlowRate));
    EXPECT_TRUE(set & FieldBit(TagField::RecollNumber));
}

TEST(DecodeTagBlocks, TagIdSerialShowsAtMostFourDigits) {
    TagRecord r;
    // Serial 0xFFFF is 65535; only its last four digits, 5535, follow the date.
    DecodeTagBlocks(r, std::string("FEEFFE00") + "0A92FFFF", true, false, false);
    EXPECT_EQ(r.TagId, "20070530-5535");
}

TEST(DecodeTagBlocks, ReadsBothSampleSections) {
    TagRecord r;
    const std::string reply = "FEEFFE00"
                              "0A92002A"
                              "00002A01"
                              "41020A05"
                              "0A910000"
                              "012C1032"
                              "20202020"
                              "41423132"
                              "01205037"
                              "266C60BD"
                              "266CA8BF"
                              "0096FFFF"
                              "5A00007B";
    DecodeTagBlocks(r, reply, false, true, true);
    EXPECT_EQ(r.TagId, " ");
    EXPECT_EQ(r.SampleRef, "AB12");
    EXPECT_EQ(r.SampMode, 1);
    EXPECT_EQ(r.PumpRef, "P7");
    // Day 0x266C is 9836, which is 6 December 2026. Dates decode at 00:00:01 and times in
    // two-second steps, so 0xA8BF gives 23:59:58.
    EXPECT_EQ(r.SampStartDate, (CivilDateTime{2026, 12, 6, 0, 0, 1}));
    EXPECT_EQ(r.SampStartTime.TimeText(), "13:45:30");
    EXPECT_EQ(r.SampEndDate.Date(), (CivilDateTime{2026, 12, 6}));
    EXPECT_EQ(r.SampEndTime.TimeText(), "23:59:58");
    EXPECT_EQ(r.StartFlowRate, "150");
    EXPECT_EQ(r.EndFlowRate, "65535");
}

TEST(DecodeTagBlocks, ClearedBlocksEmptyTextsAndKeepDates) {
    TagRecord r;
    r.SampleRef = "OLD";
    r.PumpRef = "OLD";
    r.SampMode = 1;
    r.SampStartDate = CivilDateTime{2025, 1, 2, 3, 4, 5};
    r.SampEndTime = CivilDateTime{2025, 1, 2, 6, 7, 8};
    const TagRecord before = r;
    std::string reply = "FEEFFE00"
                        "0A92002A"
                        "00000000"
                        "00000000"
                        "00000000"
                        "00000000";
    for (int b = 7; b <= 13; ++b)
        reply += "00000000";
    // Every block here is zero. Texts and numbers decode as empty or zero, but the zero sample
    // date blocks count as cleared: the old dates stay and are left out of the mask.
    const TagFieldMask set = DecodeTagBlocks(r, reply, true, true, true);
    EXPECT_EQ(r.SampleRef, "");
    EXPECT_EQ(r.PumpRef, "");
    EXPECT_EQ(r.SampMode, 0);
    EXPECT_EQ(r.StartFlowRate, "0");
    EXPECT_EQ(r.EndFlowRate, "0");
    EXPECT_EQ(r.SampStartDate, before.SampStartDate);
    EXPECT_EQ(r.SampEndTime, before.SampEndTime);
    EXPECT_FALSE(set & FieldBit(TagField::SampStartDate));
    EXPECT_FALSE(set & FieldBit(TagField::SampEndTime));
    // A cleared tube.
    EXPECT_EQ(r.TubeNumber, "0");
    EXPECT_EQ(r.TubeLetter, "");
    EXPECT_EQ(r.RecollLetter, "");
    EXPECT_EQ(r.PackingDate, TagEpoch());
    EXPECT_EQ(r.ThermalCycles, "0");
    // A zero ratio decodes as "0.0  ", five characters, matching the padding of typed ratios.
    EXPECT_EQ(r.PressureRatio, "0.0  ");
}

TEST(DecodeTagBlocks, EitherClearedReferenceBlockEmptiesTheReference) {
    // Either block 7 or block 8 being all zero empties the whole reference, even when the other
    // holds letters.
    for (const char* reply : {"00000000"
                              "41424344",
                              "41424344"
                              "00000000"}) {
        TagRecord r;
        r.SampleRef = "OLD";
        // 48 zeros fill blocks 1 to 6, so the given text lands in blocks 7 and 8.
        DecodeTagBlocks(r, std::string(48, '0') + reply, false, true, false);
        EXPECT_EQ(r.SampleRef, "") << reply;
    }
    TagRecord r;
    DecodeTagBlocks(r,
                    std::string(48, '0') + "41002043"
                                           "44202000",
                    false, true, false);
    EXPECT_EQ(r.SampleRef, "A CD"); // code 0 dropped, inner blank kept, outer trimmed
}

TEST(DecodeTagBlocks, AShortReplyDecodesAsFarAsItGoes) {
    TagRecord r;
    r.SampStartDate = CivilDateTime{2020, 2, 2, 2, 2, 2};
    const std::string reply = std::string("FEEFFE00"
                                          "0A92002A"
                                          "00002A01"
                                          "41020A05"
                                          "0A910000");
    // 40 characters reach only block 5; blocks 6 to 13 are absent and decode as zeros.
    ASSERT_EQ(reply.size(), 40u);
    DecodeTagBlocks(r, reply, true, true, true);
    EXPECT_EQ(r.TubeNumber, "42");
    EXPECT_EQ(r.PackingDate.Date(), (CivilDateTime{2007, 5, 29}));
    EXPECT_EQ(r.ThermalCycles, "0");
    EXPECT_EQ(r.PressureRatio, "0.0  ");
    EXPECT_EQ(r.RecollNumber, "0");
    EXPECT_EQ(r.SampleRef, "");
    // An absent block 10 is not a cleared one: it reads as day 0, time 0.
    EXPECT_EQ(r.SampStartDate, TagEpoch());
    EXPECT_EQ(r.SampStartTime.TimeText(), "00:00:00");

    TagRecord cut;
    DecodeTagBlocks(cut,
                    "FEEFFE00"
                    "0A92002A"
                    "0000",
                    true, false, false);
    // Block 3 cut to four digits yields tube number 0. GetTagBlock returns that partial text, and
    // an empty string for a block that starts past the end of the reply.
    EXPECT_EQ(cut.TubeNumber, "0");
    EXPECT_EQ(GetTagBlock("FEEFFE00"
                          "0A92002A"
                          "0000",
                          3),
              "0000");
    EXPECT_EQ(GetTagBlock("FEEFFE00", 2), "");
}

TEST(DecodeTagBlocks, StoredBlankLetterReadsAsOneBlankAndIsStoredAgainAsBlank) {
    TagRecord r;
    // A reply of a fresh record's block 1, two zero blocks and its block 4, which starts with 20,
    // the stored blank letter.
    DecodeTagBlocks(r,
                    EncodeTagBlocks(r)[1] +
                        "00000000"
                        "00000000" +
                        EncodeTagBlocks(r)[4],
                    true, false, false);
    EXPECT_EQ(r.TubeLetter, " ");
    // The blank letter, read back as " ", is stored again as 20.
    EXPECT_EQ(EncodeTagBlocks(r)[4].substr(0, 2), "20");
}

// Encoding then decoding gives the record back wherever the tag keeps the
// detail: canonical numbers, dates at 00:00:01, even seconds, trimmed texts.
TEST(TagRoundTrip, RandomRecordsComeBack) {
    std::mt19937 rng(7);
    // A number in lo..hi, both ends included.
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
    auto text = [&](int len) {
        std::string s;
        for (int i = 0; i < len; ++i) {
            char c = static_cast<char>(pick(32, 255));
            // Inner characters may be blanks (32), but the first and last are 33 or more, because
            // decoding trims outer blanks.
            if (i == 0 || i == len - 1)
                c = static_cast<char>(pick(33, 255));
            s += c;
        }
        return s;
    };
    for (int i = 0; i < 5000; ++i) {
        TagRecord r;
        r.TagId = "20000101-0000"; // block 2 is always written as zeros
        r.TubeLetter = text(1);
        r.TubeNumber = std::to_string(pick(0, 16777215));
        r.TubeType = pick(0, 255);
        r.Adsorbent = pick(0, 255);
        r.TDMethod = pick(0, 255);
        r.TubeStatus = pick(0, 255);
        r.PackingDate = DecodeTagDate(static_cast<std::uint32_t>(pick(0, 65535)));
        r.ThermalCycles = std::to_string(pick(0, 65535));
        // A whole digit and up to three fraction digits without leading zeros, padded to five, the
        // form decoding produces: 7 gives "3.7  ", for example.
        std::string ratio = std::to_string(pick(0, 9)) + "." + std::to_string(pick(0, 999));
        r.PressureRatio = ratio + std::string(5 - ratio.size(), ' ');
        r.RecollLetter = text(1);
        r.RecollNumber = std::to_string(pick(0, 16777215));
        r.SampleRef = text(pick(1, 8));
        r.SampMode = pick(0, 255);
        r.PumpRef = text(pick(1, 3));
        // Start and end days begin at 1, so the date blocks are never all zero, which decoding
        // would treat as cleared.
        r.SampStartDate = DecodeTagDate(static_cast<std::uint32_t>(pick(1, 65535)));
        r.SampStartTime = DecodeTagTime(static_cast<std::uint32_t>(pick(0, 43199)));
        r.SampEndDate = DecodeTagDate(static_cast<std::uint32_t>(pick(1, 65535)));
        r.SampEndTime = DecodeTagTime(static_cast<std::uint32_t>(pick(1, 43199)));
        r.StartFlowRate = std::to_string(pick(0, 65535));
        r.EndFlowRate = std::to_string(pick(0, 65535));

        TagRecord back;
        DecodeTagBlocks(back, Reply(EncodeTagBlocks(r)), true, true, true);
        ASSERT_EQ(back, r) << "record " << i << " ref '" << r.SampleRef << "' ratio '"
                           << r.PressureRatio << "'";
    }
}

TEST(PatchTubeStatus, ReplacesOnlyTheLastTwoDigits) {
    // Only the final byte pair changes; the first six digits stay as given.
    EXPECT_EQ(PatchTubeStatus("41020A05", 3), "41020A03");
    EXPECT_EQ(PatchTubeStatus("41020A05", 255), "41020AFF");
    EXPECT_THROW(PatchTubeStatus("41020A05", -1), ETagRange);
    EXPECT_THROW(PatchTubeStatus("41020A05", 256), ETagRange);
    // A block shorter than eight digits is an argument error, not a range error.
    EXPECT_THROW(PatchTubeStatus("41020A", 1), std::invalid_argument);
}

// One bit for each field, with every bit below TagField::Count set.
constexpr TagFieldMask kEveryField = (TagFieldMask{1} << static_cast<int>(TagField::Count)) - 1;

// The field table reaches every member of the record: copying all its
// fields gives an equal record, and leaving any one field out an unequal one.
TEST(TagFieldTable, CopiesEveryMemberAndEachFieldOnItsOwn) {
    const TagRecord changed = EveryFieldSet();
    TagRecord all;
    // Copying with every bit must reproduce the source record exactly.
    CopyTagFields(all, changed, kEveryField);
    EXPECT_EQ(all, changed);

    // Each field is checked alone: every bit but its own must leave a difference, and its own bit
    // must then remove it.
    for (const TagFieldInfo& f : kTagFields) {
        TagRecord allBut;
        CopyTagFields(allBut, changed, kEveryField & ~FieldBit(f.id));
        EXPECT_NE(allBut, changed) << f.name << " is not copied on its own bit";
        CopyTagFields(allBut, changed, FieldBit(f.id));
        EXPECT_EQ(allBut, changed) << f.name;
    }
}

TEST(TagFieldTable, NamesEachFieldOnce) {
    std::set<std::string> names;
    for (const TagFieldInfo& f : kTagFields) {
        // Each table name must match TagFieldName, and the set would come out smaller than the
        // table if any name repeated.
        EXPECT_EQ(TagFieldName(f.id), std::string(f.name));
        names.insert(f.name);
    }
    EXPECT_EQ(names.size(), kTagFields.size());
    EXPECT_STREQ(TagFieldName(TagField::PumpRef), "PumpRef");
    // Count lies past the last field and gets an empty name.
    EXPECT_STREQ(TagFieldName(TagField::Count), "");
}

} // namespace
} // namespace qx
