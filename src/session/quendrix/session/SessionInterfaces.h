// What a session needs from the window that shows it, beside the
// operations' own interfaces (OperationInterfaces.h). The main window
// implements them with the toolkit; tests and benchmarks with fakes.
#pragma once

#include "quendrix/log/CsvFormat.h"
#include "quendrix/ops/OperationInterfaces.h"

#include <string>

namespace qx {

// Where a session's results go: the fields it set (IFormView), the event
// log, and the CSV log's rows. The rows' file work needs the toolkit's
// calendar, so the window hands them on to the log files; a row that cannot
// be written is the window's to report.
class ISessionView : public IFormView {
public:
    // Appends the current date-time text followed by `outcome` (8-bit,
    // beginning with ": ").
    virtual void AddEventLine(const std::string& outcome) = 0;
    // Appends `row` to the day of `now`'s read or write log.
    virtual void LogCsvRow(CsvLogKind kind, const TagDateTime& now, const CsvFields& row) = 0;
};

// The user's clock and regional formats: now, and dates and times as the
// event log and the CSV log write them (8-bit, in the code page in force).
class ILocalTime : public IWallClock {
public:
    // The date alone, in the short date format.
    virtual std::string DateText(const TagDateTime& value) const = 0;
    // The date, then unless the time is exactly midnight a blank and the time.
    virtual std::string DateTimeText(const TagDateTime& value) const = 0;
};

// A progress window attached after the session was made (the window that
// owns the session is the progress window's parent, so it comes first):
// what it is told goes to the attached window, and nowhere before.
class AttachedProgress final : public IProgressWindow {
public:
    void Attach(IProgressWindow& window) { window_ = &window; }
    void ShowProgress() override {
        if (window_)
            window_->ShowProgress();
    }
    void SetProgressText(const std::string& text) override {
        if (window_)
            window_->SetProgressText(text);
    }
    void HideProgress() override {
        if (window_)
            window_->HideProgress();
    }

private:
    IProgressWindow* window_ = nullptr;
};

} // namespace qx
