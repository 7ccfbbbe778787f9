// The single-byte character set of every 8-bit text: tag fields, list files,
// the settings file and the CSV logs. Inside the program such text stays in
// its bytes (std::string); a CodePage turns those bytes into Unicode (UTF-8)
// and back wherever text leaves or enters the 8-bit world: the windows, the
// file system's names, the tool's JSON and terminal.
//
// It is the Windows ANSI code page that a lab's PCs use, so that a tag, a list
// file or a log written on one of them reads the same on any other PC of the
// lab, whichever system it runs. The platform's own converter supplies the
// mapping (glibc's iconv, Windows' MultiByteToWideChar), once, when the
// object is made; copies share it.
#pragma once

#include "quendrix/base/Text.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qx {

namespace detail {
struct CodePageTables;
}

// Where a text goes that must be held in the code page in force.
enum class TextPlace { Tag, CsvLog, ListFile };

// A text with a character that the code page in force has no byte for:
// `<subject> holds "<character>", which a tag cannot store` ("the CSV log",
// "a list file", by `place`), the subject naming the text as the user knows it ("Sample
// Ref", "The new entry"). The character is the first one the code page
// lacks, so the message is in the system's encoding (UTF-8), as the type
// says.
class EUnstorableText : public ESystemText {
public:
    EUnstorableText(const std::string& subject, const std::string& character,
                    TextPlace place = TextPlace::Tag);
};

class CodePage {
public:
    // The Windows code pages with one byte per character.
    static constexpr std::array<int, 10> kNumbers{874,  1250, 1251, 1252, 1253,
                                                  1254, 1255, 1256, 1257, 1258};
    // The one used where nothing else is known: Western European.
    static constexpr int kWestern = 1252;

    static bool IsSupported(int number);

    // Throws std::invalid_argument for a number outside kNumbers, and
    // std::runtime_error when the system has no converter for it.
    explicit CodePage(int number);

    int Number() const;

    // Every byte stands for a character. A byte that the code page leaves
    // undefined stands for the code point of the same number (0x81 for
    // U+0081), as Windows-1252's five are on Windows, so that any byte
    // string comes back unchanged through FromUtf8. In Vietnamese (1258) a
    // letter followed by a tone mark becomes the one character Unicode has
    // for the two ("a" and the acute accent give "á"); such a pair comes
    // back as the code page's own byte for the letter where it has one
    // ("á"), the same text in other bytes.
    std::string ToUtf8(std::string_view bytes) const;
    // Whether the code page gives the byte a character of its own.
    bool Defines(unsigned char byte) const;

    // The bytes for a UTF-8 text; nothing when a character has none (or the
    // UTF-8 is malformed): a character is never replaced. A character that
    // the code page writes as a letter and a combining mark (Vietnamese "ấ" in
    // 1258, Hebrew presentation forms in 1255) becomes those bytes.
    std::optional<std::string> FromUtf8(std::string_view utf8) const;
    // As FromUtf8, but throws EUnstorableText naming `subject`, the
    // character and `place` instead of returning nothing.
    std::string FromUtf8(std::string_view utf8, const std::string& subject,
                         TextPlace place = TextPlace::Tag) const;
    bool Holds(std::string_view utf8) const;
    // The first character of a UTF-8 text that the code page has no byte
    // for, as UTF-8 ("\uFFFD" for malformed UTF-8); empty when it holds them all.
    std::string FirstUnheld(std::string_view utf8) const;

    // Whether two texts are the same without regard to the case of the code
    // page's letters (Unicode's simple case mapping, the same for every
    // language), byte for byte otherwise.
    bool SameIgnoringCase(std::string_view a, std::string_view b) const;

    // The text with the case of its letters folded, for what the user looks
    // for without regard to case (a tube letter, a search, a sample
    // reference): two texts that differ only in case fold alike. By the code
    // page's letters, as its language writes them: in Turkish (1254) "i"
    // and "\u0130" are one letter and "\u0131" and "I" another; elsewhere as
    // SameIgnoringCase. The settings file's names, the program's own ASCII
    // words, compare by SameIgnoringCase whatever the language.
    std::string CaseFolded(std::string_view bytes) const;

private:
    std::shared_ptr<const detail::CodePageTables> tables_;
};

// The code page Windows gives a system whose locale is `localeName`, a POSIX
// locale name ("language[_territory][.codeset][@modifier]", e.g.
// "pl_PL.UTF-8", "sr_RS@latin"): its language decides, with the script where
// a language has two. Western European (1252) for every other language, for
// "C", "POSIX" and an empty name.
int CodePageOfLocale(std::string_view localeName);

// The code page for a Windows ANSI code page: itself when it is one of
// kNumbers; Western European (1252) for the double-byte code pages (932, 936,
// 949, 950) and for UTF-8 (65001), which hold more than a byte per character.
int CodePageOfAnsiCodePage(unsigned ansiCodePage);

// The locale that governs character handling, as the C library takes it from
// the environment: LC_ALL, else LC_CTYPE, else LANG, the first that is set
// and not empty; "" when none is. `variable` gives a variable's value or
// nullptr.
std::string CharacterLocaleName(const std::function<const char*(const char*)>& variable);

// The code page in force on this system, made once at start by the program
// and the tool and handed to whatever converts 8-bit text. Windows: the ANSI
// code page (CodePageOfAnsiCodePage). Elsewhere: CodePageOfLocale of the
// character-handling locale (CharacterLocaleName), whether or not that locale
// is installed.
CodePage SystemCodePage();

} // namespace qx
