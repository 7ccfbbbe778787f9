// What the code pages take from the system's converter, one implementation
// per platform (CodePagePosix.cpp: glibc's iconv and C.UTF-8 locale;
// CodePageWin.cpp: MultiByteToWideChar, NormalizeString, LCMapStringEx).
// Code pages are given by their Windows number. Nothing here keeps state.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qx::detail {

// Marks a byte that the code page leaves undefined.
inline constexpr char32_t kUndefinedByte = 0xFFFFFFFF;

// The character each byte stands for on its own, or kUndefinedByte. Throws
// std::runtime_error when the system cannot convert the code page.
std::array<char32_t, 256> SystemByteTable(int codePage);

// Decodes bytes that are all defined, composing a letter and the one
// combining mark behind it into the one character Unicode has for the two,
// as Vietnamese text needs. Nothing when the system cannot.
std::optional<std::u32string> SystemDecodeComposed(int codePage, std::string_view bytes);

// The byte of a character, when the code page has one for it.
using ByteOf = std::function<std::optional<unsigned char>(char32_t)>;

// The bytes of a letter followed by combining marks that together stand for
// `character`, which has no byte of its own; nothing when the code page
// cannot write it so.
std::optional<std::string> SystemEncodeDecomposed(int codePage, char32_t character,
                                                  const ByteOf& byteOf);

// Unicode's simple upper-case mapping of each character (unchanged where
// there is none), the same for every language.
std::u32string SystemUpperCase(std::u32string text);

// The Windows number of the code page in force (see SystemCodePage).
int SystemCodePageNumber();

} // namespace qx::detail
