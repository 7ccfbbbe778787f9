/*
 * Small text helpers: trimming blanks and control characters, parsing 32-bit integers in decimal
 * or hexadecimal as an optional or with an exception, ASCII-only case changes and comparison, and
 * reading and writing single UTF-8 code points. None of them depends on the locale.
 */
#include "quendrix/base/Text.h"

#include <algorithm>

namespace qx {

EConvertError::EConvertError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

std::string TrimText(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    // Every byte below 33 counts as blank, so space and all ASCII control characters go; bytes of
    // 128 and up stay because the cast makes them unsigned.
    while (begin < end && static_cast<unsigned char>(text[begin]) < 33)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) < 33)
        --end;
    return std::string(text.substr(begin, end - begin));
}

namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Accepts leading spaces (not tabs), an optional sign, then "$", "x"/"X" or "0x"/"0X" for
// hexadecimal; any trailing text, a trailing space included, makes it fail.
std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && text[i] == '$') {
        hex = true;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    const std::string_view digits = text.substr(i);
    if (digits.empty())
        return std::nullopt;
    if (hex) {
        // Up to eight hex digits fill all 32 bits and the bit pattern is taken as is: "$FFFFFFFF"
        // gives -1, "-$1" gives 0xFFFFFFFF, also -1; a ninth digit fails even when it is a leading
        // zero.
        if (digits.size() > 8)
            return std::nullopt;
        std::uint32_t value = 0;
        for (char c : digits) {
            const int d = HexDigitValue(c);
            if (d < 0)
                return std::nullopt;
            value = (value << 4) | static_cast<std::uint32_t>(d);
        }
        const std::uint32_t result = negative ? (0u - value) : value;
        return static_cast<std::int32_t>(result);
    }
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Stops once past 2147483648, the size of the lowest int32, so the int64 cannot overflow
        // however many digits follow; the sign is applied afterwards.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // "-2147483648" passes, while "2147483648" without a minus is refused here.
    if (value > 2147483647LL || value < -2147483648LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text))
        return *v;
    throw EConvertError(std::string(text));
}

namespace {

char UpperAsciiChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char LowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperAsciiChar);
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerAsciiChar);
    return out;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Compared in place: the log readers ask this for every month name of
    // every time they read.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAsciiChar(x) == LowerAsciiChar(y); });
}

// Decodes the code point starting at s[i], which must be within s, and moves i past it. A bad lead
// byte, a cut-off sequence or a bad continuation byte moves i by one only, so the caller resumes
// at the next byte; an overlong form, a surrogate or a value above 0x10FFFF uses up its whole
// sequence and returns false.
bool NextUtf8CodePoint(std::string_view s, size_t& i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return false;
    }
    if (i + len > s.size()) {
        ++i;
        return false;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // minimum[len] is the smallest value that needs len bytes, so "C0 80" decoding to 0 is refused
    // as overlong.
    const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    i += len;
    return cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Picks the length from the value: U+00E9 is below 0x800 and becomes C3 A9, from 0xC0 | 3 and 0x80
// | 0x29.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace qx
