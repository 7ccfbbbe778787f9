// Feeds arbitrary bytes to the parts of the codec that read outside input:
// the read-all reply decoder, the hexadecimal reader and the integer
// conversion; then re-encodes what was decoded, which must give block texts
// of 8 hexadecimal digits or a clean error.
#include "quendrix/tag/TagCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const unsigned char flags = size ? data[0] : 0;

    qx::HexToInt(input);
    if (auto v = qx::TryStrToInt(input)) {
        if (qx::StrToInt(input) != *v)
            std::abort();
    }

    qx::TagRecord record;
    qx::DecodeTagBlocks(record, input, flags & 1, flags & 2, flags & 4);
    try {
        const auto blocks = qx::EncodeTagBlocks(record);
        for (const std::string& b : blocks) {
            if (b.size() != 8)
                std::abort();
            for (char c : b)
                if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                    std::abort();
        }
    } catch (const qx::EConvertError&) {
    } catch (const qx::ETagRange&) {
    }
    return 0;
}
