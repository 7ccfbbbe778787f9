#include "quendrix/session/TagSession.h"

#include "quendrix/link/EComPort.h"
#include "quendrix/session/CsvRowFrom.h"
#include "quendrix/session/PortFailureText.h"

#include <utility>

namespace qx {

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
    const auto report = [&](const auto& error) {
        s_.dialogs.ShowMessage(kPortOpenFailure);
        s_.view.AddSystemEventLine(
            PortOpenFailureLine(portNumber, portMap.Find(portNumber), error));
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

void TagSession::AddEventLine(const std::string& outcome) {
    s_.view.AddEventLine(outcome);
}

void TagSession::LogOperation(bool readLog, const std::string& operation) {
    // A read replaces the tag's fields, not the comment or the other fields.
    RefuseUnstorableText(state_);
    const TagDateTime now = s_.time.Now();
    const CsvLogKind kind = readLog ? CsvLogKind::Read : CsvLogKind::Write;
    const CsvFields row = CsvRowFrom(state_, operation, now, s_.time);
    s_.view.RowLogged(kind, row);
    if (const std::string failure = s_.csvLog.Append(kind, now, row); !failure.empty())
        s_.view.AddSystemEventLine(failure);
}

} // namespace qx
