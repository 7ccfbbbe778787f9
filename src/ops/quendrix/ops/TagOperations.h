// The tag operations started from the main window's buttons: reading a tag,
// writing and clearing the tube information, starting and ending a sample and
// clearing it. Each runs from start to end on the calling (GUI) thread.
//
// Errors are not caught here: a serial-port error (EComPort), a conversion
// error (EConvertError) or a value that does not fit its block (ETagRange)
// ends the operation and reaches the caller, whose handler shows it. On that
// path the progress window is hidden again and nothing is logged.
#pragma once

#include "quendrix/link/Clock.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/ops/OperationInterfaces.h"

#include <functional>

namespace qx {

struct OperationServices {
    TWriterLink& link;
    Clock& clock; // the pauses between writing and reading back
    IOperationForm& form;
    IUserDialogs& dialogs;
    IProgressWindow& progress;
    IOperationLog& log;
    IWallClock& wallClock;
    std::function<void()> processEvents; // the pending-event pump; may be empty
};

class TagOperations {
public:
    explicit TagOperations(OperationServices services);

    void ReadTagInfo();     // "Read TAG Info"
    void ReadTubeInfo();    // "Read Tube Information"
    void WriteTubeInfo();   // "Write Tube Information"
    void ClearTubeInfo();   // "Clear TAG Tube Info"
    void StartSample();     // "Start Sample"
    void EndSample();       // "End Sample"
    void ClearSampleInfo(); // "Clear TAG Info"
    void SampStartNow();    // the "Now" button of the sample start
    void SampEndNow();      // the "Now" button of the sample end
    // Resets the form's sample fields: references empty, mode "Pumped", the
    // four date and time pickers to now, both flow rates 0.
    void ClearSampleFields();

private:
    OperationServices s_;
};

} // namespace qx
