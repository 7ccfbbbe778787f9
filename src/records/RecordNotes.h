// The notes of the record tables and the small texts they share.
#pragma once

#include "quendrix/records/LogScan.h"
#include "quendrix/records/LogTime.h"
#include "quendrix/records/TubeRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx::detail {

// Adds `part` to a note, after "; " when it holds something already.
inline void AddNote(std::string& note, const std::string& part) {
    if (!note.empty())
        note += "; ";
    note += part;
}

// What went wrong reading `what` ("Sample Start Time") from `text`; empty when
// it was read.
std::string TimeProblem(std::string_view what, std::string_view text, const TimeReading& reading);

// Reads one of a row's times for a table: `shown` gets its text (RecordTimeText),
// `time` the time when it was read; else `note` gets why not. True when read.
bool ReadTableTime(const LogTimeReader& reader, const RowTimes& row, std::string_view what,
                   std::string_view value, std::string& shown, std::optional<CivilDateTime>& time,
                   std::string& note);

// A whole number of digits (blanks around it allowed); nothing otherwise.
std::optional<std::int64_t> WholeNumber(std::string_view text);

// "3 rows", "1 row".
std::string Counted(std::int64_t n, const char* one, const char* many);

// "; 1 file could not be read", "; 2 rows were skipped" where there are such:
// the end of both tables' summaries.
std::string ScanCountsText(const LogScanCounts& counts);

// <0, 0, >0 as `a` sorts before, with or after `b`; an empty value first.
template <class T> int CompareOptional(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value())
        return a.has_value() ? 1 : -1;
    if (!a)
        return 0;
    return *a < *b ? -1 : *b < *a ? 1 : 0;
}

} // namespace qx::detail
