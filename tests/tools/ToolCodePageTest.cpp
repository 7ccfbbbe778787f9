// quendrix-tool in the code pages of Polish, Russian, Greek, Turkish and
// British labs: the system's locale picks the code page as Windows would,
// --code-page names another. The logs read here were written by iconv
// (tests/log/data/code-pages/make_logs.sh).
#include "RunProcess.h"
#include "TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qx {
namespace {

using test::BinDir;
using test::ProcessResult;
using test::RunProcess;

// The tool run under the locale `locale` (LC_ALL, which needs no installed
// locale) with the other locale variables as the tests have them.
ProcessResult ToolIn(const std::string& locale, std::vector<std::string> args,
                     const std::string& input = {}) {
    args.insert(args.begin(), {"LC_ALL=" + locale, BinDir() + "/quendrix-tool"});
    return RunProcess("/usr/bin/env", args, input);
}

struct Language {
    const char* locale;
    int codePage;
    // A tube letter, sample reference and pump reference typed in the
    // language, as JSON text.
    const char* letter;
    const char* ref;
    const char* pump;
    // Blocks 4, 7, 8 and 9 of the tag holding them (bytes from iconv).
    const char* blocks;
    // A letter the code page has no byte for.
    const char* foreign;
};

const Language kLanguages[] = {
    {"pl_PL.UTF-8", 1250, "Ł", "ŁÓDŹ1", "Żół", "4 A3000000\n7 202020A3\n8 D3448F31\n9 00AFF3B3\n",
     "Я"},
    {"ru_RU.UTF-8", 1251, "Ж", "Проба-12", "Ёж", "4 C6000000\n7 CFF0EEE1\n8 E02D3132\n9 0020A8E6\n",
     "ł"},
    {"el_GR.UTF-8", 1253, "Ω", "Δείγμα", "Ωμέ", "4 D9000000\n7 2020C4E5\n8 DFE3ECE1\n9 00D9ECDD\n",
     "ş"},
    {"tr_TR.UTF-8", 1254, "Ş", "İŞÇİ-ğ", "ıöü", "4 DE000000\n7 2020DDDE\n8 C7DD2DF0\n9 00FDF6FC\n",
     "Ω"},
    {"en_GB.UTF-8", 1252, "É", "Café-€", "Œuv", "4 C9000000\n7 20204361\n8 66E92D80\n9 008C7576\n",
     "Ł"},
};

std::string Json(const Language& l) {
    return std::string("{\"TubeLetter\": \"") + l.letter + "\", \"SampleRef\": \"" + l.ref +
           "\", \"PumpRef\": \"" + l.pump + "\"}";
}

// The read-all reply of a tag whose blocks 4, 7, 8 and 9 are `blocks`.
std::string ReplyWith(const std::string& blocks) {
    std::string reply = "FEEFFE00" + std::string(13 * 8 - 8, '0');
    std::istringstream lines(blocks);
    int block = 0;
    std::string text;
    while (lines >> block >> text)
        reply.replace(static_cast<size_t>(block - 1) * 8, 8, text);
    return reply;
}

TEST(ToolCodePage, EachLanguagesLettersGoOnTheTagInItsSystemsCodePageAndReadBack) {
    for (const Language& l : kLanguages) {
        SCOPED_TRACE(l.locale);
        const auto encoded = ToolIn(l.locale, {"encode", "--blocks", "4,7,8,9"}, Json(l));
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        EXPECT_EQ(encoded.out, l.blocks);

        const auto decoded =
            ToolIn(l.locale, {"decode", "--sections", "tube,start", ReplyWith(l.blocks)});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        EXPECT_NE(decoded.out.find(std::string("\"TubeLetter\": \"") + l.letter + "\""),
                  std::string::npos)
            << decoded.out;
        EXPECT_NE(decoded.out.find(std::string("\"SampleRef\": \"") + l.ref + "\""),
                  std::string::npos)
            << decoded.out;
        EXPECT_NE(decoded.out.find(std::string("\"PumpRef\": \"") + l.pump + "\""),
                  std::string::npos)
            << decoded.out;
    }
}

TEST(ToolCodePage, ALetterTheCodePageLacksIsRefusedNeverReplaced) {
    for (const Language& l : kLanguages) {
        SCOPED_TRACE(l.locale);
        const auto r = ToolIn(l.locale, {"encode", "--blocks", "7,8"},
                              std::string("{\"SampleRef\": \"AB") + l.foreign + "\"}");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("field \"SampleRef\" holds \"") + l.foreign +
                             "\", which a tag cannot store\n");
    }
}

