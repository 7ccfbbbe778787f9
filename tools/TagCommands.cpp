// decode and encode: the tag codec from the command line, with the record as
// JSON keyed by the record's field names.
#include "Commands.h"
#include "Json.h"
#include "quendrix/tag/TagCodec.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <sstream>

namespace qx::tool {

namespace {

enum class Kind { Text, Number, Index, Date, Time };

struct FieldInfo {
    TagField field;
    Kind kind;
};

const FieldInfo kFields[] = {
    {TagField::TagId, Kind::Text},           {TagField::TubeLetter, Kind::Text},
    {TagField::TubeNumber, Kind::Number},    {TagField::TubeType, Kind::Index},
    {TagField::Adsorbent, Kind::Index},      {TagField::TDMethod, Kind::Index},
    {TagField::TubeStatus, Kind::Index},     {TagField::PackingDate, Kind::Date},
    {TagField::ThermalCycles, Kind::Number}, {TagField::PressureRatio, Kind::Text},
    {TagField::RecollLetter, Kind::Text},    {TagField::RecollNumber, Kind::Number},
    {TagField::SampleRef, Kind::Text},       {TagField::SampMode, Kind::Index},
    {TagField::PumpRef, Kind::Text},         {TagField::SampStartDate, Kind::Date},
    {TagField::SampStartTime, Kind::Time},   {TagField::SampEndDate, Kind::Date},
    {TagField::SampEndTime, Kind::Time},     {TagField::StartFlowRate, Kind::Number},
    {TagField::EndFlowRate, Kind::Number},
};

std::string* TextField(TagRecord& r, TagField f) {
    switch (f) {
    case TagField::TagId:
        return &r.TagId;
    case TagField::TubeLetter:
        return &r.TubeLetter;
    case TagField::TubeNumber:
        return &r.TubeNumber;
    case TagField::ThermalCycles:
        return &r.ThermalCycles;
    case TagField::PressureRatio:
        return &r.PressureRatio;
    case TagField::RecollLetter:
        return &r.RecollLetter;
    case TagField::RecollNumber:
        return &r.RecollNumber;
    case TagField::SampleRef:
        return &r.SampleRef;
    case TagField::PumpRef:
        return &r.PumpRef;
    case TagField::StartFlowRate:
        return &r.StartFlowRate;
    case TagField::EndFlowRate:
        return &r.EndFlowRate;
    default:
        return nullptr;
    }
}

int* IndexField(TagRecord& r, TagField f) {
    switch (f) {
    case TagField::TubeType:
        return &r.TubeType;
    case TagField::Adsorbent:
        return &r.Adsorbent;
    case TagField::TDMethod:
        return &r.TDMethod;
    case TagField::TubeStatus:
        return &r.TubeStatus;
    case TagField::SampMode:
        return &r.SampMode;
    default:
        return nullptr;
    }
}

TagDateTime* DateField(TagRecord& r, TagField f) {
    switch (f) {
    case TagField::PackingDate:
        return &r.PackingDate;
    case TagField::SampStartDate:
        return &r.SampStartDate;
    case TagField::SampStartTime:
        return &r.SampStartTime;
    case TagField::SampEndDate:
        return &r.SampEndDate;
    case TagField::SampEndTime:
        return &r.SampEndTime;
    default:
        return nullptr;
    }
}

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

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

int RunDecode(const Args& args) {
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
            std::fprintf(stderr, "usage: quendrix-tool decode [--sections tube,start,end] HEX\n");
            return 64;
        }
    }
    if (!haveHex) {
        std::fprintf(stderr, "usage: quendrix-tool decode [--sections tube,start,end] HEX\n");
        return 64;
    }

    TagRecord record;
    const TagFieldMask set = DecodeTagBlocks(record, hex, tube, start, end);
    std::string out = "{";
    bool first = true;
    for (const FieldInfo& info : kFields) {
        if (!(set & FieldBit(info.field)))
            continue;
        out += first ? "" : ", ";
        first = false;
        out += JsonQuote(TagFieldName(info.field)) + ": ";
        switch (info.kind) {
        case Kind::Text:
        case Kind::Number:
            out += JsonQuote(Cp1252ToUtf8(*TextField(record, info.field)));
            break;
        case Kind::Index:
            out += std::to_string(*IndexField(record, info.field));
            break;
        case Kind::Date:
            out += JsonQuote(DateField(record, info.field)->ToIsoText());
            break;
        case Kind::Time:
            out += JsonQuote(DateField(record, info.field)->TimeText());
            break;
        }
    }
    out += "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

namespace {

TagRecord RecordFromJson(const std::string& text) {
    TagRecord r;
    for (const auto& [key, value] : ParseFlatObject(text)) {
        const FieldInfo* info = nullptr;
        for (const FieldInfo& f : kFields)
            if (key == TagFieldName(f.field))
                info = &f;
        if (!info)
            throw UsageError("unknown field \"" + key + "\"");
        if (info->field == TagField::TagId)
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
            if (!FitsCp1252(utf8))
                throw UsageError("field \"" + key + "\" holds a character that a tag cannot store");
            *TextField(r, info->field) = Utf8ToCp1252(utf8);
            break;
        }
        case Kind::Index:
            if (value.kind != JsonValue::Kind::Integer || value.integer < INT32_MIN ||
                value.integer > INT32_MAX)
                throw UsageError("field \"" + key + "\" must be an integer list position");
            *IndexField(r, info->field) = static_cast<int>(value.integer);
            break;
        case Kind::Date: {
            TagDateTime dt;
            if (value.kind != JsonValue::Kind::String || !TagDateTime::ParseIso(value.text, dt))
                throw UsageError("field \"" + key + "\" must be \"YYYY-MM-DDTHH:MM:SS\"");
            *DateField(r, info->field) = dt;
            break;
        }
        case Kind::Time: {
            std::int32_t secs = 0;
            if (value.kind != JsonValue::Kind::String || !TagDateTime::ParseTime(value.text, secs))
                throw UsageError("field \"" + key + "\" must be \"HH:MM:SS\"");
            *DateField(r, info->field) = TagDateTime{0, secs};
            break;
        }
        }
    }
    return r;
}

} // namespace

int RunEncode(const Args& args) {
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
    const std::string input((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
    try {
        const TagRecord record = RecordFromJson(input);
        const auto texts = EncodeTagBlocks(record, blocks);
        std::string out;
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
