/*
 * Turns a TagRecord into the 14 eight-character hexadecimal block texts of the tag, and a read-all
 * reply back into a record, following the block map in TagCodec.h. EncodeTagBlocks first builds
 * every block. It then checks numbers, then text widths, only for the blocks being written, so an
 * unwritten block can carry an out-of-range value without an error. DecodeTagBlocks cuts the reply
 * apart with GetTagBlock and Digits, fills only the selected sections and returns a mask of the
 * fields it set. kFieldBlocks ties each field to its blocks for FieldsInBlocks, which TextTooLong
 * relies on to decide which texts to check.
 */
#include "quendrix/tag/TagCodec.h"

#include <cstdio>

namespace qx {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Digits a to b (1-based, inclusive) of a block; fewer where the block is short.
std::string_view Digits(std::string_view block, size_t a, size_t b) {
    // The start is 1-based, so a start past the end yields an empty view; substr clamps the end,
    // so Digits("ABCDEF", 5, 8) gives "EF".
    if (a - 1 >= block.size())
        return {};
    return block.substr(a - 1, b - a + 1);
}

// The character whose 8-bit code is the value, or nothing for code 0.
std::string CodeChar(std::uint32_t code) {
    // Only the low 8 bits count, so a cleared letter field reads back as an empty text.
    if ((code & 0xFF) == 0)
        return {};
    return std::string(1, static_cast<char>(code & 0xFF));
}

// Reads the hex two digits at a time and turns each pair into its character, skipping zero bytes:
// "4142" gives "AB".
std::string CodesText(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 <= hex.size(); i += 2)
        out += CodeChar(HexToInt(hex.substr(i, 2)));
    return out;
}

std::string Hex2(int value) {
    return IntToHex(static_cast<std::uint32_t>(value), 2);
}

// The code of a letter field's one byte: a blank when the field is empty.
// A longer text is refused before its block is written (TextWidths).
std::string CharCode(std::string_view text) {
    // Only the first byte goes into the block, so "Q" and "Qx" give the same two digits; this is
    // why TextTooLong must run on written blocks.
    const unsigned char c = text.empty() ? ' ' : static_cast<unsigned char>(text[0]);
    return IntToHex(c, 2);
}

// Left-pads with blanks to `width`. A longer text is never cut: it is
// refused before its block is written (TextWidths), and a block that is
// not written may be longer than 8 characters, as an overlong number's is.
std::string FitRight(std::string_view text, size_t width) {
    // Example: FitRight("AB", 4) gives "  AB"; a text already at or over the width comes back
    // unchanged.
    if (text.size() >= width)
        return std::string(text);
    return std::string(width - text.size(), ' ') + std::string(text);
}

// Two upper-case hex digits per byte, byte for byte with no code-page conversion: "AB" gives
// "4142".
std::string CodesOf(std::string_view chars) {
    std::string out;
    for (char c : chars)
        out += IntToHex(static_cast<unsigned char>(c), 2);
    return out;
}

// The tag counts days from its own epoch, 1 January 2000 at 00:00:01; only
// these conversions know it.
std::int64_t TagDays(const CivilDateTime& v) {
    // Counts whole seconds from the epoch, so a date at 00:00:00 counts one day fewer than the
    // same date at 00:00:01: two days after the epoch's date at midnight is 172799 seconds on,
    // giving 1, while at 00:00:01 it gives 2.
    const std::int64_t diff = v.Seconds() - TagEpoch().Seconds();
    return (diff < 0 ? -diff : diff) / kSecondsPerDay;
}

std::int32_t IntOrZero(std::string_view text) {
    // Blanks are trimmed first; an empty or non-numeric text gives 0 rather than failing.
    return TryStrToInt(TrimText(text)).value_or(0);
}

// A range message names the field with the window's words for it.
constexpr const char* Label(TagField f) {
    return TagFieldInfoOf(f).label;
}

// One range rule: the block the value goes to, the field's label, the value as computed and its
// inclusive maximum. The block decides whether the rule applies and which message is built.
struct RangeCheck {
    int block;
    const char* field;
    std::int64_t value;
    std::int64_t max;
    const char* part = ""; // which part of the field, for one stored in two
};

