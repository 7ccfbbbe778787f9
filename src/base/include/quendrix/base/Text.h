// Text helpers shared by every layer. Text inside the program is 8-bit:
// std::string holding bytes in the code page in force (CodePage.h).
// Conversion to and from Unicode happens only at the edges (widgets, JSON,
// terminal output).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qx {

// An error whose message is in the system's encoding (UTF-8, on every
// platform) rather than in the code page, because it holds file paths or the
// system's error texts. The type says the encoding: the one handler that
// shows errors catches this type apart (as it does std::system_error) and
// decodes it accordingly; every other error of the program carries
// 8-bit text in the code page.
class ESystemText : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The integer conversion's failure: "'%s' is not a valid integer value".
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const std::string& text);
};

// Removes every leading and trailing character whose code is below 33
// (the blank and the control characters).
std::string TrimText(std::string_view text);

// The system's integer conversion: optional leading blanks, an optional sign,
// then decimal digits or one of "$", "x", "X", "0x", "0X" followed by at most
// 8 hexadecimal digits; nothing may follow. Decimal values must fit a signed
// 32-bit integer; 8 hexadecimal digits give the value with that bit pattern.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// As TryStrToInt, but throws EConvertError naming the text.
std::int32_t StrToInt(std::string_view text);

// Upper-cases the ASCII letters a to z only.
std::string UpperAscii(std::string_view text);
// Lower-cases the ASCII letters A to Z only.
std::string LowerAscii(std::string_view text);
// Equal but for the case of ASCII letters.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);
// Decodes the UTF-8 sequence at `i` into `codePoint` and moves `i` past it;
// false, having moved past one byte, for a malformed sequence (an overlong
// form, a surrogate, a value beyond U+10FFFF, a cut-short sequence).
bool NextUtf8CodePoint(std::string_view utf8, size_t& i, char32_t& codePoint);

} // namespace qx
