// The tag's memory map: what each of the 14 four-byte blocks holds, and how
// every tube and sample field becomes 8 upper-case hexadecimal characters per
// block and back. Pure text and number work: no I/O, no state.
#pragma once

#include "quendrix/tag/TagDate.h"
#include "quendrix/tag/Text.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

constexpr int kTagBlockCount = 14;
constexpr int kReadAllLength = 104; // blocks 1 to 13, 8 characters each
inline constexpr const char* kClearedBlock = "00000000";
inline constexpr const char* kBlock0Text = "0000019A";
inline constexpr const char* kBlock1Text = "FEEFFE00";

// The tube and sample fields that a tag carries, held as the main window holds
// them: texts as typed, list fields as the position of the selected entry
// (-1 when nothing is selected), dates and times as local civil values.
// Texts are Windows-1252 bytes.
struct TagRecord {
    std::string TagId = " ";
    std::string TubeLetter;
    std::string TubeNumber = "0";
    int TubeType = 0;
    int Adsorbent = 0;
    int TDMethod = 0;
    int TubeStatus = 0;
    TagDateTime PackingDate; // 1 January 2000, 00:00:00
    std::string ThermalCycles = "0";
    std::string PressureRatio = " .   ";
    std::string RecollLetter;
    std::string RecollNumber = "0";
    std::string SampleRef;
    int SampMode = 0;
    std::string PumpRef;
    TagDateTime SampStartDate; // the date part is used
    TagDateTime SampStartTime; // the time of day is used
    TagDateTime SampEndDate;
    TagDateTime SampEndTime;
    std::string StartFlowRate = "100";
    std::string EndFlowRate = "100";

    friend bool operator==(const TagRecord&, const TagRecord&) = default;
};

// One bit per TagRecord field, in declaration order; DecodeTagBlocks reports
// which fields it set.
enum class TagField : int {
    TagId,
    TubeLetter,
    TubeNumber,
    TubeType,
    Adsorbent,
    TDMethod,
    TubeStatus,
    PackingDate,
    ThermalCycles,
    PressureRatio,
    RecollLetter,
    RecollNumber,
    SampleRef,
    SampMode,
    PumpRef,
    SampStartDate,
    SampStartTime,
    SampEndDate,
    SampEndTime,
    StartFlowRate,
    EndFlowRate,
    Count
};
using TagFieldMask = std::uint32_t;
constexpr TagFieldMask FieldBit(TagField f) {
    return TagFieldMask{1} << static_cast<int>(f);
}
// The record field names, indexed by TagField ("TagId", "TubeLetter", ...).
const char* TagFieldName(TagField f);

// A set of block numbers 0 to 13.
using BlockMask = std::uint16_t;
constexpr BlockMask BlockBit(int block) {
    return static_cast<BlockMask>(1u << block);
}
constexpr BlockMask Blocks(std::initializer_list<int> blocks) {
    BlockMask m = 0;
    for (int b : blocks)
        m = static_cast<BlockMask>(m | BlockBit(b));
    return m;
}
constexpr BlockMask kAllBlocks = 0x3FFF;

// A field value that does not fit the block it is about to be written to.
// The message names the field and its allowed range.
class ETagRange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Encodes the 14 block texts (index = block number). Conversion errors come
// from the whole encoding, in block order, exactly as the window would raise
// them; afterwards every field that lies in a block of `toWrite` is checked
// against its width and ETagRange is thrown for the first that does not fit.
// Blocks outside `toWrite` are returned as computed, in as many digits as
// their numbers need: they are never written.
std::array<std::string, kTagBlockCount> EncodeTagBlocks(const TagRecord& record,
                                                        BlockMask toWrite = kAllBlocks);

// Decodes a read-all reply into `record`, section by section; fields of
// unselected sections, and the dates and times of a cleared block 10 or 11,
// stay untouched. Never fails. Returns the fields it set.
TagFieldMask DecodeTagBlocks(TagRecord& record, std::string_view reply, bool tube, bool sampleStart,
                             bool sampleEnd);

// Characters 8n-7 to 8n of a read-all reply (fewer, or none, when it is short).
std::string GetTagBlock(std::string_view reply, int block);

// Upper-cases, then for every character shifts left by 4 and adds its digit
// value (a character that is not a hexadecimal digit adds 0). Never fails.
std::uint32_t HexToInt(std::string_view text);
// `value` in upper-case hexadecimal, at least `width` digits.
std::string IntToHex(std::uint32_t value, int width);

// Whole days between the value and TagEpoch (1 January 2000, 00:00:01),
// absolute, fraction dropped.
std::uint32_t EncodeTagDate(const TagDateTime& value);
// Seconds of the day divided by 2; the date is ignored.
std::uint32_t EncodeTagTime(const TagDateTime& value);
// TagEpoch plus n days: day n at 00:00:01.
TagDateTime DecodeTagDate(std::uint32_t days);
// 2t seconds after midnight of 1 January 2000; only the time of day matters.
TagDateTime DecodeTagTime(std::uint32_t count);
TagDateTime TagEpoch();

// Block 4 as read, with the tube status (positions 7-8) replaced by `status`
// in two hexadecimal digits. Throws ETagRange for a status outside 0..255, and
// std::invalid_argument when `block4AsRead` is not 8 characters.
std::string PatchTubeStatus(std::string_view block4AsRead, int status);

} // namespace qx
