// What the tag operations need from the window around them, as small
// interfaces: the session and the main window implement them, tests put
// fakes in their place. All texts are 8-bit, in the code page in force.
#pragma once

#include "quendrix/dialogs/IUserDialogs.h" // the question and message boxes
#include "quendrix/tag/TagCodec.h"

#include <string>

namespace qx {

// Whoever shows the form (FormState.h): the main window, or a test's fake.
class IFormView {
public:
    virtual ~IFormView() = default;
    // The operations set these fields of the form's state: show them. A list
    // field set here is a selection made by the program: it runs no change
    // handler.
    virtual void ShowFields(TagFieldMask fields) = 0;
};

// The progress window shown while blocks are written.
class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void ShowProgress() = 0;
    // Sets the label's text and repaints at once.
    virtual void SetProgressText(const std::string& text) = 0;
    virtual void HideProgress() = 0;
};

// The two reporting operations (the session answers them). An operation
// reads the clock once, when its outcome is known, and hands that moment to
// each of its event lines and its CSV row, so that they name the same second.
class IOperationLog {
public:
    virtual ~IOperationLog() = default;
    // Appends the date-time text of `at` followed by `outcome` (which begins with ": ").
    virtual void AddEventLine(const CivilDateTime& at, const std::string& outcome) = 0;
    // Appends one CSV row, a snapshot of the form now, logged at `at`, to the
    // read or write log.
    virtual void LogOperation(const CivilDateTime& at, bool readLog,
                              const std::string& operation) = 0;
};

// The local date and time of day now, as the user's clock shows it.
class IWallClock {
public:
    virtual ~IWallClock() = default;
    virtual CivilDateTime Now() const = 0;
};

} // namespace qx
