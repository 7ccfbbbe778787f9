// Which of sixteen bytes are line feeds, quotes, CRs and commas, for a
// machine without vector instructions that the build knows: eight bytes at a
// time in plain integers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace qx::detail::portable {

// One bit per byte, the first byte in the lowest bit.
struct ByteMarks {
    std::uint32_t lineFeeds = 0, quotes = 0, crs = 0, commas = 0;
};

inline constexpr std::size_t kMarkedBytes = 16;

namespace bytes {

inline constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// The first byte in the lowest bits, whatever the machine's byte order.
inline std::uint64_t Load(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// Bit k set where byte k of `word` is `c`: exact, as no carry runs from
// byte to byte; the high bits gathered by one multiplication.
inline std::uint32_t Marks(std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    const std::uint64_t high = ~(((x & kLow7) + kLow7) | x) & ~kLow7;
    return static_cast<std::uint32_t>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

} // namespace bytes

inline ByteMarks MarkBytes(const char* p) {
    const std::uint64_t low = bytes::Load(p), high = bytes::Load(p + 8);
    const auto both = [&](char c) { return bytes::Marks(low, c) | bytes::Marks(high, c) << 8; };
    return {both('\n'), both('"'), both('\r'), both(',')};
}

} // namespace qx::detail::portable
