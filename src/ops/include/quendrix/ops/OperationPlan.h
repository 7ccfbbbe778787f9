// Each write operation of the tag, described once: what it asks, which
// blocks it writes in which order, what it compares after reading the tag
// back, how long it lets the unit settle, and what it tells the user and the
// logs. TagOperations runs these plans; the fault model and the benchmarks
// read them to know what an operation does.
//
// Every write operation goes the same way: confirm, make the block texts,
// show the progress window, write the run (stopping at the first block not
// acknowledged) and then the trailing block, pause, reset, pause, read
// everything back, compare, report, reset. Where an operation differs, the
// plan says so in a field of its own (`readsFirst`, `status`, the form's
// check boxes it reads), and TagOperations runs every plan alike: a new
// operation is a new plan here and its button in the window.
//
// Plain C++: no windowing code, so that headless code and tests can read it.
#pragma once

#include "quendrix/log/CsvFormat.h"
#include "quendrix/ops/FormState.h"
#include "quendrix/tag/TagCodec.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

// The write operations, one per button.
enum class WriteOp { WriteTube, ClearTube, StartSample, EndSample, ClearSample };

// What the operation writes: the form's fields encoded, or cleared blocks
// ("00000000").
enum class BlockSource { Form, Cleared };

// How the operation sets the tube status when its "Set tube status to:" box
// is ticked.
enum class StatusWrite {
    None,
    // As the trailing block (block 4), after a complete run; the read-back
    // judges it on its own, apart from the compared blocks.
    Trailing,
    // After a verified read-back, to block 4 as read back with the status
    // patched in; the unit's acknowledgement judges it.
    AfterReadBack,
};

// Texts the write operations share.
inline constexpr const char* kWriteFailedMessage = "TAG Write Failed";
inline constexpr const char* kWriteFailedEvent = ": TAG write failed";
// The sample part was written or cleared, but the tube status meant to go
// with it did not reach the tag.
inline constexpr const char* kStatusNotWrittenEvent = ": Tube status not written to TAG";
// End Sample could not read the whole tag before writing.
inline constexpr const char* kNoTagMessage = "Unable to detect TAG, please check and try again";
// The caption of the check box of End Sample and Clear TAG Info that adds the
// status write.
inline constexpr const char* kSetStatusCaption = "Set tube status to:";
inline const std::string kChooseStatusMessage =
    std::string("Please choose the tube status to set, or untick \"") + kSetStatusCaption + "\".";

// The two read operations' texts.
inline constexpr const char* kReadFailedMessage = "TAG Read Failed";
inline constexpr const char* kReadTagFailedEvent = ": TAG Read Failed";
inline constexpr const char* kReadTagOkEvent = ": TAG Read OK";
inline constexpr const char* kReadTubeFailedEvent = ": TAG read failed";
inline constexpr const char* kReadTubeOkEvent = ": TAG read ok";

// The unit's wait for "ack" to the read-all command: Read TAG Info waits
// longer than every other read.
inline constexpr unsigned kReadTagAckWaitMs = 500;
inline constexpr unsigned kReadBackAckWaitMs = 200;

// End Sample keeps the tag's own start flow rate, in the first half of
// block 12, so its first read needs that block whole.
inline constexpr int kFlowRateBlock = 12;
// The tube status lives in block 4.
inline constexpr int kTubeStatusBlock = 4;

// The confirmation questions.
inline constexpr const char* kOverwriteTagQuestion =
    "This will overwrite the data currently on the TAG, Do you want to continue?";
inline constexpr const char* kEraseTubeQuestion =
    "This will erase all the tube data currently on the TAG, Do you want to continue?";
inline constexpr const char* kOverwriteSampleQuestion =
    "This will overwrite the sample data currently on the TAG, Do you want to continue?";
inline constexpr const char* kEraseSampleQuestion =
    "This will erase all the sample data currently on the TAG, Do you want to continue?";
// Before a tube letter and number goes onto a tag, the logs are asked which
// other tag holds it (ITubeNumberLookup).
inline constexpr const char* kTubeNumberNotCheckedEvent =
    ": The logs could not be read: the tube letter and number were not checked against other "
    "TAGs";
// "B 1234 is already tag 20070530-0042, last seen 2026-11-02. Write anyway?"
inline std::string TubeNumberHeldQuestion(const std::string& letter, const std::string& number,
                                          const std::string& tagId, const std::string& lastSeen) {
    return letter + " " + number + " is already tag " + tagId + ", last seen " + lastSeen +
           ". Write anyway?";
}

// Start Sample and End Sample show the same progress text.
inline constexpr const char* kWritingSample = "Writing Sample Information";