std::string RangeMessage(const RangeCheck& c) {
    const std::string field = std::string(c.field) + c.part;
    // A maximum of 255 outside block 6 marks a list position, where a negative value means nothing
    // was picked in the list.
    const bool isList = c.max == 255 && c.block != 6;
    if (isList && c.value < 0)
        return "No " + field + " is selected";
    // Blocks 5, 10 and 11 hold day counts, so their limit is worded as days after the epoch;
    // Thermal Cycles at 70000, by contrast, falls through to "... must be between 0 and 65535".
    if (c.block == 5 || c.block == 10 || c.block == 11)
        return field + " must be within 65535 days after 1 January 2000";
    return field + " must be between 0 and " + std::to_string(c.max);
}

} // namespace

const char* TagFieldName(TagField f) {
    const int i = static_cast<int>(f);
    // An id outside 0..Count-1 gives an empty name rather than indexing past kTagFields.
    return i >= 0 && i < static_cast<int>(TagField::Count) ? kTagFields[static_cast<size_t>(i)].name
                                                           : "";
}

void CopyTagFields(TagRecord& to, const TagRecord& from, TagFieldMask fields) {
    // Copies through whichever member pointer the field's info has, trying text, then list index,
    // then moment; fields outside the mask keep their value in `to`.
    for (const TagFieldInfo& f : kTagFields) {
        if (!(fields & FieldBit(f.id)))
            continue;
        if (f.text)
            to.*f.text = from.*f.text;
        else if (f.index)
            to.*f.index = from.*f.index;
        else
            to.*f.moment = from.*f.moment;
    }
}

std::uint32_t HexToInt(std::string_view text) {
    std::uint32_t value = 0;
    for (char raw : text) {
        // Lower case is folded so "ff" and "FF" both give 255; any other character counts as digit
        // 0 but still shifts, so "1G" gives 16.
        const char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 'a' + 'A') : raw;
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        // The shift is unsigned: past eight digits the highest ones fall off, so only the last
        // eight characters affect the result.
        value = (value << 4) + digit;
    }
    return value;
}

std::string IntToHex(std::uint32_t value, int width) {
    char buf[16];
    // %0*X zero-pads to `width` but never truncates: IntToHex(26, 4) gives "001A" and
    // IntToHex(0x12345, 4) gives "12345".
    std::snprintf(buf, sizeof buf, "%0*X", width, value);
    return buf;
}

CivilDateTime TagEpoch() {
    return CivilDateTime{2000, 1, 1, 0, 0, 1};
}

std::uint32_t EncodeTagDate(const CivilDateTime& value) {
    return static_cast<std::uint32_t>(TagDays(value));
}

std::uint32_t EncodeTagTime(const CivilDateTime& value) {
    // Two-second resolution: 13:00:01 is 46801 seconds, giving 23400 (5B68); the odd second is
    // dropped and does not come back on decode.
    return static_cast<std::uint32_t>(value.SecondOfDay() / 2);
}

CivilDateTime DecodeTagDate(std::uint32_t days) {
    // The multiply is done in 64 bits, so even 0xFFFF days fits; the result keeps the epoch's
    // 00:00:01.
    return CivilDateTime::FromSeconds(TagEpoch().Seconds() + days * kSecondsPerDay);
}

CivilDateTime DecodeTagTime(std::uint32_t count) {
    // The cast keeps 2*count in 64 bits: 23400 becomes 46800 seconds past the default value.
    return CivilDateTime::FromSeconds(CivilDateTime{}.Seconds() +
                                      2 * static_cast<std::int64_t>(count));
}

std::string GetTagBlock(std::string_view reply, int block) {
    // Block 0 is not in a read-all reply, so any block below 1 gives nothing; block 13 starts at
    // character 96, and a short reply gives a partial or empty block.
    if (block < 1)
        return {};
    const size_t start = static_cast<size_t>(block - 1) * 8;
    if (start >= reply.size())
        return {};
    return std::string(reply.substr(start, 8));
}

