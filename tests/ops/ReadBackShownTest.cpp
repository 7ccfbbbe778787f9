// After a verified write the form shows the tag as read back, and the CSV
// row is gathered from that: a row records the tube on the unit, not what
// the form last showed.
#include "support/OpsRig.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace qx::test {
namespace {

// What the rows and the form must show of the tag that OldTagBlocks holds,
// beside what the operation itself wrote from FormRecord.
constexpr const char* kOldTagId = "20070530-0042";

struct Case {
    WriteOp op;
    // The columns of the row (RowColumns), or none for an operation that
    // logs none.
    std::vector<std::string> row;
    // The form's tube number and sample reference afterwards.
    const char* tubeNumber;
    const char* sampleRef;
    int tubeStatus;
};

std::vector<std::string> RowColumns(const CsvFields& row) {
    return {row[CsvTagNumber],     row[CsvTubeLetter],    row[CsvTubeNumber],
            row[CsvSampleRef],     row[CsvPumpRef],       row[CsvSampleStartTime],
            row[CsvStartFlowRate], row[CsvSampleEndTime], row[CsvEndFlowRate]};
}

TEST(WriteReadBack, EveryVerifiedWriteShowsTheTagAndLogsItNotTheForm) {
    // The form shows another tube (FormRecord, never read: TAG ID " ") than
    // the one on the unit (OldTagBlocks): each operation writes its own
    // fields, and everything else the row says is the tag's.
    const Case cases[] = {
        {WriteOp::WriteTube,
         {kOldTagId, "A", "42", "S123", "Q", "2026-12-04 02:16:32", "100", "2026-12-05 04:33:04",
          "80"},
         "42",
         "S123",
         4},
        {WriteOp::StartSample,
         {kOldTagId, "B", "7", "AB12", "P7", "2026-12-05 13:45:30", "120", "2026-12-05 04:33:04",
          "110"},
         "7",
         "AB12",
         5},
        // The tag's own start flow rate, reference and start time, not the form's.
        {WriteOp::EndSample,
         {kOldTagId, "B", "7", "S123", "Q", "2026-12-04 02:16:32", "100", "2026-12-06 16:05:10",
          "110"},
         "7",
         "S123",
         5},
        // No row; the cleared tube as the tag now holds it, then the sample
        // fields reset as ever.
        {WriteOp::ClearTube, {}, "0", "", 0},
        {WriteOp::ClearSample, {}, "7", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PlanOf(c.op).name);
        OpsRig rig;
        rig.unit.stuckBlocks.insert(2); // a tag keeps its TAG ID
        rig.form.sampleComment = "typed note";
        rig.ops.Run(c.op);

        ASSERT_EQ(rig.journal.With("event ").at(0),
                  std::string("event ") + PlanOf(c.op).successEvent);
        const FormState& f = rig.form;
        EXPECT_EQ(f.record.TagId, kOldTagId);
        EXPECT_EQ(f.record.TubeNumber, c.tubeNumber);
        EXPECT_EQ(f.record.SampleRef, c.sampleRef);
        EXPECT_EQ(f.record.TubeStatus, c.tubeStatus);
        // What the tag does not hold stays as typed.
        EXPECT_EQ(f.sampleComment, "typed note");
        EXPECT_FALSE(f.useCurrentTimeStart);
        EXPECT_EQ(f.endStatus, 0);
        if (c.row.empty()) {
            EXPECT_TRUE(rig.view.rows.empty());
            continue;
        }
        ASSERT_EQ(rig.view.rows.size(), 1u);
        EXPECT_EQ(RowColumns(rig.view.rows[0]), c.row);
        EXPECT_EQ(rig.view.rows[0][CsvSampleComments], "typed note");
        // The form was shown the tag before the row was gathered.
        const std::vector<std::string>& e = rig.journal.entries;
        const auto row =
            std::find(e.begin(), e.end(), std::string("csv write ") + PlanOf(c.op).csvOperation);
        const auto shown = std::find_if(e.begin(), e.end(), [](const std::string& entry) {
            return entry.rfind("set TagId ", 0) == 0;
        });
        EXPECT_LT(shown, row);
    }
}

} // namespace
} // namespace qx::test
