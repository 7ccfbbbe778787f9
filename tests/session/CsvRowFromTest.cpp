// A CSV row as the session logs it: every column taken from the form's
// state where the log's format says, the dates and times as the regional
// texts give them.
#include "quendrix/session/CsvRowFrom.h"

#include "support/OpsRig.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

TEST(CsvRowFrom, TakesEachColumnFromTheFormAsItStands) {
    FormState state;
    state.record = FormRecord();
    state.record.TagId = "20070530-0042";
    state.record.SampleRef = "REF,1";
    state.record.SampStartDate = CivilDateTime{2026, 12, 5, 0, 0, 1};
    state.record.SampStartTime = CivilDateTime{2000, 1, 1, 13, 45, 31};
    state.record.SampEndDate = CivilDateTime{2026, 12, 7, 0, 0, 1};
    state.record.SampEndTime = CivilDateTime{};
    state.sampleComment = "say \"hi\", caf\xE9";
    auto list = [&](TagField f) -> std::string& {
        return state.listText[static_cast<std::size_t>(f)];
    };
    list(TagField::TubeType) = "PE";
    list(TagField::Adsorbent) = "";
    list(TagField::TDMethod) = "Method 4";
    list(TagField::TubeStatus) = "Typed status"; // typed: no entry, position -1
    list(TagField::SampMode) = "Diffusive";
    state.record.TubeStatus = -1;

    const FixedWallClock texts;
    const CsvFields row = CsvRowFrom(state, "Read TAG", CivilDateTime{2026, 12, 6, 9, 5, 7}, texts);
    const CsvFields expected{
        "2026-12-06 09:05:07",
        "Read TAG",
        "20070530-0042",
        "A",
        "42",
        "PE",
        "",
        "2007-05-30",
        "7",
        "Method 4",
        "1.234",
        "Typed status",
        "REF,1",
        "say \"hi\", caf\xE9",
        "P7",
        "Diffusive",
        "2026-12-05 13:45:31", // the start picker's date, the time picker's time
        "120",
        "2026-12-07", // exactly midnight: the date alone
        "110"};
    for (std::size_t i = 0; i < row.size(); ++i)
        EXPECT_EQ(row[i], expected[i]) << kCsvColumns[i].name;
}

TEST(TagSession, LogsTheRowOfItsFormAtTheClocksNowToTheChosenLog) {
    OpsRig rig;
    rig.form.sampleComment = "north roof";
    rig.ops.LogOperation(rig.wallClock.Now(), false, kCsvSampleStart);
    rig.ops.LogOperation(rig.wallClock.Now(), true, kCsvReadTag);
    EXPECT_EQ(rig.journal.entries,
              (std::vector<std::string>{"csv write Write Sample Start", "csv read Read TAG"}));
    ASSERT_EQ(rig.view.rows.size(), 2u);
    EXPECT_EQ(rig.view.rows[0][CsvTime], "2026-12-06 12:22:56");
    EXPECT_EQ(rig.view.rows[0][CsvSampleComments], "north roof");
    EXPECT_EQ(rig.view.rows[1][CsvOperation], "Read TAG");
    EXPECT_EQ(rig.view.rows[1][CsvTubeNumber], "42");
}

} // namespace
} // namespace qx::test
