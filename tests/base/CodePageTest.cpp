// The code pages of 8-bit text, on every platform with the same
// expectations: the bytes below are what another converter makes of the
// texts (glibc's iconv command, independent of the program's code):
//   printf '%s' 'TEXT' | iconv -f UTF-8 -t CP1250 | xxd -p
#include "quendrix/base/CodePage.h"

#include "quendrix/base/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace qx {
namespace {

std::string Bytes(std::string_view hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return bytes;
}

std::string AllBytes() {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

struct LanguageText {
    int codePage;
    const char* utf8;
    const char* hex;
};

const LanguageText kLanguageTexts[] = {
    {1250, "ŁÓDŹ1 Węgiel żółć Řeřicha Šťastný Őrség",
     "a3d3448f312057ea6769656c20bff3b3e620d865f869636861208a9d6173746efd20d57273e967"},
    {1251, "Пробоотборник Ёж Їжак Ґанок Ўсход",
     "cff0eee1eeeef2e1eef0ede8ea20a8e620afe6e0ea20a5e0edeeea20a1f1f5eee4"},
    {1252, "Café € Œuvre ß ÿ", "436166e92080208c7576726520df20ff"},
    {1253, "Δείγμα Ωμέγα ΆΈΉΊΌΎΏ ς", "c4e5dfe3ece120d9ecdde3e120a2b8b9babcbebf20f2"},
    {1254, "Şişe Ğ İstanbul ıı Çç", "de69fe6520d020dd7374616e62756c20fdfd20c7e7"},
    {1255, "דגימה שלום", "e3e2e9eee420f9ece5ed"},
    {1256, "عينة سلام پچ", "daede4c920d3e1c7e320818d"},
    {1257, "Ąžuolas Ėglė Šiaulių Ūla", "c0fe756f6c617320cb676ceb20d06961756c69f820db6c61"},
    {1258, "Tiếng Việt: ở ữ ặ ỳ Đđ ƯƠ",
     "5469eaec6e67205669eaf2743a20f5d220fdde20e3f22079cc20d0f020ddd5"},
    {874, "ตัวอย่าง", "b5d1c7cdc2e8d2a7"},
};

TEST(CodePage, WritesEachLanguagesLettersAsItsCodePageDoesAndReadsThemBack) {
    for (const LanguageText& t : kLanguageTexts) {
        const CodePage codePage(t.codePage);
        EXPECT_EQ(codePage.Number(), t.codePage);
        EXPECT_TRUE(codePage.Holds(t.utf8)) << t.codePage;
        EXPECT_EQ(codePage.FromUtf8(t.utf8), Bytes(t.hex)) << t.codePage;
        EXPECT_EQ(codePage.ToUtf8(Bytes(t.hex)), t.utf8) << t.codePage;
    }
}

TEST(CodePage, EveryByteComesBackUnchanged) {
    // Whatever a tag or a file holds is written back as it was read, even a
    // byte the code page leaves undefined.
    for (const int number : CodePage::kNumbers) {
        const CodePage codePage(number);
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, static_cast<char>(b));
            EXPECT_EQ(codePage.FromUtf8(codePage.ToUtf8(one)), one) << number << " byte " << b;
        }
        EXPECT_EQ(codePage.FromUtf8(codePage.ToUtf8(AllBytes())), AllBytes()) << number;
    }
}

TEST(CodePage, WesternEuropeanIsTheWindows1252TheProgramAlwaysUsed) {
    // The published mapping: ASCII and 0xA0-0xFF as Latin-1, 0x80-0x9F as
    // below (the five undefined codes as their own numbers).
    constexpr char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    const CodePage western(1252);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        std::string expected;
        AppendUtf8(expected, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b));
        EXPECT_EQ(western.ToUtf8(one), expected) << b;
    }
    EXPECT_EQ(western.ToUtf8("\x81\x8D\x8F\x90\x9D"), "\u0081\u008D\u008F\u0090\u009D");
    EXPECT_EQ(western.FromUtf8("\u0081\u008D\u008F\u0090\u009D"), "\x81\x8D\x8F\x90\x9D");
    EXPECT_EQ(western.FromUtf8("\xE2\x80\x9C"
                               "ok\xE2\x80\x9D"),
              "\x93ok\x94");
}

