/*
 * Reads a row's trimmed fields and its date-time from the file's date and the row's Time column.
 */
#include "quendrix/records/LogRecord.h"

#include "LogText.h"

namespace qx {

using detail::Trimmed;

LogRecord::LogRecord(const LogFileInfo& file, const LogRow& row, LogTimeReader* times)
    : file_(file), row_(row), times_(times) {}

std::string_view LogRecord::Operation() const {
    return Trimmed(row_[CsvOperation]);
}

std::string_view LogRecord::TagId() const {
    return Trimmed(row_[CsvTagNumber]);
}

std::string_view LogRecord::TubeLetter() const {
    return Trimmed(row_[CsvTubeLetter]);
}

std::string_view LogRecord::TubeNumber() const {
    return Trimmed(row_[CsvTubeNumber]);
}

std::optional<CivilDateTime> LogRecord::Day() const {
    return CivilDateTime::FromFileDate(file_.date);
}

// Nothing without a time reader or file date; Row settles how the Time text names the file's day,
// Read then reads it that way, and an ambiguous or unreadable text gives nothing.
std::optional<CivilDateTime> LogRecord::At() const {
    const auto day = Day();
    if (!times_ || !day)
        return std::nullopt;
    const std::string_view text = row_[CsvTime];
    const RowTimes way = times_->Row(text, *day);
    const TimeReading reading = times_->Read(text, way);
    if (reading.outcome != TimeReading::Outcome::Read)
        return std::nullopt;
    return reading.value;
}

} // namespace qx
