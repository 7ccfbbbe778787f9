#include "CodePageSystem.h"
#include "quendrix/base/CodePage.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <locale.h>
#include <stdexcept>
#include <wctype.h>

namespace qx::detail {

namespace {

// Characters cross the converter as UTF-32 in a fixed byte order.
constexpr const char* kUnicode = "UTF-32LE";

std::string IconvName(int codePage) {
    return "CP" + std::to_string(codePage);
}

std::string Utf32Bytes(std::u32string_view text) {
    std::string bytes;
    for (char32_t c : text)
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((c >> shift) & 0xFF);
    return bytes;
}

std::u32string FromUtf32Bytes(std::string_view bytes) {
    std::u32string text;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        char32_t c = 0;
        for (int k = 3; k >= 0; --k)
            c = (c << 8) | static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
        text += c;
    }
    return text;
}

// One iconv conversion descriptor, closed when done.
class Converter {
public:
    Converter(const std::string& to, const std::string& from)
        : cd_(::iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (Ready())
            ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ready() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole of `in`, with whatever the converter still holds at its end
    // (a Vietnamese letter waits for a tone mark); nothing on any error.
    std::optional<std::string> Convert(std::string_view in) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr); // a fresh start
        std::string out(in.size() * 4 + 16, '\0');
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        if (::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
            ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

std::array<char32_t, 256> SystemByteTable(int codePage) {
    Converter decoder(kUnicode, IconvName(codePage));
    if (!decoder.Ready())
        throw std::runtime_error("This system cannot convert code page " +
                                 std::to_string(codePage) + " (iconv).");
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const auto out = decoder.Convert(std::string_view(&byte, 1));
        const std::u32string text = out ? FromUtf32Bytes(*out) : std::u32string();
        table[static_cast<size_t>(b)] = text.size() == 1 ? text[0] : kUndefinedByte;
    }
    return table;
}

std::optional<std::u32string> SystemDecodeComposed(int codePage, std::string_view bytes) {
    Converter decoder(kUnicode, IconvName(codePage));
    if (!decoder.Ready())
        return std::nullopt;
    const auto out = decoder.Convert(bytes);
    if (!out)
        return std::nullopt;
    return FromUtf32Bytes(*out);
}

std::optional<std::string> SystemEncodeDecomposed(int codePage, char32_t character, const ByteOf&) {
    // glibc's converters for the code pages with combining marks (1255,
    // 1258) write such a character as its letter and marks; the others
    // refuse it.
    Converter encoder(IconvName(codePage), kUnicode);
    if (!encoder.Ready())
        return std::nullopt;
    return encoder.Convert(Utf32Bytes(std::u32string(1, character)));
}

std::u32string SystemUpperCase(std::u32string text) {
    // The C.UTF-8 locale holds Unicode's case mappings whatever the user's
    // locale is; without it only a to z have upper cases.
    const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    for (char32_t& c : text) {
        if (unicode != static_cast<locale_t>(nullptr))
            c = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), unicode));
        else if (c >= U'a' && c <= U'z')
            c = c - U'a' + U'A';
    }
    if (unicode != static_cast<locale_t>(nullptr))
        ::freelocale(unicode);
    return text;
}

int SystemCodePageNumber() {
    return CodePageOfLocale(
        CharacterLocaleName([](const char* name) { return std::getenv(name); }));
}

} // namespace qx::detail
