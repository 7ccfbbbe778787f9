// What a session needs from the window that shows it, beside the
// operations' own interfaces (OperationInterfaces.h). The main window
// implements them with the toolkit; tests and benchmarks with fakes.
#pragma once

#include "quendrix/log/CsvFormat.h"
#include "quendrix/ops/OperationInterfaces.h"

#include <string>

namespace qx {

// Where a session's results are shown: the fields it set (IFormView), the
// event log, and the rows it has logged.
class ISessionView : public IFormView {
public:
    // Appends the date-time text of `at` followed by `outcome` (8-bit in the
    // code page in force, beginning with ": ").
    virtual void AddEventLine(const CivilDateTime& at, const std::string& outcome) = 0;
    // The same for an outcome in the system's encoding, as paths and the
    // system's words come.
    virtual void AddSystemEventLine(const CivilDateTime& at, const std::string& outcome) = 0;
    // `row` went to the CSV log (or was offered to it, when it could not be
    // written): a read row names the tube just read.
    virtual void RowLogged(CsvLogKind kind, const CsvFields& row) = 0;
};

// The user's clock and regional formats: now, and dates and times as the
// event log and the CSV log write them (8-bit, in the code page in force).
class ILocalTime : public IWallClock {
public:
    // The date alone, in the short date format.
    virtual std::string DateText(const CivilDateTime& value) const = 0;
    // The date, then unless the time is exactly midnight a blank and the time.
    virtual std::string DateTimeText(const CivilDateTime& value) const = 0;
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