TEST(CodePage, AnUndefinedByteStandsForTheCodePointOfItsNumber) {
    EXPECT_EQ(CodePage(1250).ToUtf8("\x81"), "\u0081");
    EXPECT_EQ(CodePage(1253).ToUtf8("\xAA"), "\u00AA");
    EXPECT_EQ(CodePage(874).ToUtf8("\xDB"), "\u00DB");
    EXPECT_EQ(CodePage(1253).FromUtf8("\u00AA"), "\xAA");
    // Only where the byte is undefined: in Central European and Cyrillic
    // 0xAA is a letter, and U+00AA no character at all.
    EXPECT_EQ(CodePage(1250).ToUtf8("\xAA"), "\u015E");
    EXPECT_EQ(CodePage(1250).FromUtf8("\u00AA"), std::nullopt);
    EXPECT_EQ(CodePage(1251).ToUtf8("\xAA"), "\u0404");
    EXPECT_EQ(CodePage(1251).FromUtf8("\u00AA"), std::nullopt);
}

TEST(CodePage, RefusesACharacterItHasNoByteForAndNeverReplacesIt) {
    const struct {
        int codePage;
        const char* utf8;
    } refused[] = {
        {1250, "Я"},     {1251, "ł"},
        {1253, "ş"},     {1254, "ř"},
        {1252, "Ω"},     {1252, "ŁÓDŹ1"},
        {1257, "ő"},     {1258, "ł"},
        {874, "é"},      {1250, "\xF0\x9F\x98\x80"}, // an emoji
        {1250, "\xFF"},                              // not UTF-8
        {1250, "a\xC3"},                             // cut short
    };
    for (const auto& r : refused) {
        const CodePage codePage(r.codePage);
        EXPECT_FALSE(codePage.Holds(r.utf8)) << r.codePage << " " << r.utf8;
        EXPECT_EQ(codePage.FromUtf8(r.utf8), std::nullopt) << r.codePage << " " << r.utf8;
    }
    // The refusal names the first character the code page lacks, and where
    // the text was to go.
    EXPECT_THAT([] { CodePage(1252).FromUtf8("AŁÓDŹ1", "Sample Ref"); },
                testing::ThrowsMessage<EUnstorableText>(
                    "Sample Ref holds \"Ł\", which a tag cannot store"));
    EXPECT_THAT([] { CodePage(1250).FromUtf8("ŁÓDŹ-я", "The search", TextPlace::CsvLog); },
                testing::ThrowsMessage<EUnstorableText>(
                    "The search holds \"я\", which the CSV log cannot store"));
    const struct {
        int codePage;
        const char* utf8;
        const char* first; // the first character the code page lacks
    } unheld[] = {
        {1252, "Café", ""},
        {1252, "caf\u00E9 \u0142\u044F", "\u0142"},
        {1258, "\u1EA5", ""},         // ấ: a letter and its mark in Vietnamese
        {1252, "x\u1EA5y", "\u1EA5"}, // but no Western European byte
        {1251, "ok \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {1250, "a\xC3", "\uFFFD"}, // cut short: no character at all
    };
    for (const auto& u : unheld)
        EXPECT_EQ(CodePage(u.codePage).FirstUnheld(u.utf8), u.first) << u.codePage << " " << u.utf8;
    EXPECT_EQ(CodePage(1250).FromUtf8("ŁÓDŹ1", "field \"SampleRef\""), "\xA3\xD3\x44\x8F\x31");
}

TEST(CodePage, EveryVietnameseLetterAndMarkReadsBackAsTheSameText) {
    // Whatever letter a mark follows, it comes back the same text: as the
    // same two bytes, or as the letter's own byte where the code page has
    // one.
    const CodePage vietnamese(1258);
    int joined = 0;
    for (int b = 0; b < 256; ++b) {
        for (const char mark : {'\xCC', '\xEC', '\xDE', '\xD2', '\xF2'}) {
            const std::string pair{static_cast<char>(b), mark};
            const std::string text = vietnamese.ToUtf8(pair);
            const auto back = vietnamese.FromUtf8(text);
            ASSERT_TRUE(back.has_value()) << b;
            EXPECT_EQ(vietnamese.ToUtf8(*back), text) << b << " " << int(mark);
            if (*back != pair) {
                EXPECT_EQ(back->size(), 1u) << b << " " << int(mark);
                ++joined;
            }
        }
    }
    // The letters 1258 also has whole: ÀÁÈÉÍÑÓÙÚàáèéíñóùú.
    EXPECT_EQ(joined, 18);
}

TEST(CodePage, VietnameseLettersAreALetterAndAToneMark) {
    const CodePage vietnamese(1258);
    // Decoding joins a letter and the mark behind it.
    EXPECT_EQ(vietnamese.ToUtf8("a\xEC"), "á");
    EXPECT_EQ(vietnamese.ToUtf8("\xE2\xEC"), "ấ");
    EXPECT_EQ(vietnamese.ToUtf8("\xEA\xF2"), "ệ");
    EXPECT_EQ(vietnamese.ToUtf8("\xF5\xD2"), "ở");
    EXPECT_EQ(vietnamese.ToUtf8("\xEC"), "\u0301"); // a mark alone stays one
    // Encoding takes a letter's own byte where there is one, else splits it.
    EXPECT_EQ(vietnamese.FromUtf8("á"), "\xE1");
    EXPECT_EQ(vietnamese.FromUtf8("ấ"), "\xE2\xEC");
    EXPECT_EQ(vietnamese.FromUtf8("ệ"), "\xEA\xF2");
    EXPECT_EQ(vietnamese.FromUtf8("a\u0301"), "a\xEC"); // already apart
    // The whole alphabet's toned vowels come back as typed.
    const std::string vowels =
        "àáảãạăằắẳẵặâầấẩẫậèéẻẽẹêềếểễệìíỉĩịòóỏõọôồốổỗộơờớởỡợùúủũụưừứửữựỳýỷỹỵ"
        "ÀÁẢÃẠĂẰẮẲẴẶÂẦẤẨẪẬÈÉẺẼẸÊỀẾỂỄỆÌÍỈĨỊÒÓỎÕỌÔỒỐỔỖỘƠỜỚỞỠỢÙÚỦŨỤƯỪỨỬỮỰỲÝỶỸỴĐđ";
    const auto bytes = vietnamese.FromUtf8(vowels);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(vietnamese.ToUtf8(*bytes), vowels);
}

TEST(CodePage, HebrewPointedLettersBecomeLetterAndPoint) {
    const CodePage hebrew(1255);
    EXPECT_EQ(hebrew.FromUtf8("\uFB2A"), "\xF9\xD1"); // shin with shin dot
    EXPECT_EQ(hebrew.ToUtf8("\xF9\xD1"), "\u05E9\u05C1");
}

TEST(CodePage, ComparesWithoutRegardToTheCaseOfItsOwnLetters) {
    const struct {
        int codePage;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {1252, "Logs", "lOGS", true},       {1252, "Été", "éTÉ", true},
        {1252, "Šÿ", "šŸ", true},           {1252, "×", "÷", false}, // times and division signs
        {1252, "Log", "Logs", false},       {1250, "ŁÓDŹ", "łódź", true},
        {1250, "Řeřicha", "ŘEŘICHA", true}, {1251, "Журнал", "ЖУРНАЛ", true},
        {1251, "Ёж", "ёЖ", true},           {1253, "Ωμέγα", "ΩΜΈΓΑ", true},
        {1257, "Ąžuolas", "ĄŽUOLAS", true}, {1250, "Ł", "L", false},
    };
    for (const auto& c : cases) {
        const CodePage codePage(c.codePage);
        const std::string a = *codePage.FromUtf8(c.a);
        const std::string b = *codePage.FromUtf8(c.b);
        EXPECT_EQ(codePage.SameIgnoringCase(a, b), c.same)
            << c.codePage << " " << c.a << " " << c.b;
    }
}

TEST(CodePage, OnlyTheSingleByteWindowsCodePagesExist) {
    for (const int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
        EXPECT_TRUE(CodePage::IsSupported(number)) << number;
    for (const int number : {0, 437, 850, 932, 1200, 1249, 1259, 65001}) {
        EXPECT_FALSE(CodePage::IsSupported(number)) << number;
        EXPECT_THROW(CodePage{number}, std::invalid_argument) << number;
    }
}

TEST(CodePageOfLocale, IsTheCodePageWindowsGivesTheSameLanguage) {
    const std::map<std::string, int> cases = {
        {"pl_PL.UTF-8", 1250},
        {"pl_PL", 1250},
        {"pl_PL.ISO-8859-2", 1250},
        {"cs_CZ.UTF-8", 1250},
        {"sk_SK.UTF-8", 1250},
        {"hu_HU.UTF-8", 1250},
        {"hr_HR.UTF-8", 1250},
        {"ro_RO.UTF-8", 1250},
        {"sl_SI.UTF-8", 1250},
        {"sq_AL.UTF-8", 1250},
        {"bs_BA.UTF-8", 1250},
        {"sr_RS@latin", 1250},
        {"sr_RS.UTF-8@latin", 1250},
        {"sr_RS.UTF-8", 1251},
        {"sr_ME", 1251},
        {"ru_RU.UTF-8", 1251},
        {"ru_UA", 1251},
        {"uk_UA.UTF-8", 1251},
        {"bg_BG.UTF-8", 1251},
        {"be_BY.UTF-8", 1251},
        {"mk_MK.UTF-8", 1251},
        {"kk_KZ.UTF-8", 1251},
        {"el_GR.UTF-8", 1253},
        {"el_CY", 1253},
        {"tr_TR.UTF-8", 1254},
        {"az_AZ.UTF-8", 1254},
        {"az_IR", 1256},
        {"uz_UZ.UTF-8", 1254},
        {"uz_UZ@cyrillic", 1251},
        {"he_IL.UTF-8", 1255},
        {"ar_EG.UTF-8", 1256},
        {"ar_SA", 1256},
        {"fa_IR.UTF-8", 1256},
        {"ur_PK", 1256},
        {"lt_LT.UTF-8", 1257},
        {"lv_LV.UTF-8", 1257},
        {"et_EE.UTF-8", 1257},
        {"vi_VN.UTF-8", 1258},
        {"th_TH.UTF-8", 874},
        {"en_GB.UTF-8", 1252},
        {"en_US", 1252},
        {"de_DE@euro", 1252},
        {"fr_FR.UTF-8", 1252},
        {"es_ES", 1252},
        {"nb_NO.UTF-8", 1252},
        {"ja_JP.UTF-8", 1252},
        {"zh_CN.UTF-8", 1252},
        {"C", 1252},
        {"C.UTF-8", 1252},
        {"POSIX", 1252},
        {"", 1252},
        {"plx_PL", 1252},
        {"PL_pl", 1252},
    };
    for (const auto& [locale, codePage] : cases)
        EXPECT_EQ(CodePageOfLocale(locale), codePage) << locale;
}

TEST(CodePageOfAnsiCodePage, KeepsTheSingleByteOnesAndFallsBackToWesternEuropean) {
    for (const int number : CodePage::kNumbers)
        EXPECT_EQ(CodePageOfAnsiCodePage(static_cast<unsigned>(number)), number);
    for (const unsigned wide : {932u, 936u, 949u, 950u, 65001u, 437u, 0u})
        EXPECT_EQ(CodePageOfAnsiCodePage(wide), 1252) << wide;
}

TEST(CharacterLocaleName, TakesLcAllThenLcCtypeThenLang) {
    const auto from = [](std::map<std::string, std::string> variables) {
        return CharacterLocaleName([variables](const char* name) -> const char* {
            const auto it = variables.find(name);
            return it == variables.end() ? nullptr : it->second.c_str();
        });
    };
    EXPECT_EQ(from({{"LC_ALL", "pl_PL.UTF-8"}, {"LC_CTYPE", "ru_RU"}, {"LANG", "en_GB"}}),
              "pl_PL.UTF-8");
    EXPECT_EQ(from({{"LC_ALL", ""}, {"LC_CTYPE", "ru_RU"}, {"LANG", "en_GB"}}), "ru_RU");
    EXPECT_EQ(from({{"LC_CTYPE", ""}, {"LANG", "el_GR.UTF-8"}}), "el_GR.UTF-8");
    // Other categories do not decide the character set.
    EXPECT_EQ(from({{"LC_MESSAGES", "tr_TR"}, {"LC_TIME", "tr_TR"}}), "");
}

} // namespace
} // namespace qx
