/*
 * Builds one CSV log row by walking kCsvColumns and filling each column from the source that
 * column names: the log time, the operation, a record field reached through its member pointer,
 * the form's list text, a formatted date or date-time, or the sample comment. The form state is
 * only read.
 */
#include "quendrix/session/CsvRowFrom.h"

namespace qx {

CsvFields CsvRowFrom(const FormState& state, std::string_view operation, const CivilDateTime& now,
                     const ILocalTime& texts) {
    const TagRecord& r = state.record;
    CsvFields row;
    for (const CsvColumnInfo& c : kCsvColumns) {
        std::string& text = row[c.column];
        switch (c.source) {
        case CsvSource::Time:
            text = texts.DateTimeText(now);
            break;
        case CsvSource::Operation:
            text = operation;
            break;
        case CsvSource::Text:
            text = r.*TagFieldInfoOf(c.field).text;
            break;
        case CsvSource::ListText:
            // The list texts are indexed by the field's enum value.
            text = state.listText[static_cast<std::size_t>(c.field)];
            break;
        case CsvSource::Date:
            text = texts.DateText(r.*TagFieldInfoOf(c.field).moment);
            break;
        case CsvSource::DateTime: {
            // The date of one picker and the time of day of the other.
            const CivilDateTime& date = r.*TagFieldInfoOf(c.field).moment;
            const CivilDateTime& time = r.*TagFieldInfoOf(c.timeField).moment;
            // Year, month and day come from `field`'s picker; hour, minute and second come from
            // `timeField`'s picker.
            const CivilDateTime when{date.year, date.month,  date.day,
                                     time.hour, time.minute, time.second};
            text = texts.DateTimeText(when);
            break;
        }
        case CsvSource::Comment:
            text = state.sampleComment;
            break;
        }
    }
    return row;
}

} // namespace qx
