// Fuzzes the reader of the CSV operation log: any bytes, fed in chunks of a
// fuzzed size, give the same records as when fed whole; no record is kept
// beyond the size and field limits; fields written back fully quoted read
// back the same; the earlier version's splitter gives twenty fields or none;
// times of day stay within a day.
//
// Input: 1 byte chunk size (0 means 1), then the file's bytes.
#include "FuzzInput.h"
#include "quendrix/records/CsvHistory.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qx::fuzz::Check;

struct Parsed {
    qx::CsvRecordParser::Record kind;
    std::vector<std::string> fields;
    std::string raw;
    bool operator==(const Parsed&) const = default;
};

std::vector<Parsed> Parse(std::string_view text, size_t chunk) {
    std::vector<Parsed> records;
    qx::CsvRecordParser parser([&](const qx::CsvRecordParser::RecordView& record) {
        records.push_back(
            {record.kind, {record.fields.begin(), record.fields.end()}, std::string(record.raw)});
    });
    for (size_t at = 0; at < text.size(); at += chunk)
        parser.Feed(text.substr(at, chunk));
    parser.Finish();
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    qx::fuzz::ChunkedText input;
    if (!qx::fuzz::SplitChunkedText(data, size, input))
        return 0;
    const size_t chunk = input.chunk;
    const std::string_view text = input.text;

    const std::vector<Parsed> whole = Parse(text, text.size() + 1);
    Check(Parse(text, chunk) == whole);

    for (const Parsed& record : whole) {
        if (record.kind != qx::CsvRecordParser::Record::Complete) {
            Check(record.fields.empty());
            continue;
        }
        Check(!record.fields.empty() && record.fields.size() <= qx::CsvRecordParser::kMaxFields);
        Check(record.raw.size() <= text.size());
        std::string line;
        for (size_t i = 0; i < record.fields.size(); ++i)
            line += (i ? "," : "") + qx::CsvFieldText(record.fields[i], true);
        const std::vector<Parsed> again = Parse(line + "\r\n", line.size() + 2);
        Check(again.size() == 1 && again[0].fields == record.fields);

        for (const std::string& field : record.fields)
            if (const auto seconds = qx::TimeOfDaySeconds(field))
                Check(*seconds >= 0 && *seconds < 24 * 3600);
    }
    if (const auto row = qx::SplitEarlierVersionRow(text))
        Check(row->size() == qx::CsvColumnCount);
    return 0;
}
