// Fuzzes the log scan's quick reading of plain records against the parser
// alone: any bytes as a log file, fed in blocks of a fuzzed size, give the
// same rows (every column) and the same count of bad records read either
// way; a row copied and viewed again reads the same.
//
// Input: 1 byte block size (0 means 1), then the file's bytes.
#include "FuzzInput.h"
#include "quendrix/records/LogScan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using qx::fuzz::Check;

struct Read {
    std::vector<qx::CsvFields> rows;
    qx::detail::FileRowsResult counts;
};

Read ReadAll(std::string_view text, std::size_t block, bool lineByLine) {
    Read read;
    qx::LogRowCopy copy;
    read.counts =
        qx::detail::ReadLogFileBytes(text, block, {}, lineByLine, [&](const qx::LogRow& row) {
            // One column first, as a reader may ask.
            const std::string ref(row[qx::CsvSampleRef]);
            read.rows.push_back(row.Copy());
            Check(ref == read.rows.back()[qx::CsvSampleRef]);
            copy.Assign(row);
            Check(copy.View().Copy() == read.rows.back());
        });
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    qx::fuzz::ChunkedText input;
    if (!qx::fuzz::SplitChunkedText(data, size, input))
        return 0;
    const Read parsed = ReadAll(input.text, input.text.size() + 1, false);
    const Read quick = ReadAll(input.text, input.chunk, true);
    Check(quick.rows == parsed.rows);
    Check(quick.counts.rows == parsed.counts.rows);
    Check(quick.counts.bad == parsed.counts.bad);
    Check(parsed.counts.rows == static_cast<std::int64_t>(parsed.rows.size()));
    return 0;
}
