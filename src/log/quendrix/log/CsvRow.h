// The text of the CSV operation log: its header line and its rows of twenty
// fields. Pure formatting; the file work is in CsvLog.h.
#pragma once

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

// The twenty field texts of one row (Windows-1252), indexed by CsvColumn.
using CsvFields = std::array<std::string, CsvColumnCount>;

// The header line, without its line end.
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

// The Sampling Mode column's texts (the window's list of modes, in order).
inline constexpr const char* kCsvPumped = "Pumped";
inline constexpr const char* kCsvDiffusive = "Diffusive";

// One column's name as the header line gives it ("Time", "Tag Number", ...).
std::string_view CsvColumnName(std::size_t column);

// One field as written: the sample reference and comments always between
// double quotes; any other field only when it holds a comma, a double quote,
// a CR or a LF. Inside quotes every double quote is doubled (RFC 4180), so a
// CSV reader gets the text back unchanged.
std::string CsvFieldText(std::string_view text, bool alwaysQuoted);

// One row: the twenty fields joined by commas, without its line end.
std::string CsvRowText(const CsvFields& fields);

} // namespace qx