std::array<std::string, kTagBlockCount> EncodeTagBlocks(const TagRecord& r, BlockMask toWrite) {
    std::array<std::string, kTagBlockCount> b;
    // Blocks 0 and 1 are fixed texts, and block 2, which carries the tag id, is always written
    // cleared; the record's TagId is never encoded.
    b[0] = kBlock0Text;
    b[1] = kBlock1Text;
    b[2] = kClearedBlock;

    // Numbers are encoded before any check: a negative or oversized value yields more than its
    // digits here, and is refused below only when its block is written.
    const std::int32_t tubeNumber = IntOrZero(r.TubeNumber);
    b[3] = IntToHex(static_cast<std::uint32_t>(tubeNumber), 6) + Hex2(r.TubeType);
    // Block 4 holds the letter code, then three list positions of two digits each; a position of
    // -1 would cast to FFFFFFFF and is caught by the checks below.
    b[4] = CharCode(r.TubeLetter) + Hex2(r.Adsorbent) + Hex2(r.TDMethod) + Hex2(r.TubeStatus);

    const std::int64_t packingDays = TagDays(r.PackingDate);
    // Only four digits of days are stored; the last four characters are written as zeros and never
    // read back.
    b[5] = IntToHex(static_cast<std::uint32_t>(packingDays), 4) + "0000";

    const std::int32_t cycles = IntOrZero(r.ThermalCycles);
    // The whole digit before the point, the fraction after it: a ratio read
    // from a tag can be 10-15 and a fraction of 1000 or more ("12.4095"),
    // and goes back whole. A text without a point is read as the box's
    // places always were: the first character and the last three.
    const std::string_view pr = r.PressureRatio;
    const size_t point = pr.find('.');
    const std::string wholeText =
        TrimText(point == std::string_view::npos ? pr.substr(0, 1) : pr.substr(0, point));
    // Emptiness is tested before StrToInt, so a blank whole part reads as 0.
    const std::int32_t whole = wholeText.empty() ? 0 : StrToInt(wholeText);
    const std::string fracText = TrimText(point != std::string_view::npos ? pr.substr(point + 1)
                                          : pr.size() > 3                 ? pr.substr(pr.size() - 3)
                                                                          : pr);
    const std::int32_t fraction = fracText.empty() ? 0 : StrToInt(fracText);
    // Example: "1.5" gives the cycles, then "1" and "005"; decoding writes it back as "1.5  ", so
    // "1.05" and "1.5" encode alike.
    b[6] = IntToHex(static_cast<std::uint32_t>(cycles), 4) +
           IntToHex(static_cast<std::uint32_t>(whole), 1) +
           IntToHex(static_cast<std::uint32_t>(fraction), 3);

    // The reference is left-padded to 8 bytes before coding, so "AB" becomes six blank codes then
    // "4142". Block 7 gets the first 4 characters (8 digits) and block 8 the rest; an overlong
    // reference makes block 8 longer, which is refused below if the block is written.
    const std::string ref = CodesOf(FitRight(r.SampleRef, 8));
    b[7] = ref.substr(0, 8);
    b[8] = ref.substr(8);
    // The mode position in two digits, then the pump reference padded to 3 bytes, giving six
    // digits.
    b[9] = Hex2(r.SampMode) + CodesOf(FitRight(r.PumpRef, 3));

    const std::int64_t startDays = TagDays(r.SampStartDate);
    const std::int64_t endDays = TagDays(r.SampEndDate);
    // Each sample moment is split across two fields: the day count comes from the date field, the
    // half-seconds from the time field.
    b[10] = IntToHex(static_cast<std::uint32_t>(startDays), 4) +
            IntToHex(EncodeTagTime(r.SampStartTime), 4);
    b[11] = IntToHex(static_cast<std::uint32_t>(endDays), 4) +
            IntToHex(EncodeTagTime(r.SampEndTime), 4);

    // Unlike the IntOrZero fields, flow rates go to StrToInt untrimmed, and whatever it does with
    // a bad text happens before any range check.
    const std::int32_t startFlow = StrToInt(r.StartFlowRate);
    const std::int32_t endFlow = StrToInt(r.EndFlowRate);
    b[12] = IntToHex(static_cast<std::uint32_t>(startFlow), 4) +
            IntToHex(static_cast<std::uint32_t>(endFlow), 4);

    const std::int32_t recollNumber = IntOrZero(r.RecollNumber);
    // Letter code, then a six-digit number, the same layout as block 3's tube number.
    b[13] = CharCode(r.RecollLetter) + IntToHex(static_cast<std::uint32_t>(recollNumber), 6);

    // Listed in block order, one entry per number; the pressure ratio is checked as two parts,
    // each with its own limit and suffix.
    const RangeCheck checks[] = {
        {3, Label(TagField::TubeNumber), tubeNumber, 0xFFFFFF},
        {3, Label(TagField::TubeType), r.TubeType, 255},
        {4, Label(TagField::Adsorbent), r.Adsorbent, 255},
        {4, Label(TagField::TDMethod), r.TDMethod, 255},
        {4, Label(TagField::TubeStatus), r.TubeStatus, 255},
        {5, Label(TagField::PackingDate), packingDays, 0xFFFF},
        {6, Label(TagField::ThermalCycles), cycles, 0xFFFF},
        {6, Label(TagField::PressureRatio), whole, 15, " whole digit"},
        {6, Label(TagField::PressureRatio), fraction, 4095, " fraction"},
        {9, Label(TagField::SampMode), r.SampMode, 255},
        {10, Label(TagField::SampStartTime), startDays, 0xFFFF},
        {11, Label(TagField::SampEndTime), endDays, 0xFFFF},
        {12, Label(TagField::StartFlowRate), startFlow, 0xFFFF},
        {12, Label(TagField::EndFlowRate), endFlow, 0xFFFF},
        {13, Label(TagField::RecollNumber), recollNumber, 0xFFFFFF},
    };
    for (const auto& c : checks) {
        // Only blocks in toWrite are checked, so a bad value in an unwritten block never throws;
        // the first failing entry wins.
        if ((toWrite & BlockBit(c.block)) && (c.value < 0 || c.value > c.max))
            throw ETagRange(RangeMessage(c));
    }
    // Texts are checked after every number, so a range error on a number is reported ahead of an
    // overlong text in the same write.
    if (const auto tooLong = TextTooLong(r, toWrite))
        throw ETagRange(TextWidthMessage(*tooLong));
    return b;
}

