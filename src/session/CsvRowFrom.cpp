#include "quendrix/session/CsvRowFrom.h"

namespace qx {

CsvFields CsvRowFrom(const FormState& state, std::string_view operation, const TagDateTime& now,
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
            text = state.listText[static_cast<std::size_t>(c.field)];
            break;
        case CsvSource::Date:
            text = texts.DateText(r.*TagFieldInfoOf(c.field).moment);
            break;
        case CsvSource::DateTime: {
            // The date of one picker and the time of day of the other.
            TagDateTime when = r.*TagFieldInfoOf(c.field).moment;
            when.seconds = (r.*TagFieldInfoOf(c.timeField).moment).seconds;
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
