// The tag's memory map: what each of the 14 four-byte blocks holds, and how
// every tube and sample field becomes 8 upper-case hexadecimal characters per
// block and back. Pure text and number work: no I/O, no state.
//
// Block map (characters 1-8 of each block's text; hex k = k hexadecimal
// digits, most significant first; code = an 8-bit character code in hex 2):
//   block  characters  field
//   0      1-8         fixed "0000019A" (written, never read back)
//   1      1-8         fixed "FEEFFE00"
//   2      1-4         TagId production date, days after TagEpoch, hex 4
//          5-8         TagId serial number, hex 4 (written as "00000000")
//   3      1-6         TubeNumber, hex 6
//          7-8         TubeType list position, hex 2
//   4      1-2         TubeLetter code
//          3-4         Adsorbent list position, hex 2
//          5-6         TDMethod list position, hex 2
//          7-8         TubeStatus list position, hex 2
//   5      1-4         PackingDate, days after TagEpoch, hex 4
//          5-8         "0000", not read
//   6      1-4         ThermalCycles, hex 4
//          5           PressureRatio whole digit, hex 1
//          6-8         PressureRatio digits after the point, hex 3
//   7      1-8         SampleRef characters 1-4, codes
//   8      1-8         SampleRef characters 5-8, codes
//   9      1-2         SampMode list position, hex 2
//          3-8         PumpRef characters 1-3, codes
//   10     1-4         SampStartDate, days after TagEpoch, hex 4
//          5-8         SampStartTime, seconds of the day / 2, hex 4
//   11     1-4         SampEndDate, days after TagEpoch, hex 4
//          5-8         SampEndTime, seconds of the day / 2, hex 4
//   12     1-4         StartFlowRate, hex 4
//          5-8         EndFlowRate, hex 4
//   13     1-2         RecollLetter code
//          3-8         RecollNumber, hex 6
// The read-all reply holds blocks 1 to 13, block n at characters 8n-7 to 8n.
// Sections of the decoder: tube = blocks 2-6 and 13; sample start = blocks
// 7-10 and characters 1-4 of block 12; sample end = block 11 and characters
// 5-8 of block 12.
#pragma once

#include "quendrix/base/CivilTime.h"
#include "quendrix/base/Text.h"
#include "quendrix/tag/TagFields.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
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

// The fields that the blocks hold, as the block map above places them (the
// TAG ID in block 2 included, though it is only read).
TagFieldMask FieldsInBlocks(BlockMask blocks);

// A field value that does not fit the block it is about to be written to.
// The message names the field and its allowed range.
class ETagRange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes a text field has on the tag (Tube Letter and Re-collected Tube
// Letter 1, Sample Ref 8, Pump Reference 3); 0 for a field not stored as
// character codes. A text is counted in the code page's bytes, not in the
// letters a user sees: under 1258 a letter whose tone mark is written apart
// ("ấ" as "â" and the combining acute) takes two.
std::size_t TagTextBytes(TagField field);
// The refusal of a text longer than its field's bytes, naming the field by
// its label.
std::string TextWidthMessage(TagField field);
// The first text field of a block of `toWrite` whose text has more bytes than
// the tag holds for it; nothing when all fit.
std::optional<TagField> TextTooLong(const TagRecord& record, BlockMask toWrite);

// Encodes the 14 block texts (index = block number). Conversion errors come
// from the whole encoding, in block order, exactly as the window would raise
// them; afterwards every field that lies in a block of `toWrite` is checked
// against its width and ETagRange is thrown for the first that does not fit:
// a number out of its range, then a text with more bytes than its field
// (TextWidthMessage). Nothing is ever cut. Blocks outside `toWrite` are
// returned as computed, in as many digits as their numbers and texts need:
// they are never written.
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
std::uint32_t EncodeTagDate(const CivilDateTime& value);
// Seconds of the day divided by 2; the date is ignored.
std::uint32_t EncodeTagTime(const CivilDateTime& value);
// TagEpoch plus n days: day n at 00:00:01.
CivilDateTime DecodeTagDate(std::uint32_t days);
// 2t seconds after midnight of 1 January 2000; only the time of day matters.
CivilDateTime DecodeTagTime(std::uint32_t count);
CivilDateTime TagEpoch();

// Block 4 as read, with the tube status (positions 7-8) replaced by `status`
// in two hexadecimal digits. Throws ETagRange for a status outside 0..255, and
// std::invalid_argument when `block4AsRead` is not 8 characters.
std::string PatchTubeStatus(std::string_view block4AsRead, int status);

} // namespace qx