struct OperationPlan {
    WriteOp op;
    const char* name;     // the button's caption
    const char* question; // asked before anything is done; only Yes goes on
    BlockSource source;
    // Written in this order, each after setting the progress text and
    // letting pending events through; the run stops at the first block not
    // acknowledged.
    std::vector<int> run;
    // Written once the whole run was acknowledged; -1 for none. The
    // read-back judges it.
    int trailing;
    // Compared with the read-back: every block written that the read-back
    // holds. Block 0 is never read back, and block 2 reads back as the TAG
    // ID, which no write changes.
    std::vector<int> compared;
    // The pauses around the reset between writing and reading back: the
    // unit needs them to settle after a write and after the reset.
    int settleAfterWriteMs;
    int settleAfterResetMs;
    const char* progressText;
    const char* successEvent;
    const char* failureMessage;
    const char* failureEvent;
    const char* csvOperation; // the CSV write log's row; nullptr for none
    // Reads the whole tag before writing and keeps part of it: the tag's own
    // start flow rate (the first half of the flow-rate block) and its tube
    // block, into which only the status is patched; the form gives the run's
    // blocks. A reply cut short before the flow-rate block counts as no tag.
    bool readsFirst;
    // A "Use Current Time" box (FormState member, nullptr for none): when
    // ticked, `nowFields` are set to the current date and time before the
    // blocks are made (after the first read, where there is one).
    bool FormState::*nowOption;
    TagFieldMask nowFields;
    StatusWrite status;
    // With a status write: the form's "Set tube status to:" box and the list
    // it chooses from.
    bool FormState::*statusOption;
    int FormState::*statusChoice;
    // "Clear Sample Info on Write?" (nullptr for none): when ticked, the
    // Clear TAG Info run follows as a run of its own (made even when this run
    // stopped early), and its blocks are compared as cleared too.
    bool FormState::*sampleClearOption;
    // The form's sample fields are reset at the very end.
    bool clearsSampleFields;
    // Writes the form's tube letter and number: when they are asked for,
    // the logs are asked first which other tag holds them.
    bool checksTubeNumber;
};

inline const OperationPlan kWriteTubePlan{
    .op = WriteOp::WriteTube,
    .name = "Write Tube Information",
    .question = kOverwriteTagQuestion,
    .source = BlockSource::Form,
    .run = {0, 1, 2, 3, 4, 5, 6},
    .trailing = 13,
    .compared = {1, 3, 4, 5, 6, 13},
    .settleAfterWriteMs = 150,
    .settleAfterResetMs = 150,
    .progressText = "Writing Tube Information",
    .successEvent = ": Tube Information written successfully",
    .failureMessage = kWriteFailedMessage,
    .failureEvent = kWriteFailedEvent,
    .csvOperation = kCsvWriteTube,
    .readsFirst = false,
    .nowOption = nullptr,
    .nowFields = 0,
    .status = StatusWrite::None,
    .statusOption = nullptr,
    .statusChoice = nullptr,
    .sampleClearOption = &FormState::clearSampleOnWrite,
    .clearsSampleFields = false,
    .checksTubeNumber = true,
};

inline const OperationPlan kClearTubePlan{
    .op = WriteOp::ClearTube,
    .name = "Clear TAG Tube Info",
    .question = kEraseTubeQuestion,
    .source = BlockSource::Cleared,
    .run = {3, 4, 5, 6},
    .trailing = 13,
    .compared = {3, 4, 5, 6, 13},
    .settleAfterWriteMs = 150,
    .settleAfterResetMs = 100,
    .progressText = "Clearing Tube Information",
    .successEvent = ": Tube Information cleared successfully",
    .failureMessage = kWriteFailedMessage,
    .failureEvent = kWriteFailedEvent,
    .csvOperation = nullptr,
    .readsFirst = false,
    .nowOption = nullptr,
    .nowFields = 0,
    .status = StatusWrite::None,
    .statusOption = nullptr,
    .statusChoice = nullptr,
    .sampleClearOption = nullptr,
    .clearsSampleFields = true,
    .checksTubeNumber = false,
};

inline const OperationPlan kStartSamplePlan{
    .op = WriteOp::StartSample,
    .name = "Start Sample",
    .question = kOverwriteSampleQuestion,
    .source = BlockSource::Form,
    .run = {7, 8, 9, 10},
    .trailing = 12,
    .compared = {7, 8, 9, 10, 12},
    .settleAfterWriteMs = 150,
    .settleAfterResetMs = 200,
    .progressText = kWritingSample,
    .successEvent = ": Sample start Information written successfully",
    .failureMessage = kWriteFailedMessage,
    .failureEvent = kWriteFailedEvent,
    .csvOperation = kCsvSampleStart,
    .readsFirst = false,
    .nowOption = &FormState::useCurrentTimeStart,
    .nowFields = FieldBit(TagField::SampStartDate) | FieldBit(TagField::SampStartTime),
    .status = StatusWrite::None,
    .statusOption = nullptr,
    .statusChoice = nullptr,
    .sampleClearOption = nullptr,
    .clearsSampleFields = false,
    .checksTubeNumber = false,
};

