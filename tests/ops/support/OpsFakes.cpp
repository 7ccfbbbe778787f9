/*
 * Implements the journalling fakes. Each call adds one entry, in the header's format, to the
 * shared Journal, and some fakes also keep their own records for a test to inspect. The Journal's
 * queries filter its entries by prefix.
 */
#include "OpsFakes.h"

namespace qx::test {

std::vector<std::string> Journal::With(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}

std::vector<std::string> Journal::WithoutTx() const {
    std::vector<std::string> out;
    for (const auto& e : entries)
        if (e.rfind("tx ", 0) != 0)
            out.push_back(e);
    return out;
}

std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string FieldNames(TagFieldMask fields) {
    std::string out;
    // Names come out in TagField order, separated by single spaces. An empty mask gives an empty
    // string, which makes the entry "set ".
    for (int i = 0; i < static_cast<int>(TagField::Count); ++i) {
        if (!(fields & FieldBit(static_cast<TagField>(i))))
            continue;
        if (!out.empty())
            out += ' ';
        out += TagFieldName(static_cast<TagField>(i));
    }
    return out;
}

void FakeView::ShowFields(TagFieldMask fields) {
    journal_.Add("set " + FieldNames(fields));
}

bool FakeDialogs::Confirm(const std::string& question) {
    journal_.Add("confirm " + question);
    return answerYes;
}

void FakeDialogs::ShowMessage(const std::string& text) {
    journal_.Add("message " + text);
}

// The visible flag tracks whether the progress window is shown now, while the journal keeps the
// order of show and hide.
void FakeProgress::ShowProgress() {
    visible = true;
    journal_.Add("show");
}

void FakeProgress::SetProgressText(const std::string& text) {
    journal_.Add("text " + text);
}

void FakeProgress::HideProgress() {
    visible = false;
    journal_.Add("hide");
}

void FakeView::AddEventLine(const CivilDateTime& at, const std::string& outcome) {
    journal_.Add("event " + outcome);
    eventTimes.push_back(at);
}

void FakeView::AddSystemEventLine(const CivilDateTime& at, const std::string& outcome) {
    journal_.Add("system event " + outcome);
    eventTimes.push_back(at);
}

void FakeView::RowLogged(CsvLogKind kind, const CsvFields&) {
    // Only the kind is kept; nothing is journalled.
    rowsShown.push_back(kind);
}

std::string FakeView::Append(CsvLogKind kind, const CivilDateTime& now, const CsvFields& row) {
    rowTimes.push_back(now);
    journal_.Add(std::string(kind == CsvLogKind::Read ? "csv read " : "csv write ") +
                 row[CsvOperation]);
    // A snapshot is taken only when form is set, so rowSnapshots can be shorter than rows.
    if (form)
        rowSnapshots.push_back(form->record);
    rows.push_back(row);
    // Every append answers csvFailure, so setting that text makes every row fail with it.
    return csvFailure;
}

std::string FixedWallClock::DateText(const CivilDateTime& value) const {
    return value.IsoDate();
}

std::string FixedWallClock::DateTimeText(const CivilDateTime& value) const {
    // A time of exactly midnight, SecondOfDay 0, is shown as the date alone.
    return value.SecondOfDay() == 0 ? value.IsoDate() : value.IsoText();
}

void JournalClock::SleepMs(int ms) {
    // The entry is journalled before the inner clock advances.
    journal_.Add("sleep " + std::to_string(ms));
    inner_.SleepMs(ms);
}

} // namespace qx::test
