/*
 * A row is either one CSV record's text, split into fields lazily as columns are asked for, or
 * ready field views. known_ counts the columns split so far and next_ is where splitting resumes
 * in text_. LogRowCopy owns the bytes a row views, so it can outlive them.
 */
#include "quendrix/log/CsvQuoting.h"
#include "quendrix/records/LogScan.h"

namespace qx {

LogRow::LogRow(const CsvFieldViews& fields) : fields_(fields) {}

LogRow LogRow::OfRecord(std::string_view text) {
    LogRow row;
    row.text_ = text;
    row.known_ = 0;
    return row;
}

// Copying a record row takes only its text; the copy splits anew on demand.
LogRow::LogRow(const LogRow& other)
    : fields_(other.text_.empty() ? other.fields_ : CsvFieldViews{}),
      known_(other.text_.empty() ? std::size_t{CsvColumnCount} : 0), text_(other.text_) {}

LogRow& LogRow::operator=(const LogRow& other) {
    if (this != &other) {
        fields_ = other.text_.empty() ? other.fields_ : CsvFieldViews{};
        known_ = other.text_.empty() ? std::size_t{CsvColumnCount} : 0;
        text_ = other.text_;
        next_ = 0;
        undone_.clear();
    }
    return *this;
}

// Splits from next_ until column is known; columns past the record's last field are empty.
void LogRow::SplitUpTo(std::size_t column) const {
    CsvFieldWalk walk(text_, next_);
    for (; known_ <= column; ++known_)
        fields_[known_] = walk.Done() ? std::string_view() : walk.Field(undone_);
    next_ = walk.Next();
}

std::string_view LogRow::operator[](std::size_t column) const {
    if (column >= known_)
        SplitUpTo(column);
    return fields_[column];
}

const CsvFieldViews& LogRow::Fields() const {
    if (known_ < CsvColumnCount)
        SplitUpTo(CsvColumnCount - 1);
    return fields_;
}

CsvFields LogRow::Copy() const {
    const CsvFieldViews& fields = Fields();
    CsvFields copy;
    std::copy(fields.begin(), fields.end(), copy.begin());
    return copy;
}

// Field rows are packed end to end; at_[c] is where column c starts and at_[CsvColumnCount] the
// total length, so View slices each back out.
void LogRowCopy::Assign(const LogRow& row) {
    empty_ = false;
    record_ = !row.RecordText().empty();
    if (record_) {
        bytes_.assign(row.RecordText());
        return;
    }
    bytes_.clear();
    const CsvFieldViews& fields = row.Fields();
    for (std::size_t c = 0; c < CsvColumnCount; ++c) {
        at_[c] = bytes_.size();
        bytes_.append(fields[c]);
    }
    at_[CsvColumnCount] = bytes_.size();
}

LogRow LogRowCopy::View() const {
    if (record_)
        return LogRow::OfRecord(bytes_);
    CsvFieldViews fields;
    for (std::size_t c = 0; c < CsvColumnCount; ++c)
        fields[c] = std::string_view(bytes_).substr(at_[c], at_[c + 1] - at_[c]);
    return LogRow(fields);
}

} // namespace qx
