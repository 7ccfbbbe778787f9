// Which of sixteen bytes are line feeds, quotes, CRs and commas, with the
// SSE2 instructions that every x86-64 processor has: one comparison and one
// gathering of the results per kind.
#pragma once

#include <cstdint>
#include <emmintrin.h>

namespace qx::detail::sse2 {

// One bit per byte, the first byte in the lowest bit.
struct ByteMarks {
    std::uint32_t lineFeeds = 0, quotes = 0, crs = 0, commas = 0;
};

inline constexpr std::size_t kMarkedBytes = 16;

inline ByteMarks MarkBytes(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto marks = [&v](char c) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
    };
    return {marks('\n'), marks('"'), marks('\r'), marks(',')};
}

} // namespace qx::detail::sse2
