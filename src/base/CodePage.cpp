#include "quendrix/base/CodePage.h"

#include "CodePageSystem.h"
#include "quendrix/base/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qx {

namespace detail {

struct CodePageTables {
    int number = 0;
    // The character of each byte; an undefined byte stands for the code
    // point of its own number.
    std::array<char32_t, 256> character{};
    std::array<bool, 256> defined{};
    // The bytes from 0x80 on, by character, for encoding. Below 0x80 every
    // one of these code pages is ASCII.
    std::vector<std::pair<char32_t, unsigned char>> byteOf;
    std::array<unsigned char, 256> upper{};
    // For searches: `upper`, but for Turkish's two i's (CaseFolded).
    std::array<unsigned char, 256> folded{};
    bool composes = false;
};

} // namespace detail

namespace {

// Vietnamese writes many letters as a base letter and a tone mark (two
// bytes) that Unicode has one character for; decoding composes them, as
// text typed on any system holds them composed. Hebrew's points have no
// such composed forms in Unicode's canonical sense, so 1255 decodes byte by
// byte.
constexpr int kComposingCodePage = 1258;
constexpr int kTurkish = 1254;

std::optional<unsigned char> Lookup(const detail::CodePageTables& t, char32_t c) {
    if (c < 0x80)
        return static_cast<unsigned char>(c);
    const auto it =
        std::lower_bound(t.byteOf.begin(), t.byteOf.end(), std::make_pair(c, '\0'),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    if (it == t.byteOf.end() || it->first != c)
        return std::nullopt;
    return it->second;
}

std::shared_ptr<const detail::CodePageTables> MakeTables(int number) {
    auto t = std::make_shared<detail::CodePageTables>();
    t->number = number;
    t->composes = number == kComposingCodePage;
    const std::array<char32_t, 256> system = detail::SystemByteTable(number);
    std::u32string characters;
    for (int b = 0; b < 256; ++b) {
        t->defined[b] = system[b] != detail::kUndefinedByte;
        t->character[b] = t->defined[b] ? system[b] : static_cast<char32_t>(b);
        characters += t->character[b];
        if (b >= 0x80)
            t->byteOf.emplace_back(t->character[b], static_cast<unsigned char>(b));
    }
    std::sort(t->byteOf.begin(), t->byteOf.end());

    const std::u32string upper = detail::SystemUpperCase(characters);
    for (int b = 0; b < 256; ++b) {
        const auto byte = upper.size() == characters.size() ? Lookup(*t, upper[b]) : std::nullopt;
        t->upper[b] = byte ? *byte : static_cast<unsigned char>(b);
    }
    t->folded = t->upper;
    if (number == kTurkish) {
        // Dotted i goes with dotted I, dotless i with dotless I; Unicode's
        // own mapping would put both small i's with the capital without a dot.
        const auto byte = [&](char32_t c) { return *Lookup(*t, c); };
        t->folded[byte(U'i')] = byte(U'\u0130');
        t->folded[byte(U'\u0130')] = byte(U'\u0130');
        t->folded[byte(U'\u0131')] = byte(U'I');
    }
    return t;
}

} // namespace

EUnstorableText::EUnstorableText(const std::string& subject, const std::string& character,
                                 TextPlace place)
    : ESystemText(subject + " holds \"" + character + "\", which " +
                  (place == TextPlace::Tag      ? "a tag"
                   : place == TextPlace::CsvLog ? "the CSV log"
                                                : "a list file") +
                  " cannot store") {}

bool CodePage::IsSupported(int number) {
    return std::find(kNumbers.begin(), kNumbers.end(), number) != kNumbers.end();
}

CodePage::CodePage(int number) {
    if (!IsSupported(number))
        throw std::invalid_argument("code page " + std::to_string(number) +
                                    " is not one of 874, 1250 to 1258");
    tables_ = MakeTables(number);
}

int CodePage::Number() const {
    return tables_->number;
}

bool CodePage::Defines(unsigned char byte) const {
    return tables_->defined[byte];
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
    const detail::CodePageTables& t = *tables_;
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!t.composes || !t.defined[b]) {
            AppendUtf8(out, t.character[b]);
            ++i;
            continue;
        }
        // A run of defined bytes goes to the system's converter whole, so
        // that a mark composes with the letter before it.
        size_t end = i;
        while (end < bytes.size() && t.defined[static_cast<unsigned char>(bytes[end])])
            ++end;
        const std::string_view run = bytes.substr(i, end - i);
        if (const auto composed = detail::SystemDecodeComposed(t.number, run)) {
            for (char32_t c : *composed)
                AppendUtf8(out, c);
        } else {
            for (char c : run)
                AppendUtf8(out, t.character[static_cast<unsigned char>(c)]);
        }
        i = end;
    }
    return out;
}

