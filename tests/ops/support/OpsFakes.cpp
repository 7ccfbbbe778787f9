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
    auto take = [&](TagField f, auto member) {
        if (fields & FieldBit(f))
            record.*member = from.*member;
    };
    take(TagField::TagId, &TagRecord::TagId);
    take(TagField::TubeLetter, &TagRecord::TubeLetter);
    take(TagField::TubeNumber, &TagRecord::TubeNumber);
    take(TagField::TubeType, &TagRecord::TubeType);
    take(TagField::Adsorbent, &TagRecord::Adsorbent);
    take(TagField::TDMethod, &TagRecord::TDMethod);
    take(TagField::TubeStatus, &TagRecord::TubeStatus);
    take(TagField::PackingDate, &TagRecord::PackingDate);
    take(TagField::ThermalCycles, &TagRecord::ThermalCycles);
    take(TagField::PressureRatio, &TagRecord::PressureRatio);
    take(TagField::RecollLetter, &TagRecord::RecollLetter);
    take(TagField::RecollNumber, &TagRecord::RecollNumber);
    take(TagField::SampleRef, &TagRecord::SampleRef);
    take(TagField::SampMode, &TagRecord::SampMode);
    take(TagField::PumpRef, &TagRecord::PumpRef);
    take(TagField::SampStartDate, &TagRecord::SampStartDate);
    take(TagField::SampStartTime, &TagRecord::SampStartTime);
    take(TagField::SampEndDate, &TagRecord::SampEndDate);
    take(TagField::SampEndTime, &TagRecord::SampEndTime);
    take(TagField::StartFlowRate, &TagRecord::StartFlowRate);
    take(TagField::EndFlowRate, &TagRecord::EndFlowRate);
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
