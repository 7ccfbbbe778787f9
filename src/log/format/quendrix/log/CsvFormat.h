// The CSV operation log's format, described once: its columns in file order
// with their titles and where each column's text comes from, the header line,
// and the Operation column's texts. A stored format that other programs read:
// change it on purpose (docs/architecture.md says how).
//
// Header only and free of code, so that the operations can name their rows
// without linking the log's file work.
#pragma once

#include "quendrix/tag/TagFields.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace qx {

// Every row goes either to the day's read log or to its write log.
enum class CsvLogKind { Read, Write };

// The columns, in file order.
enum CsvColumn : std::size_t {
    CsvTime,
    CsvOperation,
    CsvTagNumber,
    CsvTubeLetter,
    CsvTubeNumber,
    CsvTubeType,
    CsvAdsorbentPacking,
    CsvPackingDate,
    CsvThermalCycles,
    CsvTdMethod,
    CsvPressureRatio,
    CsvTubeStatus,
    CsvSampleRef,
    CsvSampleComments,
    CsvPumpRef,
    CsvSamplingMode,
    CsvSampleStartTime,
    CsvStartFlowRate,
    CsvSampleEndTime,
    CsvEndFlowRate,
    CsvColumnCount
};

// The twenty field texts of one row (8-bit, in the code page in force), indexed by CsvColumn.
using CsvFields = std::array<std::string, CsvColumnCount>;

// Where a column's text comes from when the program logs a row.
enum class CsvSource {
    Time,      // the moment the row is logged, as date-time text
    Operation, // the operation's name (kCsvReadTag, ...)
    Text,      // a Text or Number field as the form shows it
    ListText,  // the text a list field shows (the tag holds its position)
    Date,      // a Date field as date text
    DateTime,  // the date of `field` and the time of day of `timeField`, as date-time text
    Comment,   // the sample comment, which the tag does not hold
};

struct CsvColumnInfo {
    CsvColumn column;
    const char* name; // the column's title in the header line
    CsvSource source;
    TagField field = TagField::Count;     // Text, ListText, Date, DateTime
    TagField timeField = TagField::Count; // DateTime
    // Always between double quotes; other columns only when their text
    // holds a comma, a double quote, a CR or a LF.
    bool alwaysQuoted = false;
};

// Every column, in CsvColumn order.
inline constexpr std::array<CsvColumnInfo, CsvColumnCount> kCsvColumns{{
    {CsvTime, "Time", CsvSource::Time},
    {CsvOperation, "Operation", CsvSource::Operation},
    {CsvTagNumber, "Tag Number", CsvSource::Text, TagField::TagId},
    {CsvTubeLetter, "Tube Letter", CsvSource::Text, TagField::TubeLetter},
    {CsvTubeNumber, "Tube Number", CsvSource::Text, TagField::TubeNumber},
    {CsvTubeType, "Tube Type", CsvSource::ListText, TagField::TubeType},
    {CsvAdsorbentPacking, "Adsorbent Packing", CsvSource::ListText, TagField::Adsorbent},
    {CsvPackingDate, "Packing Date", CsvSource::Date, TagField::PackingDate},
    {CsvThermalCycles, "Thermal Cycles", CsvSource::Text, TagField::ThermalCycles},
    {CsvTdMethod, "TD Method", CsvSource::ListText, TagField::TDMethod},
    {CsvPressureRatio, "Pressure Ratio", CsvSource::Text, TagField::PressureRatio},
    {CsvTubeStatus, "Tube Status", CsvSource::ListText, TagField::TubeStatus},
    {CsvSampleRef, "Sample Ref", CsvSource::Text, TagField::SampleRef, TagField::Count, true},
    {CsvSampleComments, "Sample Comments", CsvSource::Comment, TagField::Count, TagField::Count,
     true},
    {CsvPumpRef, "Pump Ref", CsvSource::Text, TagField::PumpRef},
    {CsvSamplingMode, "Sampling Mode", CsvSource::ListText, TagField::SampMode},
    {CsvSampleStartTime, "Sample Start Time", CsvSource::DateTime, TagField::SampStartDate,
     TagField::SampStartTime},
    {CsvStartFlowRate, "Start Flow Rate", CsvSource::Text, TagField::StartFlowRate},
    {CsvSampleEndTime, "Sample End Time", CsvSource::DateTime, TagField::SampEndDate,
     TagField::SampEndTime},
    {CsvEndFlowRate, "End Flow Rate", CsvSource::Text, TagField::EndFlowRate},
}};

