// quendrix-tool decode and encode, run as a separate program as support staff
// would run it.
#include "RunProcess.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::RunProcess;

// Thirteen groups of eight hex digits; the round-trip test takes group b-1 as block b, so the
// first group is block 1 and the last is block 13.
const std::string kReply = "FEEFFE00"
                           "0A92002A"
                           "00002A01"
                           "41020A05"
                           "0A920000"
                           "012C10EA"
                           "20202020"
                           "41423132"
                           "00205037"
                           "266C60BD"
                           "00000000"
                           "00960064"
                           "5A00007B";

// With no --sections, decode prints a single JSON line holding every field, in a fixed order, and
// exits 0.
TEST(ToolDecode, PrintsEveryDecodedFieldAsJson) {
    const auto r = RunProcess("quendrix-tool", {"decode", kReply});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"TagId\": \"20070530-0042\", \"TubeLetter\": \"A\", \"TubeNumber\": \"42\", "
              "\"TubeType\": 1, \"Adsorbent\": 2, \"TDMethod\": 10, \"TubeStatus\": 5, "
              "\"PackingDate\": \"2007-05-30T00:00:01\", \"ThermalCycles\": \"300\", "
              "\"PressureRatio\": \"1.234\", \"RecollLetter\": \"Z\", \"RecollNumber\": \"123\", "
              "\"SampleRef\": \"AB12\", \"SampMode\": 0, \"PumpRef\": \"P7\", "
              "\"SampStartDate\": \"2026-12-06T00:00:01\", \"SampStartTime\": \"13:45:30\", "
              "\"StartFlowRate\": \"150\", \"EndFlowRate\": \"100\"}\n");
}

TEST(ToolDecode, SectionsLimitTheFieldsAndShortRepliesDecodeAsFarAsTheyGo) {
    auto r = RunProcess("quendrix-tool", {"decode", "--sections", "end", kReply});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"EndFlowRate\": \"100\"}\n"); // block 11 is cleared: no end date or time

    // Only the first 40 hex digits, blocks 1 to 5: decoding still succeeds, and the packing date
    // comes out as in the full reply.
    r = RunProcess("quendrix-tool", {"decode", "--sections", "tube", kReply.substr(0, 40)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"PackingDate\": \"2007-05-30T00:00:01\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"PressureRatio\": \"0.0  \""), std::string::npos) << r.out;

    // A reply of just two blocks still yields a tag ID, and a field with no bytes behind it prints
    // as an empty string instead of failing.
    r = RunProcess("quendrix-tool", {"decode", "--sections", "start,tube",
                                     "FEEFFE00"
                                     "0A92FFFF"});
    EXPECT_NE(r.out.find("\"TagId\": \"20070530-5535\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"SampleRef\": \"\""), std::string::npos) << r.out;

    // A section list the tool refuses gives a nonzero exit and nothing on standard output.
    r = RunProcess("quendrix-tool", {"decode", "--sections", "middle", kReply});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
}

// 48 zeros fill blocks 1 to 6, so the two groups after them are blocks 7 and 8; their 8-bit bytes
// must come out as multi-byte UTF-8 in the JSON.
TEST(ToolDecode, EightBitCharactersComeOutAsUnicode) {
    const auto r = RunProcess("quendrix-tool", {"decode", "--sections", "start",
                                                std::string(48, '0') + "20E974E9"
                                                                       "80414243"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("\"SampleRef\": \"\xC3\xA9t\xC3\xA9\xE2\x82\xAC"
                         "ABC\""),
              std::string::npos)
        << r.out;
}

// Fields left out of the input still produce every block 0 to 13, one "N XXXXXXXX" line each; an
// extra key such as TagId does not stop the encode.
TEST(ToolEncode, ReproducesTheBlockExamples) {
    const auto r = RunProcess("quendrix-tool", {"encode"},
                              R"({"TubeNumber": "42", "TubeType": 1, "PressureRatio": "1.234",
                                  "SampleRef": "AB12", "PumpRef": "P7",
                                  "PackingDate": "2007-05-30T14:00:00",
                                  "SampStartTime": "13:45:31", "TagId": "ignored"})");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0 0000019A\n1 FEEFFE00\n2 00000000\n3 00002A01\n4 20000000\n"
                     "5 0A920000\n6 000010EA\n7 20202020\n8 41423132\n9 00205037\n"
                     "10 000060BD\n11 00000000\n12 00640064\n13 20000000\n");
}

// The list picks blocks 12, 5 and 6, but they print in ascending block order.
TEST(ToolEncode, BlocksListSelectsAndOrdersTheOutput) {
    const auto r =
        RunProcess("quendrix-tool", {"encode", "--blocks", "12,5,6"},
                   R"({"PressureRatio": "1.5  ", "PackingDate": "2007-05-30T00:00:00"})");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "5 0A910000\n6 00001005\n12 00640064\n");
}

// An empty err means the exact text is not checked; stderr must only be non-empty.
TEST(ToolEncode, ErrorsPrintOnlyTheMessageAndExitOne) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    } cases[] = {
        {{"encode"}, R"({"StartFlowRate": "12a"})", "'12a' is not a valid integer value\n"},
        {{"encode"}, R"({"PressureRatio": "-.000"})", "'-' is not a valid integer value\n"},
        {{"encode"},
         R"({"TubeNumber": "16777216"})",
         "Tube Number must be between 0 and 16777215\n"},
        // a value out of range in a block that is not asked for is no error...
        {{"encode", "--blocks", "7"}, R"({"TubeNumber": "16777216"})", ""},
        // ...but a conversion error always is
        {{"encode", "--blocks", "3"},
         R"({"EndFlowRate": ""})",
         "'' is not a valid integer value\n"},
        {{"encode"}, R"({"SampStartDate": "2026-02-30T00:00:00"})", ""},
        {{"encode"}, "not json", ""},
        {{"encode"}, R"({"SampleRef": "\u03a9"})", ""},
        {{"encode", "--blocks", "14"}, "{}", ""},
    };
    for (const Case& c : cases) {
        const auto r = RunProcess("quendrix-tool", c.args, c.input);
        SCOPED_TRACE(c.input);
        // The only case that succeeds: TubeNumber is out of range but lies outside block 7, so
        // block 7 prints and the exit is 0.
        if (c.args.size() == 3 && c.args[2] == "7") {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.out, "7 20202020\n");
            continue;
        }
        // Every other case exits 1 with nothing on standard output, so no partial block list
        // escapes before the error.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_FALSE(r.err.empty());
        }
    }
}

// The JSON that decode prints is fed straight back to encode, so each field name and value format
// decode writes must be one encode accepts.
TEST(ToolRoundTrip, DecodeOutputEncodesToTheSameBlocks) {
    const auto decoded = RunProcess("quendrix-tool", {"decode", kReply});
    ASSERT_EQ(decoded.exitCode, 0);
    const auto encoded =
        RunProcess("quendrix-tool", {"encode", "--blocks", "3,4,5,6,7,8,9,10,12,13"}, decoded.out);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    std::string expected;
    // For block b the expected data is group b-1, e.g. b=3 takes substr(16, 8), "00002A01"; blocks
    // 1, 2 and 11 are not compared.
    for (int b : {3, 4, 5, 6, 7, 8, 9, 10, 12, 13})
        expected += std::to_string(b) + " " + kReply.substr((b - 1) * 8, 8) + "\n";
    EXPECT_EQ(encoded.out, expected);
}

} // namespace
} // namespace qx
