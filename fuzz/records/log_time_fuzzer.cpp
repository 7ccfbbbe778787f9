// Fuzzes the reading back of the log's date-time texts: any bytes as a row's
// Time column and as the texts read by it, under the regional formats of a
// few locales or under formats of the fuzzer's own (a user may set any short
// date and long time format on Windows). A text read is a valid date and
// time, and under the locales' formats its ISO 8601 text reads back as the
// same time, whatever the row showed.
//
// Input: 1 byte for the formats (past the table's end: the first two lines
// are the date and the time format), 1 byte for the file's day, then lines:
// the Time column, then the texts to read.
#include "FuzzInput.h"
#include "quendrix/records/LogTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using qx::CivilDateTime;
using qx::RegionalFormats;
using qx::TimeReading;
using qx::fuzz::Check;

const std::vector<RegionalFormats>& Locales() {
    static const std::vector<RegionalFormats> locales = {
        {"dd/MM/yyyy", "HH:mm:ss", {}, {}, "", ""},
        {"M/d/yyyy", "h:mm:ss AP", {}, {}, "", ""},
        {"d MMM yyyy", "HH:mm:ss", {}, {}, "", ""},
        {"dd.MM.yyyy", "HH:mm:ss", {}, {}, "", ""},
        {"yyyy-MM-dd", "HH:mm:ss", {}, {}, "", ""},
        {"d. M. yyyy", "H:mm:ss", {}, {}, "", ""},
        // Greek in code page 1253: "π.μ." and "μ.μ.".
        {"d/M/yyyy", "h:mm:ss AP", {}, {}, "\xF0.\xEC.", "\xEC.\xEC."},
        // Polish month names in the genitive, code page 1250.
        {"d MMMM yyyy",
         "HH:mm:ss",
         {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "pa\x9F", "lis", "gru"},
         {"stycznia", "lutego", "marca", "kwietnia", "maja", "czerwca", "lipca", "sierpnia",
          "wrze\x9Cnia",
          "pa\x9F"
          "dziernika",
          "listopada", "grudnia"},
         "",
         ""},
        {}, // none known, as the tool reads
    };
    return locales;
}

constexpr std::array<CivilDateTime, 4> kFileDays{{
    {2026, 3, 9, 0, 0, 0},
    {2026, 3, 3, 0, 0, 0}, // day and month alike
    {2000, 1, 1, 0, 0, 0},
    {2026, 12, 13, 0, 0, 0},
}};

// The next line of `text` (without its end); empty once none is left.
std::string_view NextLine(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const bool ownFormats = data[0] >= Locales().size();
    RegionalFormats formats;
    if (ownFormats) {
        formats.date = std::string(NextLine(text));
        formats.time = std::string(NextLine(text));
    } else {
        formats = Locales()[data[0]];
    }
    qx::LogTimeReader reader(formats);
    const CivilDateTime& fileDay = kFileDays[data[1] % kFileDays.size()];
    const qx::RowTimes row = reader.Row(NextLine(text), fileDay);
    while (!text.empty()) {
        const TimeReading reading = reader.Read(NextLine(text), row);
        if (reading.outcome != TimeReading::Outcome::Read)
            continue;
        Check(reading.value.Valid());
        if (ownFormats || reading.value.year < 0 || reading.value.year > 9999)
            continue;
        const TimeReading again = reader.Read(reading.value.IsoText(), row);
        Check(again.outcome == TimeReading::Outcome::Read && again.value == reading.value);
    }
    return 0;
}
