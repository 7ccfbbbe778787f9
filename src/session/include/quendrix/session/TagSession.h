// A user's session with the writer unit: the unit (any IWriterUnit) and its
// port, the form's state as plain data, the tag operations with their busy
// guard, the CSV log, and the unit's maintenance commands. Headless: the
// main window binds its controls to State() and shows what the session
// reports; tests, benchmarks and the fault matrix drive it directly.
//
// Errors go through as the operations let them (TagOperations.h): the
// caller's handler shows them.
#pragma once

#include "quendrix/link/Clock.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/WriterUnit.h"
#include "quendrix/log/CsvRowLog.h"
#include "quendrix/ops/FormState.h"
#include "quendrix/ops/OperationInterfaces.h"
#include "quendrix/ops/OperationPlan.h"
#include "quendrix/ops/TagOperations.h"
#include "quendrix/session/SessionInterfaces.h"

#include <functional>
#include <string>

namespace qx {

// Everything the session is built on. All must outlive it.
struct SessionServices {
    IWriterUnit& unit;
    Clock& clock; // the pauses between writing and reading back
    IUserDialogs& dialogs;
    IProgressWindow& progress;
    ISessionView& view;
    ICsvRowLog& csvLog;
    ILocalTime& time;
    std::function<void()> processEvents; // the pending-event pump; may be empty
};

class TagSession final : public IOperationLog, public IUnitCommands {
public:
    explicit TagSession(SessionServices services);
    TagSession(const TagSession&) = delete;
    TagSession& operator=(const TagSession&) = delete;

    // The form as the session and its window share it. The window stores
    // what the user changes; the session reports what it sets (ShowFields).
    FormState& State() { return state_; }
    const FormState& State() const { return state_; }
    // Sets the fields named in `fields` from `record` and has them shown.
    void SetFields(const TagRecord& record, TagFieldMask fields);

    void ReadTagInfo();   // "Read TAG Info"
    void ReadTubeInfo();  // "Read Tube Information"
    void Run(WriteOp op); // a write operation of kWritePlans
    // The same without its questions, for a caller that asked what it needs
    // (TubeBatch); how it ended.
    WriteResult RunUnasked(WriteOp op);
    // The whole tag for a caller that shows it itself (TagOperations).
    std::string ReadWholeTag();
    // Where Write Tube Information asks which other tag holds the form's
    // letter and number; nullptr (as made) for nowhere.
    void SetTubeNumberLookup(ITubeNumberLookup* lookup);
    void SampStartNow();   // the sample start's "Now"
    void SampEndNow();     // the sample end's "Now"
    void SampleTimesNow(); // both at once, as the window first shows them
    // True from the start to the end of an operation; one started meanwhile
    // does nothing.
    bool Busy() const { return operations_.Busy(); }

    // Opens the unit's port, "COM" + portNumber (closing it first when
    // asked). A port that cannot be opened is reported: kPortOpenFailure in a
    // message, and an event line naming the device that `portMap` gives the
    // number and the system's reason. Returns whether the port is open.
    static constexpr const char* kPortOpenFailure =
        "Unable to open Comms Port. Please check port settings and try again";
    bool OpenPort(int portNumber, const ComPortMap& portMap, bool closeFirst = false);
    void ClosePort();

    // IUnitCommands: one exchange, no retry, no event line.
    bool SendUnitCommand(UnitCommand command) override;

    // IOperationLog: the operations' event lines and CSV rows.
    void AddEventLine(const CivilDateTime& at, const std::string& outcome) override;
    // The row is CsvRowFrom the state now, logged at `at`. One that cannot be
    // written (a text the code page cannot hold, or the file's failure) is
    // reported in the event log, at `at` too: kCsvNotWritten and the reason.
    void LogOperation(const CivilDateTime& at, bool readLog, const std::string& operation) override;

private:
    SessionServices s_;
    FormState state_;
    TagOperations operations_;
};

} // namespace qx