namespace {

// The bytes of a UTF-8 text, or where the first character the code page has
// no byte for begins (`bad`), when it has one.
struct Encoded {
    std::string bytes;
    std::optional<size_t> bad;
};

Encoded Encode(const detail::CodePageTables& t, std::string_view utf8) {
    Encoded e;
    e.bytes.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t start = i;
        char32_t c = 0;
        if (!NextUtf8CodePoint(utf8, i, c)) {
            e.bad = start;
            return e;
        }
        if (const auto byte = Lookup(t, c)) {
            e.bytes += static_cast<char>(*byte);
            continue;
        }
        const auto bytes = detail::SystemEncodeDecomposed(
            t.number, c, [&t](char32_t part) { return Lookup(t, part); });
        if (!bytes) {
            e.bad = start;
            return e;
        }
        e.bytes += *bytes;
    }
    return e;
}

} // namespace

std::optional<std::string> CodePage::FromUtf8(std::string_view utf8) const {
    Encoded e = Encode(*tables_, utf8);
    if (e.bad)
        return std::nullopt;
    return std::move(e.bytes);
}

std::string CodePage::FromUtf8(std::string_view utf8, const std::string& subject,
                               TextPlace place) const {
    if (auto bytes = FromUtf8(utf8))
        return *std::move(bytes);
    throw EUnstorableText(subject, FirstUnheld(utf8), place);
}

std::string CodePage::FirstUnheld(std::string_view utf8) const {
    const Encoded e = Encode(*tables_, utf8);
    if (!e.bad)
        return {};
    size_t i = *e.bad;
    char32_t c = 0;
    std::string character;
    AppendUtf8(character, NextUtf8CodePoint(utf8, i, c) ? c : U'\uFFFD');
    return character;
}

bool CodePage::Holds(std::string_view utf8) const {
    return FromUtf8(utf8).has_value();
}

bool CodePage::SameIgnoringCase(std::string_view a, std::string_view b) const {
    if (a.size() != b.size())
        return false;
    const auto& upper = tables_->upper;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

std::string CodePage::CaseFolded(std::string_view bytes) const {
    std::string folded(bytes);
    for (char& c : folded)
        c = static_cast<char>(tables_->folded[static_cast<unsigned char>(c)]);
    return folded;
}

namespace {

struct LocaleRule {
    std::string_view language;
    // Empty: any.
    std::string_view territory;
    std::string_view modifier;
    int codePage;
};

// The first row that matches decides. Where a language is written in two
// scripts, the locale's modifier or territory names the other one.
constexpr LocaleRule kLocaleRules[] = {
    {"sr", "", "latin", 1250},
    {"sr", "", "", 1251},
    {"uz", "", "cyrillic", 1251},
    {"uz", "", "", 1254},
    {"az", "IR", "", 1256},
    {"az", "", "", 1254},
    // Central European
    {"bs", "", "", 1250},
    {"cs", "", "", 1250},
    {"hr", "", "", 1250},
    {"hu", "", "", 1250},
    {"pl", "", "", 1250},
    {"ro", "", "", 1250},
    {"sk", "", "", 1250},
    {"sl", "", "", 1250},
    {"sq", "", "", 1250},
    {"tk", "", "", 1250},
    // Cyrillic
    {"ba", "", "", 1251},
    {"be", "", "", 1251},
    {"bg", "", "", 1251},
    {"kk", "", "", 1251},
    {"ky", "", "", 1251},
    {"mk", "", "", 1251},
    {"mn", "", "", 1251},
    {"ru", "", "", 1251},
    {"sah", "", "", 1251},
    {"tg", "", "", 1251},
    {"tt", "", "", 1251},
    {"uk", "", "", 1251},
    // Greek, Turkish, Hebrew, Arabic script, Baltic, Vietnamese, Thai
    {"el", "", "", 1253},
    {"tr", "", "", 1254},
    {"he", "", "", 1255},
    {"iw", "", "", 1255},
    {"yi", "", "", 1255},
    {"ar", "", "", 1256},
    {"fa", "", "", 1256},
    {"ug", "", "", 1256},
    {"ur", "", "", 1256},
    {"et", "", "", 1257},
    {"lt", "", "", 1257},
    {"lv", "", "", 1257},
    {"vi", "", "", 1258},
    {"th", "", "", 874},
};

} // namespace

int CodePageOfLocale(std::string_view name) {
    // language[_territory][.codeset][@modifier]
    std::string_view modifier;
    if (const auto at = name.find('@'); at != std::string_view::npos) {
        modifier = name.substr(at + 1);
        name = name.substr(0, at);
    }
    name = name.substr(0, name.find('.'));
    std::string_view territory;
    if (const auto underscore = name.find('_'); underscore != std::string_view::npos) {
        territory = name.substr(underscore + 1);
        name = name.substr(0, underscore);
    }
    for (const LocaleRule& rule : kLocaleRules) {
        if (rule.language == name && (rule.territory.empty() || rule.territory == territory) &&
            (rule.modifier.empty() || rule.modifier == modifier))
            return rule.codePage;
    }
    return CodePage::kWestern;
}

int CodePageOfAnsiCodePage(unsigned ansiCodePage) {
    for (const int number : CodePage::kNumbers)
        if (static_cast<unsigned>(number) == ansiCodePage)
            return number;
    return CodePage::kWestern;
}

std::string CharacterLocaleName(const std::function<const char*(const char*)>& variable) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = variable(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

CodePage SystemCodePage() {
    return CodePage(detail::SystemCodePageNumber());
}

} // namespace qx