namespace {

struct FieldBlocks {
    TagField field;
    BlockMask blocks;
};

// The block of each field, in TagField order, as the map at the top of
// TagCodec.h places it; the sample reference spans two.
constexpr std::array<FieldBlocks, static_cast<std::size_t>(TagField::Count)> kFieldBlocks{{
    {TagField::TagId, BlockBit(2)},          {TagField::TubeLetter, BlockBit(4)},
    {TagField::TubeNumber, BlockBit(3)},     {TagField::TubeType, BlockBit(3)},
    {TagField::Adsorbent, BlockBit(4)},      {TagField::TDMethod, BlockBit(4)},
    {TagField::TubeStatus, BlockBit(4)},     {TagField::PackingDate, BlockBit(5)},
    {TagField::ThermalCycles, BlockBit(6)},  {TagField::PressureRatio, BlockBit(6)},
    {TagField::RecollLetter, BlockBit(13)},  {TagField::RecollNumber, BlockBit(13)},
    {TagField::SampleRef, Blocks({7, 8})},   {TagField::SampMode, BlockBit(9)},
    {TagField::PumpRef, BlockBit(9)},        {TagField::SampStartDate, BlockBit(10)},
    {TagField::SampStartTime, BlockBit(10)}, {TagField::SampEndDate, BlockBit(11)},
    {TagField::SampEndTime, BlockBit(11)},   {TagField::StartFlowRate, BlockBit(12)},
    {TagField::EndFlowRate, BlockBit(12)},
}};

// Checked at compile time: a TagField without its row here, or rows out of order, stops the build.
constexpr bool FieldBlocksInOrder() {
    for (std::size_t i = 0; i < kFieldBlocks.size(); ++i)
        if (static_cast<std::size_t>(kFieldBlocks[i].field) != i || kFieldBlocks[i].blocks == 0)
            return false;
    return true;
}
static_assert(FieldBlocksInOrder(), "kFieldBlocks must give every TagField its blocks, in order");

// The text fields the tag holds as character codes, and how many bytes each
// has there (one per character of the code page, a letter and a mark written
// apart taking two).
struct TextWidth {
    TagField field;
    std::size_t bytes;
};
// TagTextBytes and TextTooLong scan this table in this order; a field not listed has 0 bytes and
// is never width-checked.
constexpr TextWidth kTextWidths[] = {
    {TagField::TubeLetter, 1},
    {TagField::RecollLetter, 1},
    {TagField::SampleRef, 8},
    {TagField::PumpRef, 3},
};

} // namespace

