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
    for (int i = 0; i < static_cast<int>(TagField::Count); ++i) {
        if (!(fields & FieldBit(static_cast<TagField>(i))))
            continue;
        if (!out.empty())
            out += ' ';
        out += TagFieldName(static_cast<TagField>(i));
    }
    return out;
}

void FakeForm::SetFields(const TagRecord& from, TagFieldMask fields) {
    journal_.Add("set " + FieldNames(fields));
    CopyTagFields(record, from, fields);
}

bool FakeDialogs::Confirm(const std::string& question) {
    journal_.Add("confirm " + question);
    return answerYes;
}

void FakeDialogs::ShowMessage(const std::string& text) {
    journal_.Add("message " + text);
}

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

void FakeLog::AddEventLine(const std::string& outcome) {
    journal_.Add("event " + outcome);
}

void FakeLog::LogOperation(bool readLog, const std::string& operation) {
    journal_.Add(std::string(readLog ? "csv read " : "csv write ") + operation);
    rowSnapshots.push_back(form_.record);
}

void JournalClock::SleepMs(int ms) {
    journal_.Add("sleep " + std::to_string(ms));
    inner_.SleepMs(ms);
}

} // namespace qx::test
