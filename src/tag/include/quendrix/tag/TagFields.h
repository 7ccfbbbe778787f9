// The tube and sample fields that a tag carries, and the one table that
// names them. Code that only goes through the fields one by one (printing,
// copying, naming them in JSON) reads kTagFields; what a field means on the
// tag stays in the codec.
#pragma once

#include "quendrix/base/CivilTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx {

// The tube and sample fields that a tag carries, held as the main window holds
// them: texts as typed, list fields as the position of the selected entry
// (-1 when nothing is selected), dates and times as local civil values.
// Texts are 8-bit, in the code page in force.
struct TagRecord {
    std::string TagId = " ";
    std::string TubeLetter;
    std::string TubeNumber = "0";
    int TubeType = 0;
    int Adsorbent = 0;
    int TDMethod = 0;
    int TubeStatus = 0;
    CivilDateTime PackingDate; // 1 January 2000, 00:00:00
    std::string ThermalCycles = "0";
    std::string PressureRatio = " .   ";
    std::string RecollLetter;
    std::string RecollNumber = "0";
    std::string SampleRef;
    int SampMode = 0;
    std::string PumpRef;
    CivilDateTime SampStartDate; // the date part is used
    CivilDateTime SampStartTime; // the time of day is used
    CivilDateTime SampEndDate;
    CivilDateTime SampEndTime;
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

// How a field's value is held and shown:
//   Text    a text as typed                     std::string
//   Number  the text of a whole number          std::string
//   Index   a list position, -1 for none        int
//   Date    a date (its date part is used)      CivilDateTime
//   Time    a time of day (its time is used)    CivilDateTime
enum class TagFieldKind { Text, Number, Index, Date, Time };

// One field: its TagField, its name (the member's name, as the tool's JSON
// and the test output show it), its kind, the member that holds it, and the
// words the main window shows for it (its label, or the control's accessible
// name where one label stands for two controls), which the range messages
// and the refusals of a text also use. Of the three member pointers only the
// one of the kind's type is set.
struct TagFieldInfo {
    TagField id;
    const char* name;
    TagFieldKind kind;
    std::string TagRecord::*text = nullptr;     // Text and Number
    int TagRecord::*index = nullptr;            // Index
    CivilDateTime TagRecord::*moment = nullptr; // Date and Time
    const char* label = nullptr;

    constexpr TagFieldInfo(TagField f, const char* n, TagFieldKind k, std::string TagRecord::*m,
                           const char* l = nullptr)
        : id(f), name(n), kind(k), text(m), label(l) {}
    constexpr TagFieldInfo(TagField f, const char* n, int TagRecord::*m, const char* l = nullptr)
        : id(f), name(n), kind(TagFieldKind::Index), index(m), label(l) {}
    constexpr TagFieldInfo(TagField f, const char* n, TagFieldKind k, CivilDateTime TagRecord::*m,
                           const char* l = nullptr)
        : id(f), name(n), kind(k), moment(m), label(l) {}
};

// Every TagRecord field, in TagField order.
inline constexpr std::array<TagFieldInfo, static_cast<std::size_t>(TagField::Count)> kTagFields{{
    {TagField::TagId, "TagId", TagFieldKind::Text, &TagRecord::TagId, "TAG ID"},
    {TagField::TubeLetter, "TubeLetter", TagFieldKind::Text, &TagRecord::TubeLetter, "Tube Letter"},
    {TagField::TubeNumber, "TubeNumber", TagFieldKind::Number, &TagRecord::TubeNumber,
     "Tube Number"},
    {TagField::TubeType, "TubeType", &TagRecord::TubeType, "Tube Type"},
    {TagField::Adsorbent, "Adsorbent", &TagRecord::Adsorbent, "Adsorbent Packing"},
    {TagField::TDMethod, "TDMethod", &TagRecord::TDMethod, "TD Method"},
    {TagField::TubeStatus, "TubeStatus", &TagRecord::TubeStatus, "Tube Status"},
    {TagField::PackingDate, "PackingDate", TagFieldKind::Date, &TagRecord::PackingDate,
     "Packing Date"},
    {TagField::ThermalCycles, "ThermalCycles", TagFieldKind::Number, &TagRecord::ThermalCycles,
     "Number of Thermal Cycles"},
    {TagField::PressureRatio, "PressureRatio", TagFieldKind::Text, &TagRecord::PressureRatio,
     "Pressure Ratio"},
    {TagField::RecollLetter, "RecollLetter", TagFieldKind::Text, &TagRecord::RecollLetter,
     "Re-collected Tube Letter"},
    {TagField::RecollNumber, "RecollNumber", TagFieldKind::Number, &TagRecord::RecollNumber,
     "Re-collected Tube Number"},
    {TagField::SampleRef, "SampleRef", TagFieldKind::Text, &TagRecord::SampleRef, "Sample Ref"},
    {TagField::SampMode, "SampMode", &TagRecord::SampMode, "Sampling Mode"},
    {TagField::PumpRef, "PumpRef", TagFieldKind::Text, &TagRecord::PumpRef, "Pump Reference"},
    {TagField::SampStartDate, "SampStartDate", TagFieldKind::Date, &TagRecord::SampStartDate,
     "Sample Start Date"},
    {TagField::SampStartTime, "SampStartTime", TagFieldKind::Time, &TagRecord::SampStartTime,
     "Sample Start Time"},
    {TagField::SampEndDate, "SampEndDate", TagFieldKind::Date, &TagRecord::SampEndDate,
     "Sample End Date"},
    {TagField::SampEndTime, "SampEndTime", TagFieldKind::Time, &TagRecord::SampEndTime,
     "Sample End Time"},
    {TagField::StartFlowRate, "StartFlowRate", TagFieldKind::Number, &TagRecord::StartFlowRate,
     "Start Flow Rate"},
    {TagField::EndFlowRate, "EndFlowRate", TagFieldKind::Number, &TagRecord::EndFlowRate,
     "End Flow Rate"},
}};

namespace detail {
// A row out of order, a kind that does not match its member's type, a
// member given twice or a field without its label fails the build here.
constexpr bool TagFieldTableIsSound() {
    for (std::size_t i = 0; i < kTagFields.size(); ++i) {
        const TagFieldInfo& f = kTagFields[i];
        if (static_cast<std::size_t>(f.id) != i)
            return false;
        const bool isText = f.kind == TagFieldKind::Text || f.kind == TagFieldKind::Number;
        const bool isMoment = f.kind == TagFieldKind::Date || f.kind == TagFieldKind::Time;
        if (f.label == nullptr || (f.text != nullptr) != isText ||
            (f.index != nullptr) != (f.kind == TagFieldKind::Index) ||
            (f.moment != nullptr) != isMoment)
            return false;
        for (std::size_t j = 0; j < i; ++j) {
            const TagFieldInfo& g = kTagFields[j];
            if ((f.text && f.text == g.text) || (f.index && f.index == g.index) ||
                (f.moment && f.moment == g.moment))
                return false;
        }
    }
    return true;
}
static_assert(TagFieldTableIsSound(),
              "kTagFields must list every TagField once, in order, each with its label");
} // namespace detail

constexpr const TagFieldInfo& TagFieldInfoOf(TagField f) {
    return kTagFields[static_cast<std::size_t>(f)];
}

// The record field name ("TagId", "TubeLetter", ...), "" for no field.
const char* TagFieldName(TagField f);

// Copies the fields of `fields` from `from` into `to`; the others stay.
void CopyTagFields(TagRecord& to, const TagRecord& from, TagFieldMask fields);

} // namespace qx
