/*
 * TagSession forwards the form and tag operations to TagOperations, which it builds over its own
 * services and state with itself as the operation log and the unit commands. It handles port
 * opening and CSV logging itself, reporting failures to the view and the dialogs.
 */
#include "quendrix/session/TagSession.h"

#include "quendrix/link/EComPort.h"
#include "quendrix/session/CsvRowFrom.h"
#include "quendrix/session/PortFailureText.h"

#include <utility>

namespace qx {

// `operations_` is handed references to `s_` and `state_`, so it must stay declared after both;
// reordered, it would bind to members not yet constructed.
TagSession::TagSession(SessionServices services)
    : s_(std::move(services)),
      operations_(OperationServices{s_.unit, s_.clock, state_, s_.view, s_.dialogs, s_.progress,
                                    *this, s_.time, s_.processEvents}) {}

void TagSession::SetFields(const TagRecord& record, TagFieldMask fields) {
    operations_.SetFields(record, fields);
}

void TagSession::ReadTagInfo() {
    operations_.ReadTagInfo();
}

void TagSession::ReadTubeInfo() {
    operations_.ReadTubeInfo();
}

void TagSession::Run(WriteOp op) {
    operations_.RunWrite(op);
}

WriteResult TagSession::RunUnasked(WriteOp op) {
    // `false` makes RunWrite skip its questions and return how the write ended.
    return operations_.RunWrite(op, false);
}

std::string TagSession::ReadWholeTag() {
    return operations_.ReadWholeTag();
}

void TagSession::SetTubeNumberLookup(ITubeNumberLookup* lookup) {
    operations_.SetTubeNumberLookup(lookup);
}

void TagSession::SampStartNow() {
    operations_.SampStartNow();
}

void TagSession::SampEndNow() {
    operations_.SampEndNow();
}

void TagSession::SampleTimesNow() {
    operations_.SampleTimesNow();
}

bool TagSession::OpenPort(int portNumber, const ComPortMap& portMap, bool closeFirst) {
    // A generic lambda lets each caught type reach its own PortOpenFailureLine overload: EComPort
    // gets the system's reason and hint, any other exception its what().
    const auto report = [&](const auto& error) {
        s_.dialogs.ShowMessage(kPortOpenFailure);
        s_.view.AddSystemEventLine(
            s_.time.Now(), PortOpenFailureLine(portNumber, portMap.Find(portNumber), error));
    };
    try {
        if (closeFirst)
            s_.unit.ClosePort();
        s_.unit.OpenPort(portNumber);
        return true;
    } catch (const EComPort& e) {
        report(e);
    } catch (const std::exception& e) {
        report(e);
    }
    return false;
}

void TagSession::ClosePort() {
    s_.unit.ClosePort();
}

bool TagSession::SendUnitCommand(UnitCommand command) {
    return s_.unit.SendCommand(command).acknowledged;
}

void TagSession::AddEventLine(const CivilDateTime& at, const std::string& outcome) {
    s_.view.AddEventLine(at, outcome);
}

void TagSession::LogOperation(const CivilDateTime& at, bool readLog, const std::string& operation) {
    const CsvLogKind kind = readLog ? CsvLogKind::Read : CsvLogKind::Write;
    const CsvFields row = CsvRowFrom(state_, operation, at, s_.time);
    // The view is told of the row before the storability check, so a row that is not written is
    // still offered to it.
    s_.view.RowLogged(kind, row);
    // A text the code page cannot hold has no bytes for the row: the row is
    // not written, and the event log says why, as for any row not written.
    // (A read stores nothing else; a write was refused before it began.)
    if (const auto unstorable = UnstorableText(state_, {.csvRow = true})) {
        s_.view.AddSystemEventLine(at, kCsvNotWritten + std::string(unstorable->what()));
        return;
    }
    // Append returns an empty string on success and the file's failure text otherwise.
    if (const std::string failure = s_.csvLog.Append(kind, at, row); !failure.empty())
        s_.view.AddSystemEventLine(at, failure);
}

} // namespace qx