std::size_t TagTextBytes(TagField field) {
    for (const TextWidth& w : kTextWidths)
        if (w.field == field)
            return w.bytes;
    return 0;
}

std::string TextWidthMessage(TagField field) {
    const std::size_t bytes = TagTextBytes(field);
    // The singular "character" is used only for the one-byte letter fields; Pump Reference gives
    // "... must be at most 3 characters ...".
    return std::string(Label(field)) + " must be at most " + std::to_string(bytes) +
           (bytes == 1 ? " character" : " characters") +
           " on the tag, where a letter with a mark written apart counts as 2";
}

std::optional<TagField> TextTooLong(const TagRecord& record, BlockMask toWrite) {
    // A field counts only when one of its blocks is in toWrite; size() is in bytes, so the text's
    // byte length, not its letter count, is compared.
    for (const TextWidth& w : kTextWidths)
        if ((FieldsInBlocks(toWrite) & FieldBit(w.field)) &&
            (record.*TagFieldInfoOf(w.field).text).size() > w.bytes)
            return w.field;
    return std::nullopt;
}

TagFieldMask FieldsInBlocks(BlockMask blocks) {
    TagFieldMask fields = 0;
    // Any overlap counts: BlockBit(8) alone returns SampleRef, and BlockBit(9) returns SampMode
    // and PumpRef.
    for (const FieldBlocks& f : kFieldBlocks)
        if (f.blocks & blocks)
            fields |= FieldBit(f.field);
    return fields;
}

