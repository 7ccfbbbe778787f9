// Fuzzes the list-file reader: any bytes, cut into chunks at any points, give
// the same entries as when read whole; every entry keeps the line rules; what
// the writer makes of the entries reads back as the same entries, each with
// its line as read; and entries written from their fields alone read back
// the same, a nameless one with an empty name.
//
// Input: 1 byte chunk size (0 means 1), then the file's bytes.
#include "FuzzInput.h"
#include "quendrix/config/ListFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using qx::fuzz::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    qx::fuzz::ChunkedText input;
    if (!qx::fuzz::SplitChunkedText(data, size, input))
        return 0;
    const size_t chunk = input.chunk;
    const std::string_view text = input.text;

    const qx::ListReadResult whole = qx::ParseListText(text);
    Check(!whole.failed);

    std::string_view rest = text;
    const qx::ListReadResult pieces =
        qx::ReadListChunks([&](char* buffer, std::size_t room, std::string&) {
            const size_t n = std::min({room, chunk, rest.size()});
            std::memcpy(buffer, rest.data(), n);
            rest.remove_prefix(n);
            return static_cast<std::ptrdiff_t>(n);
        });
    Check(pieces.entries == whole.entries);

    // Written back unchanged, every line is written as it was read.
    const qx::ListReadResult again = qx::ParseListText(qx::FormatListText(whole.entries));
    Check(again.entries == whole.entries);
    for (size_t i = 0; i < again.entries.size(); ++i)
        Check(again.entries[i].asRead == whole.entries[i].asRead);

    // Written from their fields alone, as changed entries are.
    std::vector<qx::ListEntry> fields = whole.entries;
    std::vector<qx::ListEntry> expected = whole.entries;
    for (size_t i = 0; i < fields.size(); ++i) {
        qx::ListEntry& e = expected[i];
        fields[i].asRead.reset();
        Check(e.number.find(',') == std::string::npos);
        Check(e.number.empty() || static_cast<unsigned char>(e.number[0]) >= 33);
        if (e.name) {
            Check(e.name->find_first_of(",\r\n") == std::string::npos);
        } else {
            Check(!e.locked);
            e.name = std::string(); // written as an empty name
        }
    }
    Check(qx::ParseListText(qx::FormatListText(fields)).entries == expected);
    return 0;
}