TEST(ToolCodePage, ATextWhoseBytesDoNotFitItsFieldIsRefusedNeverCut) {
    // Under 1258 "Mẫu số 1" is 8 letters but 10 bytes: two of its letters
    // are written as a letter and a combining tone mark.
    const struct {
        const char* codePage;
        const char* json;
        int exitCode;
        const char* out;
        const char* err;
    } cases[] = {
        {"1258", R"({"SampleRef": "Mẫu số 1"})", 1, "",
         "Sample Ref must be at most 8 characters on the tag, where a letter with a mark written "
         "apart counts as 2\n"},
        {"1258", R"({"TubeLetter": "Ấ"})", 1, "",
         "Tube Letter must be at most 1 character on the tag, where a letter with a mark written "
         "apart counts as 2\n"},
        {"1252", R"({"PumpRef": "P-12"})", 1, "",
         "Pump Reference must be at most 3 characters on the tag, where a letter with a mark "
         "written apart counts as 2\n"},
        // Exactly filling the field: written whole.
        {"1258", R"({"SampleRef": "Mẫu số", "TubeLetter": "Â", "PumpRef": "P-1"})", 0,
         "4 C2000000\n7 4DE2DE75\n8 2073F4EC\n9 00502D31\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto r = ToolIn("en_GB.UTF-8",
                              {"--code-page", c.codePage, "encode", "--blocks", "4,7,8,9"}, c.json);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(ToolCodePage, ACodePageNamedOnTheCommandLineOverridesTheSystems) {
    // A Polish tag read on a Russian PC.
    const Language& polish = kLanguages[0];
    auto r = ToolIn("ru_RU.UTF-8", {"--code-page", "1250", "encode", "--blocks", "4,7,8,9"},
                    Json(polish));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, polish.blocks);
    r = ToolIn("ru_RU.UTF-8", {"decode", "--sections", "start", ReplyWith(polish.blocks)});
    EXPECT_NE(r.out.find("\"SampleRef\": \"ЈУDЏ1\""), std::string::npos) << r.out;

    for (const char* bad : {"1200", "65001", "", "12500", "cp1250"}) {
        r = ToolIn("en_GB.UTF-8", {"--code-page", bad, "decode", "00"});
        EXPECT_EQ(r.exitCode, 64) << bad;
        EXPECT_EQ(r.err.rfind("--code-page takes one of 874, 1250 to 1258\n", 0), 0u) << r.err;
    }
    r = ToolIn("en_GB.UTF-8", {"--code-page"});
    EXPECT_EQ(r.exitCode, 64);
}

// The logs of a lab of each language: the rows of a tube come out as UTF-8,
// found by a tube letter of the language.
TEST(ToolCodePage, HistoryReadsLogsWrittenInTheCodePage) {
    const std::string data = QUENDRIX_LOG_TEST_DATA "/code-pages/";
    const struct {
        const char* locale;
        const char* name;
        const char* letter;
    } labs[] = {
        {"pl_PL.UTF-8", "cp1250", "Ł"}, {"ru_RU.UTF-8", "cp1251", "Ж"},
        {"el_GR.UTF-8", "cp1253", "Ω"}, {"tr_TR.UTF-8", "cp1254", "Ş"},
        {"en_GB.UTF-8", "cp1252", "É"},
    };
    for (const auto& lab : labs) {
        SCOPED_TRACE(lab.name);
        std::ifstream source(data + lab.name + ".utf8.csv", std::ios::binary);
        std::string header, first;
        ASSERT_TRUE(std::getline(source, header) && std::getline(source, first));
        const std::string expected = header + "\n" + first + "\n"; // lines keep their CR

        const std::string logs = data + lab.name;
        auto r = ToolIn(lab.locale, {"history", "--logs", logs, "--tag", "20070530-0042"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected);

        r = ToolIn(lab.locale, {"history", "--logs", logs, "--tube", lab.letter, "42"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected);

        // The same from a PC of another language, naming the lab's code page.
        r = ToolIn("C.UTF-8", {"--code-page", lab.name + 2, "history", "--logs", logs, "--tube",
                               lab.letter, "42"});
        EXPECT_EQ(r.out, expected);
    }
    // A letter no row of a Western European log can hold is said so.
    const auto r =
        ToolIn("en_GB.UTF-8", {"history", "--logs", data + "cp1252", "--tube", "Ł", "42"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "the tube letter holds \"Ł\", which the CSV log cannot store\n");
}

// A folder of one day's logs, written as bytes: the header, then the rows.
void WriteLog(const test::TempFolder& folder, const std::string& name,
              const std::vector<std::string>& rows) {
    std::ofstream out(folder.File(name), std::ios::binary);
    out << "Time,Operation,Tag Number,Tube Letter,Tube Number,Tube Type,Adsorbent Packing,"
           "Packing Date,Thermal Cycles,TD Method,Pressure Ratio,Tube Status,Sample Ref,"
           "Sample Comments,Pump Ref,Sampling Mode,Sample Start Time,Start Flow Rate,"
           "Sample End Time,End Flow Rate\r\n";
    for (const std::string& row : rows)
        out << row << "\r\n";
}

// A Greek PC's day: a read at 11 in the morning ("\u03a0.\u039c." in 1253) and
// a write at 1 in the afternoon ("\u03bc.\u03bc."): the register's first and
// last seen, and the status it shows, are the day's order.
TEST(ToolCodePage, GreekDayPeriodsAreReadAndOrderTheDay) {
    test::TempFolder folder;
    WriteLog(folder, "Lab_Read_20260309.csv",
             {"9/3/2026 11:00:00 \xD0.\xCC.,Read TAG,T-1,A,1,,,,,,,Clean,\"\",\"\",,,,,,"});
    WriteLog(folder, "Lab_Write_20260309.csv",
             {"9/3/2026 1:00:00 \xEC.\xEC.,Write Tube Info,T-1,A,1,,,,,,,Sampled,\"\",\"\",,,,,,"});
    const auto r = ToolIn("el_GR.UTF-8", {"tubes", "--logs", folder.Path(), "--base", "Lab"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\r\nT-1,A,1,,,,,,Sampled,2026-03-09 11:00:00,2026-03-09 13:00:00,"
                         "Write Tube Info,0,\"\",\"\",,,\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "1 tube, 0 with an open sample\n");
}

// Turkish has two i's: "\u0131" is small "I", "i" is small "\u0130". A
// tube's letter is found as Turkish writes it, whatever the PC's language.
TEST(ToolCodePage, ATurkishTubeLetterIsFoundByTurkishCase) {
    test::TempFolder folder;
    // Tube 12 with each of the four letters, in 1254.
    std::vector<std::string> rows;
    for (const char* letter : {"i", "I", "\xFD", "\xDD"})
        rows.push_back(std::string("09/03/2026 08:00:00,Read TAG,T-") + letter + "," + letter +
                       ",12,,,,,,,,\"\",\"\",,,,,,");
    WriteLog(folder, "Lab_Read_20260309.csv", rows);
    struct Case {
        const char* typed;
        const char* tags; // UTF-8, as the tool prints them
    };
    const Case cases[] = {
        {"ı", "T-I T-ı "}, {"I", "T-I T-ı "}, {"i", "T-i T-İ "}, {"İ", "T-i T-İ "}};
    for (const Case& c : cases) {
        for (const std::string locale : {"tr_TR.UTF-8", "C.UTF-8"}) {
            const auto r =
                ToolIn(locale, {"--code-page", "1254", "history", "--logs", folder.Path(), "--base",
                                "Lab", "--tube", c.typed, "12"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            std::string tags;
            for (std::size_t at = r.out.find(",T-"); at != std::string::npos;
                 at = r.out.find(",T-", at + 1))
                tags += r.out.substr(at + 1, r.out.find(',', at + 1) - at - 1) + " ";
            EXPECT_EQ(tags, c.tags) << c.typed << " " << locale;
        }
    }
}

} // namespace
} // namespace qx