TagFieldMask DecodeTagBlocks(TagRecord& r, std::string_view reply, bool tube, bool sampleStart,
                             bool sampleEnd) {
    TagFieldMask set = 0;
    auto mark = [&set](TagField f) { set |= FieldBit(f); };
    // num gives the decimal text of a hex slice and idx the list position: "00FF" gives "255" and
    // 255.
    auto num = [](std::string_view hex) { return std::to_string(HexToInt(hex)); };
    auto idx = [](std::string_view hex) { return static_cast<int>(HexToInt(hex)); };

    if (tube) {
        const std::string b2 = GetTagBlock(reply, 2);
        // Block 2's day count becomes the date part of the id: year, two-digit month and day, then
        // a hyphen.
        const CivilDateTime made = DecodeTagDate(HexToInt(Digits(b2, 1, 4))).Date();
        // Pads with zeros and keeps the last four digits, so serial 42 gives "0042".
        std::string serial = "0000" + num(Digits(b2, 5, 8));
        serial = serial.substr(serial.size() - 4);
        char date[32];
        std::snprintf(date, sizeof date, "%d%02d%02d-", made.year, made.month, made.day);
        r.TagId.clear();
        r.TagId = date + serial;
        mark(TagField::TagId);

        const std::string b3 = GetTagBlock(reply, 3);
        r.TubeNumber = num(Digits(b3, 1, 6));
        r.TubeType = idx(Digits(b3, 7, 8));
        mark(TagField::TubeNumber);
        mark(TagField::TubeType);

        const std::string b4 = GetTagBlock(reply, 4);
        r.TubeLetter = CodeChar(HexToInt(Digits(b4, 1, 2)));
        r.Adsorbent = idx(Digits(b4, 3, 4));
        r.TDMethod = idx(Digits(b4, 5, 6));
        r.TubeStatus = idx(Digits(b4, 7, 8));
        for (TagField f :
             {TagField::TubeLetter, TagField::Adsorbent, TagField::TDMethod, TagField::TubeStatus})
            mark(f);

        // Block 5's last four characters are not read.
        r.PackingDate = DecodeTagDate(HexToInt(Digits(GetTagBlock(reply, 5), 1, 4)));
        mark(TagField::PackingDate);

        const std::string b6 = GetTagBlock(reply, 6);
        r.ThermalCycles = num(Digits(b6, 1, 4));
        // The whole digit, a point, then the fraction in decimal without leading zeros, padded
        // with blanks to 5 characters: digits "1005" give "1.5  ".
        std::string ratio = num(Digits(b6, 5, 5)) + "." + num(Digits(b6, 6, 8));
        if (ratio.size() < 5)
            ratio.append(5 - ratio.size(), ' ');
        r.PressureRatio = ratio;
        mark(TagField::ThermalCycles);
        mark(TagField::PressureRatio);

        const std::string b13 = GetTagBlock(reply, 13);
        r.RecollLetter = CodeChar(HexToInt(Digits(b13, 1, 2)));
        r.RecollNumber = num(Digits(b13, 3, 8));
        mark(TagField::RecollLetter);
        mark(TagField::RecollNumber);
    }

    // Read once, before both sections, because the start and end flow rates share block 12.
    const std::string b12 = GetTagBlock(reply, 12);
    if (sampleStart) {
        const std::string b7 = GetTagBlock(reply, 7);
        const std::string b8 = GetTagBlock(reply, 8);
        // A cleared half empties the whole reference; otherwise the codes are joined and trimmed,
        // which drops the encoder's left padding.
        if (b7 == kClearedBlock || b8 == kClearedBlock)
            r.SampleRef.clear();
        else
            r.SampleRef = TrimText(CodesText(b7) + CodesText(b8));
        mark(TagField::SampleRef);

        const std::string b9 = GetTagBlock(reply, 9);
        r.SampMode = idx(Digits(b9, 1, 2));
        mark(TagField::SampMode);
        // Six zeros mean no pump reference; zero bytes inside a non-zero text are skipped by
        // CodeChar.
        if (Digits(b9, 3, 8) == "000000")
            r.PumpRef.clear();
        else
            r.PumpRef = TrimText(CodesText(Digits(b9, 3, 8)));
        mark(TagField::PumpRef);

        const std::string b10 = GetTagBlock(reply, 10);
        // A cleared block leaves the record's start date and time as they were and unmarked, so
        // the returned mask shows that nothing was read.
        if (b10 != kClearedBlock) {
            r.SampStartDate = DecodeTagDate(HexToInt(Digits(b10, 1, 4)));
            r.SampStartTime = DecodeTagTime(HexToInt(Digits(b10, 5, 8)));
            mark(TagField::SampStartDate);
            mark(TagField::SampStartTime);
        }
        r.StartFlowRate = num(Digits(b12, 1, 4));
        mark(TagField::StartFlowRate);
    }

    if (sampleEnd) {
        const std::string b11 = GetTagBlock(reply, 11);
        if (b11 != kClearedBlock) {
            r.SampEndDate = DecodeTagDate(HexToInt(Digits(b11, 1, 4)));
            r.SampEndTime = DecodeTagTime(HexToInt(Digits(b11, 5, 8)));
            mark(TagField::SampEndDate);
            mark(TagField::SampEndTime);
        }
        // Characters 5-8 of block 12; the sample-start section reads characters 1-4.
        r.EndFlowRate = num(Digits(b12, 5, 8));
        mark(TagField::EndFlowRate);
    }
    return set;
}

std::string PatchTubeStatus(std::string_view block4AsRead, int status) {
    // Length is checked first, so a block of the wrong length is an argument error, not a range
    // one.
    if (block4AsRead.size() != 8)
        throw std::invalid_argument("block 4 as read is not 8 characters");
    if (status < 0 || status > 255)
        throw ETagRange(status < 0 ? "No Tube Status is selected"
                                   : "Tube Status must be between 0 and 255");
    // Keeps the letter, adsorbent and TD method as read: "41010203" with status 10 gives
    // "4101020A".
    return std::string(block4AsRead.substr(0, 6)) + Hex2(status);
}

} // namespace qx
