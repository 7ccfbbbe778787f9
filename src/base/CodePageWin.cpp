#include "CodePageSystem.h"
#include "quendrix/base/CodePage.h"

#include <bit>
#include <stdexcept>
#include <windows.h>

namespace qx::detail {

namespace {

std::optional<std::wstring> Normalized(NORM_FORM form, const std::wstring& text) {
    if (text.empty())
        return text;
    const int size = static_cast<int>(text.size());
    int count = ::NormalizeString(form, text.data(), size, nullptr, 0);
    for (int attempt = 0; count > 0 && attempt < 3; ++attempt) {
        std::wstring out(static_cast<size_t>(count), L'\0');
        count = ::NormalizeString(form, text.data(), size, out.data(), count);
        if (count > 0) {
            out.resize(static_cast<size_t>(count));
            return out;
        }
        // The first call only estimates; a short buffer gives the size wanted.
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return std::nullopt;
        count = -count;
    }
    return std::nullopt;
}

// Windows stands a private-use character in for some bytes that a code page
// leaves undefined; it names no letter.
bool IsPrivateUse(wchar_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

} // namespace

std::array<char32_t, 256> SystemByteTable(int codePage) {
    if (!::IsValidCodePage(static_cast<UINT>(codePage)))
        throw std::runtime_error("This system cannot convert code page " +
                                 std::to_string(codePage) + ".");
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        wchar_t wide[2] = {};
        const int count = ::MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS,
                                                &byte, 1, wide, 2);
        // A byte is defined when it gives one character that gives it back.
        char back[4] = {};
        BOOL usedDefault = FALSE;
        const int backCount =
            count == 1 ? ::WideCharToMultiByte(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS,
                                               wide, 1, back, sizeof back, nullptr, &usedDefault)
                       : 0;
        const bool defined =
            backCount == 1 && !usedDefault && back[0] == byte && !IsPrivateUse(wide[0]);
        table[static_cast<size_t>(b)] = defined ? static_cast<char32_t>(wide[0]) : kUndefinedByte;
    }
    return table;
}

std::optional<std::u32string> SystemDecodeComposed(int codePage, std::string_view bytes) {
    if (bytes.empty())
        return std::u32string();
    const int size = static_cast<int>(bytes.size());
    const int count =
        ::MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytes.data(), size, nullptr, 0);
    if (count <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<size_t>(count), L'\0');
    ::MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytes.data(), size, wide.data(), count);
    // MultiByteToWideChar leaves a letter and its tone mark apart (its
    // MB_PRECOMPOSED does not join them). A letter takes the one mark that
    // follows it where Unicode has one character for the two, as glibc's
    // converter does; nothing is reordered, so no other byte changes.
    std::u32string text;
    bool joined = false;
    for (const wchar_t c : wide) {
        if (!text.empty() && !joined) {
            const auto pair =
                Normalized(NormalizationC, std::wstring{static_cast<wchar_t>(text.back()), c});
            if (pair && pair->size() == 1) {
                text.back() = static_cast<char32_t>((*pair)[0]);
                joined = true;
                continue;
            }
        }
        text += static_cast<char32_t>(c);
        joined = false;
    }
    return text;
}

std::optional<std::string> SystemEncodeDecomposed(int, char32_t character, const ByteOf& byteOf) {
    // Every character of these code pages lies in the Basic Multilingual
    // Plane, one UTF-16 unit each.
    if (character > 0xFFFF)
        return std::nullopt;
    const auto decomposed =
        Normalized(NormalizationD, std::wstring(1, static_cast<wchar_t>(character)));
    if (!decomposed || decomposed->size() < 2 || decomposed->size() > 5)
        return std::nullopt;
    // The letter takes as many of the marks as the code page has a character
    // for (Vietnamese "ệ" is "ê" and a dot below); each mark left over needs
    // a byte of its own. Marks of different classes may go in either order.
    const wchar_t base = (*decomposed)[0];
    const std::wstring marks = decomposed->substr(1);
    const unsigned all = (1u << marks.size()) - 1;
    for (int taken = static_cast<int>(marks.size()); taken >= 0; --taken) {
        for (unsigned mask = 0; mask <= all; ++mask) {
            if (std::popcount(mask) != taken)
                continue;
            std::wstring letter(1, base);
            std::wstring rest;
            for (size_t k = 0; k < marks.size(); ++k)
                ((mask >> k) & 1u ? letter : rest) += marks[k];
            const auto composed = Normalized(NormalizationC, letter);
            if (!composed || composed->size() != 1)
                continue;
            std::string bytes;
            bool complete = true;
            for (wchar_t c : *composed + rest) {
                const auto byte = byteOf(static_cast<char32_t>(c));
                if (!byte) {
                    complete = false;
                    break;
                }
                bytes += static_cast<char>(*byte);
            }
            if (complete)
                return bytes;
        }
    }
    return std::nullopt;
}

std::u32string SystemUpperCase(std::u32string text) {
    for (char32_t& c : text) {
        const wchar_t wide = static_cast<wchar_t>(c);
        wchar_t upper = 0;
        if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &wide, 1, &upper, 1, nullptr,
                            nullptr, 0) == 1)
            c = static_cast<char32_t>(upper);
    }
    return text;
}

int SystemCodePageNumber() {
    return CodePageOfAnsiCodePage(::GetACP());
}

} // namespace qx::detail
