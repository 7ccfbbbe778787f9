// decode and encode: the tag codec from the command line, with the record as
// JSON keyed by the record's field names. Texts are UTF-8 in the JSON and in
// the code page on the tag.
#include "Commands.h"
#include "Json.h"
#include "quendrix/tag/TagCodec.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>

namespace qx::tool {

namespace {

using Kind = TagFieldKind;

// Decode's usage errors exit with 64, while encode's exit with 1.
constexpr const char* kDecodeUsage =
    "usage: quendrix-tool decode [--sections tube,start,end] HEX\n";

// std::getline yields no item after a final comma, so one empty item is added back. That way
// "tube," gives {"tube", ""}, and the empty name is refused as an unknown section. "tube,,end"
// gives {"tube", "", "end"}. An empty list gives no items at all.
std::vector<std::string> SplitCommas(const std::string& list) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(list);
    while (std::getline(in, item, ','))
        out.push_back(item);
    if (!list.empty() && list.back() == ',')
        out.emplace_back();
    return out;
}

// Thrown by RecordFromJson for a bad field. RunEncode catches it as std::exception, prints the
// message and exits with 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

// All three sections are decoded unless --sections names them. Each --sections starts again from
// none, so a later one replaces an earlier one. The first word that is not an option is taken as
// the hex, and a second such word is a usage error.
int RunDecode(const Args& args, const CodePage& codePage) {
    bool tube = true, start = true, end = true;
    std::string hex;
    bool haveHex = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sections" && i + 1 < args.size()) {
            tube = start = end = false;
            for (const std::string& s : SplitCommas(args[++i])) {
                if (s == "tube")
                    tube = true;
                else if (s == "start")
                    start = true;
                else if (s == "end")
                    end = true;
                else {
                    std::fprintf(stderr, "unknown section '%s' (use tube, start, end)\n",
                                 s.c_str());
                    return 64;
                }
            }
        } else if (!haveHex) {
            hex = args[i];
            haveHex = true;
        } else {
            std::fputs(kDecodeUsage, stderr);
            return 64;
        }
    }
    if (!haveHex) {
        std::fputs(kDecodeUsage, stderr);
        return 64;
    }

    TagRecord record;
    // The mask returned holds the fields the decode actually set. Only those are printed, in
    // kTagFields order, so the JSON keys never depend on the record's default values.
    const TagFieldMask set = DecodeTagBlocks(record, hex, tube, start, end);
    std::string out = "{";
    bool first = true;
    for (const TagFieldInfo& info : kTagFields) {
        if (!(set & FieldBit(info.id)))
            continue;
        out += first ? "" : ", ";
        first = false;
        out += JsonQuote(info.name) + ": ";
        // Text and Number fields are both printed as quoted strings converted to UTF-8. Index is
        // printed as a bare integer, Date in the full ISO form with T, and Time as the clock time
        // only.
        switch (info.kind) {
        case Kind::Text:
        case Kind::Number:
            out += JsonQuote(codePage.ToUtf8(record.*info.text));
            break;
        case Kind::Index:
            out += std::to_string(record.*info.index);
            break;
        case Kind::Date:
            out += JsonQuote((record.*info.moment).IsoTText());
            break;
        case Kind::Time:
            out += JsonQuote((record.*info.moment).TimeText());
            break;
        }
    }
    out += "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

namespace {

// Each key is looked up by name over the whole kTagFields table. An unknown key, or a value of the
// wrong JSON kind, throws UsageError. A Number field also accepts a JSON integer and keeps its
// text as written. Date and Time need a string that parses in their formats. Keys left out keep
// the TagRecord's default values.
TagRecord RecordFromJson(const std::string& text, const CodePage& codePage) {
    TagRecord r;
    for (const auto& [key, value] : ParseFlatObject(text)) {
        const TagFieldInfo* info = nullptr;
        for (const TagFieldInfo& f : kTagFields)
            if (key == f.name)
                info = &f;
        if (!info)
            throw UsageError("unknown field \"" + key + "\"");
        if (info->id == TagField::TagId)
            continue; // produced by reading only
        switch (info->kind) {
        case Kind::Text:
        case Kind::Number: {
            std::string utf8;
            if (value.kind == JsonValue::Kind::String)
                utf8 = value.text;
            else if (value.kind == JsonValue::Kind::Integer && info->kind == Kind::Number)
                utf8 = value.text;
            else
                throw UsageError("field \"" + key + "\" must be a string");
            r.*info->text = codePage.FromUtf8(utf8, "field \"" + key + "\"");
            break;
        }
        case Kind::Index:
            // Checking the int32 range first keeps the narrowing cast below from changing the
            // value.
            if (value.kind != JsonValue::Kind::Integer || value.integer < INT32_MIN ||
                value.integer > INT32_MAX)
                throw UsageError("field \"" + key + "\" must be an integer list position");
            r.*info->index = static_cast<int>(value.integer);
            break;
        case Kind::Date: {
            const auto dt = value.kind == JsonValue::Kind::String
                                ? CivilDateTime::FromIsoTText(value.text)
                                : std::nullopt;
            if (!dt)
                throw UsageError("field \"" + key + "\" must be \"YYYY-MM-DDTHH:MM:SS\"");
            r.*info->moment = *dt;
            break;
        }
        case Kind::Time: {
            const auto time = value.kind == JsonValue::Kind::String
                                  ? CivilDateTime::FromTimeText(value.text)
                                  : std::nullopt;
            if (!time)
                throw UsageError("field \"" + key + "\" must be \"HH:MM:SS\"");
            r.*info->moment = *time;
            break;
        }
        }
    }
    return r;
}

} // namespace

// Every block is encoded unless --blocks lists them. Each listed number is checked as digits only
// and below kTagBlockCount, then its BlockBit is or'ed into the mask. For example, "0,3" selects
// blocks 0 and 3. Any other word is a usage error with exit code 1.
int RunEncode(const Args& args, const CodePage& codePage) {
    BlockMask blocks = kAllBlocks;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--blocks" && i + 1 < args.size()) {
            blocks = 0;
            for (const std::string& s : SplitCommas(args[++i])) {
                const auto n = TryStrToInt(s);
                if (s.empty() || !n || *n < 0 || *n >= kTagBlockCount ||
                    s.find_first_not_of("0123456789") != std::string::npos) {
                    std::fprintf(stderr, "'%s' is not a block number from 0 to 13\n", s.c_str());
                    return 1;
                }
                blocks = static_cast<BlockMask>(blocks | BlockBit(*n));
            }
        } else {
            std::fprintf(stderr,
                         "usage: quendrix-tool encode [--blocks 0,1,...,13] < record.json\n");
            return 1;
        }
    }
    // All of standard input is read up to end of file before parsing, so the JSON may span any
    // number of lines.
    const std::string input((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
    try {
        const TagRecord record = RecordFromJson(input, codePage);
        const auto texts = EncodeTagBlocks(record, blocks);
        std::string out;
        // One line per selected block, "N text", in ascending block order. Blocks not selected are
        // left out, whatever EncodeTagBlocks returned for them.
        for (int b = 0; b < kTagBlockCount; ++b)
            if (blocks & BlockBit(b))
                out += std::to_string(b) + " " + texts[b] + "\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace qx::tool
