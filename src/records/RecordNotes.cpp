/*
 * Builds the short texts that the record tables put in their notes and summaries: why a time could
 * not be read, a row's time read into its table fields, whole numbers of digits, counted nouns,
 * and the scan's unreadable files and skipped rows.
 */
#include "RecordNotes.h"

#include "LogText.h"

namespace qx::detail {

// The text is trimmed before quoting, so blanks around it in the log do not show in the note.
std::string TimeProblem(std::string_view what, std::string_view text, const TimeReading& reading) {
    const std::string quoted = "\"" + std::string(Trimmed(text)) + "\"";
    switch (reading.outcome) {
    case TimeReading::Outcome::Read:
        return {};
    case TimeReading::Outcome::Empty:
        return "no " + std::string(what);
    case TimeReading::Outcome::Unreadable:
        return std::string(what) + " " + quoted + " could not be read";
    case TimeReading::Outcome::Ambiguous:
        return std::string(what) + " " + quoted + " is ambiguous (day and month)";
    }
    // Reached only for an outcome value outside the four cases.
    return {};
}

bool ReadTableTime(const LogTimeReader& reader, const RowTimes& row, std::string_view what,
                   std::string_view value, std::string& shown, std::optional<CivilDateTime>& time,
                   std::string& note) {
    const TimeReading reading = reader.Read(value, row);
    // `shown` is set before the outcome is checked, so it is filled whether or not the time was
    // read.
    PutRecordTimeText(reading, value, shown);
    if (reading.outcome == TimeReading::Outcome::Read) {
        time = reading.value;
        return true;
    }
    AddNote(note, TimeProblem(what, value, reading));
    return false;
}

std::optional<std::int64_t> WholeNumber(std::string_view text) {
    text = Trimmed(text);
    // More than 12 digits gives nothing, which keeps the value below the int64 range: at most
    // 999999999999.
    if (!AllDigits(text) || text.size() > 12)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

std::string Counted(std::int64_t n, const char* one, const char* many) {
    // Only exactly 1 takes the singular: Counted(0, "row", "rows") gives "0 rows".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string ScanCountsText(const LogScanCounts& counts) {
    // Each part begins with "; ", so the text appends straight onto a summary; it is empty when
    // both counts are zero.
    std::string text;
    if (counts.unreadableFiles > 0)
        text += "; " + Counted(counts.unreadableFiles, "file", "files") + " could not be read";
    if (counts.badRows > 0)
        text += "; " + Counted(counts.badRows, "row was", "rows were") + " skipped";
    return text;
}

} // namespace qx::detail