// The header line, without its line end: the column titles joined by commas.
inline constexpr std::string_view kCsvHeader =
    "Time,Operation,Tag Number,Tube Letter,Tube Number,Tube Type,Adsorbent Packing,Packing Date,"
    "Thermal Cycles,TD Method,Pressure Ratio,Tube Status,Sample Ref,Sample Comments,Pump Ref,"
    "Sampling Mode,Sample Start Time,Start Flow Rate,Sample End Time,End Flow Rate";

inline constexpr std::string_view kCsvLineEnd = "\r\n";

// The Operation column's texts, one per operation that logs a row. The
// operations write them and the tube history counts samples by them.
inline constexpr const char* kCsvReadTag = "Read TAG";
inline constexpr const char* kCsvReadTube = "Read Tube Info";
inline constexpr const char* kCsvWriteTube = "Write Tube Info";
inline constexpr const char* kCsvSampleStart = "Write Sample Start";
inline constexpr const char* kCsvSampleEnd = "Write Sample End";

// The Sampling Mode column's texts (the form's list of modes, in order); the
// sampling runs give a volume to the first kind only.
inline constexpr const char* kCsvPumped = "Pumped";
inline constexpr const char* kCsvDiffusive = "Diffusive";

namespace detail {

constexpr bool FieldIs(TagField field, TagFieldKind kind) {
    return field != TagField::Count && TagFieldInfoOf(field).kind == kind;
}

// A row out of order, a source without the field it needs (or with a field
// of the wrong kind), or a header that does not list the titles in order
// fails the build here.
constexpr bool CsvColumnTableIsSound() {
    std::string_view header = kCsvHeader;
    for (std::size_t i = 0; i < kCsvColumns.size(); ++i) {
        const CsvColumnInfo& c = kCsvColumns[i];
        if (c.column != i)
            return false;
        bool sourced = false;
        switch (c.source) {
        case CsvSource::Time:
        case CsvSource::Operation:
        case CsvSource::Comment:
            sourced = c.field == TagField::Count;
            break;
        case CsvSource::Text:
            sourced =
                FieldIs(c.field, TagFieldKind::Text) || FieldIs(c.field, TagFieldKind::Number);
            break;
        case CsvSource::ListText:
            sourced = FieldIs(c.field, TagFieldKind::Index);
            break;
        case CsvSource::Date:
            sourced = FieldIs(c.field, TagFieldKind::Date);
            break;
        case CsvSource::DateTime:
            sourced =
                FieldIs(c.field, TagFieldKind::Date) && FieldIs(c.timeField, TagFieldKind::Time);
            break;
        }
        if (!sourced || (c.source != CsvSource::DateTime && c.timeField != TagField::Count))
            return false;
        const std::string_view name = c.name;
        if (header.substr(0, name.size()) != name)
            return false;
        header.remove_prefix(name.size());
        const bool last = i + 1 == kCsvColumns.size();
        if (last ? !header.empty() : header.substr(0, 1) != ",")
            return false;
        header.remove_prefix(last ? 0 : 1);
    }
    return true;
}
static_assert(CsvColumnTableIsSound(),
              "kCsvColumns must list every CsvColumn once, in order, each with the field its "
              "source needs, and kCsvHeader must be their titles joined by commas");

} // namespace detail

} // namespace qx
