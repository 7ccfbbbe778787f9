// Fakes of everything a session's operations talk to, sharing one journal so
// a test can check the order of what the user sees and what goes to the unit.
//
// Journal entries:
//   "confirm <question>"   "message <text>"
//   "show"   "text <progress text>"   "hide"
//   "pump"                 the operation let pending events through
//   "sleep <ms>"           a pause of the operation (not the link's own)
//   "event <outcome>"      "csv read <name>"   "csv write <name>"
//   "set <Field> <Field>"  the fields the operation set on the form (shown)
//   "tx <command>"         a command sent to the unit (line feed as \n)
#pragma once

#include "quendrix/link/Clock.h"
#include "quendrix/log/CsvRowLog.h"
#include "quendrix/ops/FormState.h"
#include "quendrix/ops/OperationInterfaces.h"
#include "quendrix/session/SessionInterfaces.h"

#include <functional>
#include <string>
#include <vector>

namespace qx::test {

struct Journal {
    std::vector<std::string> entries;
    void Add(std::string entry) { entries.push_back(std::move(entry)); }
    // The entries that start with `prefix`.
    std::vector<std::string> With(const std::string& prefix) const;
    // The entries that are not commands sent to the unit.
    std::vector<std::string> WithoutTx() const;
};

// "\n" shown as the two characters \ n.
std::string Visible(const std::string& text);

// The form's names in a "set" entry, in TagField order.
std::string FieldNames(TagFieldMask fields);

class FakeDialogs : public IUserDialogs {
public:
    explicit FakeDialogs(Journal& journal) : journal_(journal) {}
    bool Confirm(const std::string& question) override;
    void ShowMessage(const std::string& text) override;

    bool answerYes = true;

private:
    Journal& journal_;
};

class FakeProgress : public IProgressWindow {
public:
    explicit FakeProgress(Journal& journal) : journal_(journal) {}
    void ShowProgress() override;
    void SetProgressText(const std::string& text) override;
    void HideProgress() override;

    bool visible = false;

private:
    Journal& journal_;
};

// The window side of a session and its CSV log: journals the fields shown,
// the event lines and the CSV rows.
class FakeView : public ISessionView, public ICsvRowLog {
public:
    explicit FakeView(Journal& journal) : journal_(journal) {}
    void ShowFields(TagFieldMask fields) override;
    void AddEventLine(const CivilDateTime& at, const std::string& outcome) override;
    void AddSystemEventLine(const CivilDateTime& at, const std::string& outcome) override;
    void RowLogged(CsvLogKind kind, const CsvFields& row) override;
    std::string Append(CsvLogKind kind, const CivilDateTime& now, const CsvFields& row) override;

    // What Append answers: the failure's outcome text, or empty (written).
    std::string csvFailure;
    // The form as each CSV row saw it, when `form` is set.
    const FormState* form = nullptr;
    // The kind of each row the view was told of.
    std::vector<CsvLogKind> rowsShown;
    std::vector<TagRecord> rowSnapshots;
    std::vector<CsvFields> rows;
    // The moment of each event line, and the moment each row was appended at.
    std::vector<CivilDateTime> eventTimes;
    std::vector<CivilDateTime> rowTimes;

private:
    Journal& journal_;
};

// A clock with ISO 8601 texts that stands still, unless `tickSeconds` is
// set: then each reading is that much later than the one before.
class FixedWallClock : public ILocalTime {
public:
    CivilDateTime Now() const override {
        const CivilDateTime reading = now;
        now = CivilDateTime::FromSeconds(now.Seconds() + tickSeconds);
        return reading;
    }
    std::string DateText(const CivilDateTime& value) const override;
    std::string DateTimeText(const CivilDateTime& value) const override;
    mutable CivilDateTime now = CivilDateTime{2026, 12, 6, 12, 22, 56};
    int tickSeconds = 0;
};

// Forwards to another clock and journals each pause.
class JournalClock : public Clock {
public:
    JournalClock(Clock& inner, Journal& journal) : inner_(inner), journal_(journal) {}
    std::int64_t NowMs() const override { return inner_.NowMs(); }
    void SleepMs(int ms) override;

private:
    Clock& inner_;
    Journal& journal_;
};

} // namespace qx::test