// Writes the sample end (block 11) and the end flow rate beside the tag's
// own start flow rate (block 12).
inline const OperationPlan kEndSamplePlan{
    .op = WriteOp::EndSample,
    .name = "End Sample",
    .question = kOverwriteSampleQuestion,
    .source = BlockSource::Form,
    .run = {11, 12},
    .trailing = kTubeStatusBlock,
    .compared = {11, 12},
    .settleAfterWriteMs = 150,
    .settleAfterResetMs = 200,
    .progressText = kWritingSample,
    .successEvent = ": Sample end Information written successfully",
    .failureMessage = kWriteFailedMessage,
    .failureEvent = kWriteFailedEvent,
    .csvOperation = kCsvSampleEnd,
    .readsFirst = true,
    .nowOption = &FormState::useCurrentTimeEnd,
    .nowFields = FieldBit(TagField::SampEndDate) | FieldBit(TagField::SampEndTime),
    .status = StatusWrite::Trailing,
    .statusOption = &FormState::setStatusOnEnd,
    .statusChoice = &FormState::endStatus,
    .sampleClearOption = nullptr,
    .clearsSampleFields = false,
    .checksTubeNumber = false,
};

inline const OperationPlan kClearSamplePlan{
    .op = WriteOp::ClearSample,
    .name = "Clear TAG Info",
    .question = kEraseSampleQuestion,
    .source = BlockSource::Cleared,
    .run = {7, 8, 9, 10, 11, 12},
    .trailing = -1,
    .compared = {7, 8, 9, 10, 11, 12},
    .settleAfterWriteMs = 150,
    .settleAfterResetMs = 100,
    .progressText = "Clearing Sample Information",
    .successEvent = ": Sample Information cleared successfully",
    .failureMessage = kWriteFailedMessage,
    .failureEvent = kWriteFailedEvent,
    .csvOperation = nullptr,
    .readsFirst = false,
    .nowOption = nullptr,
    .nowFields = 0,
    .status = StatusWrite::AfterReadBack,
    .statusOption = &FormState::setStatusOnClear,
    .statusChoice = &FormState::clearStatus,
    .sampleClearOption = nullptr,
    .clearsSampleFields = true,
    .checksTubeNumber = false,
};

// Every write operation, in the order of the window's buttons.
inline const std::array<const OperationPlan*, 5> kWritePlans{
    &kWriteTubePlan, &kClearTubePlan, &kStartSamplePlan, &kEndSamplePlan, &kClearSamplePlan};

// The plan of a write operation.
inline const OperationPlan& PlanOf(WriteOp op) {
    for (const OperationPlan* plan : kWritePlans)
        if (plan->op == op)
            return *plan;
    throw std::logic_error("a write operation without its plan in kWritePlans");
}

// The blocks a plan makes from the form's fields: none for cleared blocks;
// else the run and the trailing block, but for the tube block of a Trailing
// status write, which is the tag's own with the status patched in.
inline BlockMask FormBlocks(const OperationPlan& plan) {
    if (plan.source == BlockSource::Cleared)
        return 0;
    BlockMask blocks = 0;
    for (int b : plan.run)
        blocks = static_cast<BlockMask>(blocks | BlockBit(b));
    if (plan.trailing >= 0 && plan.status != StatusWrite::Trailing)
        blocks = static_cast<BlockMask>(blocks | BlockBit(plan.trailing));
    return blocks;
}

// What a plan stores of the form's texts: the fields of its form blocks on
// the tag, and, when it logs a row, the CSV row's.
inline StoredTexts TextsStoredBy(const OperationPlan& plan) {
    return {.onTag = FieldsInBlocks(FormBlocks(plan)), .csvRow = plan.csvOperation != nullptr};
}

// The blocks written when nothing goes wrong, in order: the run, then the
// trailing block. The status block of a Trailing status write counts only
// when `withStatus`; one written AfterReadBack follows the rest. The sample
// clear of `sampleClearOption` follows when `withSampleClear`.
inline std::vector<int> BlocksWritten(const OperationPlan& plan, bool withSampleClear = false,
                                      bool withStatus = false) {
    std::vector<int> blocks = plan.run;
    const bool trailing = plan.status == StatusWrite::Trailing ? withStatus : plan.trailing >= 0;
    if (trailing)
        blocks.push_back(plan.trailing);
    if (plan.sampleClearOption && withSampleClear)
        blocks.insert(blocks.end(), kClearSamplePlan.run.begin(), kClearSamplePlan.run.end());
    if (plan.status == StatusWrite::AfterReadBack && withStatus)
        blocks.push_back(kTubeStatusBlock);
    return blocks;
}

// The commands sent when nothing goes wrong: the first read where there is
// one, a write per block written, then reset, read-back and reset.
inline unsigned CommandsSent(const OperationPlan& plan, bool withSampleClear = false,
                             bool withStatus = false) {
    const auto writes =
        static_cast<unsigned>(BlocksWritten(plan, withSampleClear, withStatus).size());
    return (plan.readsFirst ? 1u : 0u) + writes + 3;
}

} // namespace qx
