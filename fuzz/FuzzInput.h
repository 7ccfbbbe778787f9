// What the fuzz targets share: a check that stops the fuzzer on a broken
// invariant, and the split of an input into a chunk size and a text, for
// targets that compare reading in pieces with reading whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qx::fuzz {

inline void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

struct ChunkedText {
    std::size_t chunk;     // from the first byte; 0 stands for 1
    std::string_view text; // the rest of the input
};

// Nothing for an empty input.
inline bool SplitChunkedText(const std::uint8_t* data, std::size_t size, ChunkedText& out) {
    if (size == 0)
        return false;
    out.chunk = data[0] == 0 ? 1 : data[0];
    out.text = std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);
    return true;
}

} // namespace qx::fuzz
