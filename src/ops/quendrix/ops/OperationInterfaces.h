// What the tag operations need from the window around them, as small
// interfaces: the main window implements them, tests put fakes in their place.
// All texts are Windows-1252 bytes.
#pragma once

#include "quendrix/dialogs/IUserDialogs.h" // the question and message boxes
#include "quendrix/tag/TagCodec.h"

#include <string>

namespace qx {

// The main window's tube and sample fields and the check boxes and status
// lists that steer the operations.
class IOperationForm {
public:
    virtual ~IOperationForm() = default;
    // The fields as the form shows them now; TagId is the caption of lbTagNo.
    virtual TagRecord Fields() const = 0;
    // Sets the fields named in `fields` from `record`. A list field set here
    // is a selection made by the program: it runs no change handler.
    virtual void SetFields(const TagRecord& record, TagFieldMask fields) = 0;
    virtual bool ClearSampleOnWrite() const = 0;  // cbClearSampleWrite
    virtual bool UseCurrentTimeStart() const = 0; // cbUseCurrentTimeStart
    virtual bool UseCurrentTimeEnd() const = 0;   // cbUseCurrentTimeEnd
    virtual bool SetStatusOnEnd() const = 0;      // cbSetTubeStatus
    virtual int EndStatusIndex() const = 0;       // SampEndStatus selection, -1 for none
    virtual bool SetStatusOnClear() const = 0;    // cbClearSampStatus
    virtual int ClearStatusIndex() const = 0;     // ClearSampStatus selection, -1 for none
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

// The two reporting operations of the main window.
class IOperationLog {
public:
    virtual ~IOperationLog() = default;
    // Appends the current date-time text followed by `outcome` (which begins with ": ").
    virtual void AddEventLine(const std::string& outcome) = 0;
    // Appends one CSV row, snapshot of the form now, to the read or write log.
    virtual void LogOperation(bool readLog, const std::string& operation) = 0;
};

// The local date and time of day now, as the user's clock shows it.
class IWallClock {
public:
    virtual ~IWallClock() = default;
    virtual TagDateTime Now() const = 0;
};

} // namespace qx
