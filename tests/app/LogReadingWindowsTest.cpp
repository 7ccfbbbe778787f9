// A folder that PCs of several locales share, read through the record
// windows: each row's date order, Greek day periods, the register's open
// sample, a byte-order mark before the header, and letters' case by the code
// page. The folders are the record scans' own small fixtures, a few rows each,
// read by a program running under the code page of the PC in question.
#include "AppTestSupport.h"
#include "LogFixtures.h"
#include "quendrix/app/RecordSource.h"
#include "quendrix/app/TRecordWindow.h"
#include "quendrix/app/TTubeHistory.h"
#include "quendrix/records/SampleRuns.h"
#include "quendrix/records/TubeRegister.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qx {
namespace {

using test::HistoryControls;
using test::RecordControls;
using test::Row;
using test::TubeRow;
using test::WaitFor;

const CivilDateTime kNow{2026, 3, 20, 10, 0, 0};
const RegionalFormats kDayFirst{"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}};
const RegionalFormats kMonthFirst{"MM/dd/yyyy", "HH:mm:ss", {}, {}, {}, {}};

// The program under one code page, its log folder one the test writes.
class LogWindows {
public:
    explicit LogWindows(int codePage) : rig_(codePage) {
        test::WriteDesignLists(rig_.ProgramDir());
        rig_.Show();
        rig_.preferences->SetLogPath(folder.Path().string());
        rig_.preferences->SetBasename("Lab");
    }

    // A record window under these regional formats, opened and read.
    std::unique_ptr<TRecordWindow> Open(std::unique_ptr<RecordSource> source,
                                        const RegionalFormats& formats = kDayFirst) {
        auto window = std::make_unique<TRecordWindow>(std::move(source), *rig_.preferences,
                                                      rig_.ProgramDir().toStdString(), formats);
        window->SetClock([] { return kNow; });
        window->show();
        EXPECT_TRUE(WaitFor([&] { return !window->Scanning(); }, 10000));
        return window;
    }
    std::unique_ptr<TRecordWindow> Register(const RegionalFormats& formats = kDayFirst) {
        return Open(MakeRegisterSource(rig_.preferences->GetCodePage()), formats);
    }

    std::unique_ptr<TTubeHistory> History() {
        return std::make_unique<TTubeHistory>(*rig_.preferences, rig_.ProgramDir().toStdString(),
                                              kDayFirst);
    }

    test::LogFolder folder;

private:
    test::WindowRig rig_;
};

// These columns of each row shown, in the order shown, joined by " | ".
template <typename Column>
std::vector<std::string> Shown(const TRecordWindow& window, std::initializer_list<Column> columns) {
    const QAbstractItemModel& model = *RecordControls(window).tbRecords->model();
    std::vector<std::string> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        std::string row;
        for (const Column column : columns)
            row += (row.empty() ? "" : " | ") +
                   model.index(r, static_cast<int>(column)).data().toString().toStdString();
        rows.push_back(row);
    }
    return rows;
}

// A month-first PC logs on 1 March, a day-first PC on 3 and 5 March: the
// Sample Runs window of a PC of either order shows the 24-hour run as one,
// and the run whose start no anchor settles with no duration or volume but a
// note.
TEST(RecordWindowsReadingLogs, SampleRunsDecideEachRowsDateOrderAndNeverGuess) {
    LogWindows program(CodePage::kWestern);
    test::WriteTwoDateOrders(program.folder);
    const std::vector<std::string> expected = {
        "M-1 | 480 | 48 | ",
        "D-1 |  |  | Sample Start Time \"02/03/2026 10:00:00\" is ambiguous (day and month)",
        "D-2 | 1440 | 144 | ",
    };
    for (const RegionalFormats& formats : {kDayFirst, kMonthFirst}) {
        SCOPED_TRACE(formats.date);
        const auto window = program.Open(MakeRunsSource(CodePage(CodePage::kWestern)), formats);
        EXPECT_EQ(Shown(*window, {RunColumn::TagId, RunColumn::Duration, RunColumn::Volume,
                                  RunColumn::Note}),
                  expected);
    }
}

// A Greek PC read a tube at 11 in the morning and wrote it at 1 in the
// afternoon, its day periods in either case: the register of a Greek PC
// shows them in that order.
TEST(RecordWindowsReadingLogs, TheRegisterReadsGreekDayPeriods) {
    const RegionalFormats greek{"d/M/yyyy", "h:mm:ss AP", {}, {}, test::kGreekAm, test::kGreekPm};
    for (const bool capitals : {true, false}) {
        SCOPED_TRACE(capitals ? "capitals" : "small letters");
        LogWindows program(1253);
        const std::string am = capitals ? test::kGreekAmCapitals : test::kGreekAm;
        const std::string pm = capitals ? test::kGreekPmCapitals : test::kGreekPm;
        program.folder.Write("Lab_Read_20260309.csv", {Row({{CsvTime, "9/3/2026 11:00:00 " + am},
                                                            {CsvOperation, "Read TAG"},
                                                            {CsvTagNumber, "T-1"},
                                                            {CsvTubeStatus, "Clean"}})});
        program.folder.Write("Lab_Write_20260309.csv", {Row({{CsvTime, "9/3/2026 1:00:00 " + pm},
                                                             {CsvOperation, "Write Tube Info"},
                                                             {CsvTagNumber, "T-1"},
                                                             {CsvTubeStatus, "Sampled"}})});
        const auto window = program.Register(greek);
        EXPECT_EQ(Shown(*window, {RegisterColumn::FirstSeen, RegisterColumn::LastSeen,
                                  RegisterColumn::LastOperation, RegisterColumn::Status,
                                  RegisterColumn::Note}),
                  std::vector<std::string>{"2026-03-09 11:00:00 | 2026-03-09 13:00:00 | "
                                           "Write Tube Info | Sampled | "});
    }
}

// Each way a tube's open sample ends without its End row, and an End row
// that is not its start's, as the register's Open Sample Ref and Note show.
TEST(RecordWindowsReadingLogs, TheRegistersNoteSaysHowEachOpenSampleEnded) {
    LogWindows program(CodePage::kWestern);
    test::WriteOpenSampleEndings(program.folder);
    const auto window = program.Register();
    const std::vector<std::string> expected = {
        "T-1 |  | sample \"S-1\" started 09/03/2026 08:00:00 was cleared: a later row shows no "
        "sample on the tag",
        "T-2 |  | sample \"S-2\" started 09/03/2026 08:10:00 was abandoned: started again before "
        "an end",
        "T-3 |  | sample \"S-4\" started 09/03/2026 08:30:00 was closed: the tag was rewritten as "
        "tube B 7",
        "T-4 |  | the end's Sample Ref \"S-9\" differs from its start's \"S-5\"; the end's Sample "
        "Start Time \"09/03/2026 08:45:00\" differs from its start's \"09/03/2026 08:40:00\"",
        "T-5 | S-6 | ",
    };
    EXPECT_EQ(Shown(*window,
                    {RegisterColumn::TagId, RegisterColumn::OpenSampleRef, RegisterColumn::Note}),
              expected);
    EXPECT_EQ(RecordControls(*window).lbSummary->text(), "5 tubes, 1 with an open sample");
}

// Files saved by an editor with a UTF-8 byte-order mark, before the header
// and before a first row: no tube is named after the header's first column.
TEST(RecordWindowsReadingLogs, ARegisterOverFilesWithAByteOrderMarkHoldsOnlyTheirTubes) {
    const std::string mark = "\xEF\xBB\xBF";
    LogWindows program(CodePage::kWestern);
    program.folder.Write("Lab_Read_20260309.csv", {test::ReadRow("09/03/2026 08:00:00", "T-1")},
                         mark);
    program.folder.WriteBytes("Lab_Read_20260310.csv",
                              mark + test::ReadRow("10/03/2026 08:00:00", "T-2") + "\r\n");
    const auto window = program.Register();
    EXPECT_EQ(Shown(*window, {RegisterColumn::TagId, RegisterColumn::FirstSeen}),
              (std::vector<std::string>{"T-1 | 2026-03-09 08:00:00", "T-2 | 2026-03-10 08:00:00"}));
    EXPECT_EQ(RecordControls(*window).lbSummary->text(), "2 tubes, 0 with an open sample");
}

// The register's search under Greek (1253): small letters find capitals.
TEST(RecordWindowsReadingLogs, TheRegistersSearchFoldsGreekLetters) {
    LogWindows program(1253);
    // "\u0394\u0395\u0399\u0393\u039c\u0391-1" and "\u0391\u039b\u039b\u039f-2" in 1253.
    program.folder.Write("Lab_Write_20260309.csv",
                         {TubeRow("09/03/2026 08:00:00", kCsvSampleEnd, "T-1",
                                  "\xC4\xC5\xC9\xC3\xCC\xC1-1", "09/03/2026 07:00:00"),
                          TubeRow("09/03/2026 08:10:00", kCsvSampleEnd, "T-2", "\xC1\xCB\xCB\xCF-2",
                                  "09/03/2026 07:00:00", "B", "2")});
    const auto window = program.Register();
    auto* search = window->findChild<QLineEdit*>("edSearch");
    ASSERT_NE(search, nullptr);
    const struct {
        const char* typed; // UTF-8
        std::vector<std::string> tags;
    } cases[] = {
        {"\u03b4\u03b5\u03b9\u03b3\u03bc\u03b1", {"T-1"}},
        {"\u0394\u03b5\u0399\u03b3\u039c\u03b1-1", {"T-1"}},
        {"\u03b1\u03bb\u03bb\u03bf", {"T-2"}},
        {"\u03b1", {"T-1", "T-2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        search->clear();
        search->setFocus();
        test::TypeText(search, QString::fromUtf8(c.typed));
        EXPECT_EQ(search->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(Shown(*window, {RegisterColumn::TagId}), c.tags);
    }
}

// Turkish (1254) writes the dotless "\u0131" as capital I and i as the dotted
// "\u0130": the history of tube letter "\u0131" (or "\u0130") and number 12 holds
// the rows of both its forms and of neither of the other letter's.
TEST(RecordWindowsReadingLogs, TheHistoryFindsATurkishTubeLetterInEitherCase) {
    LogWindows program(1254);
    // Letters i, I, "\u0131" and "\u0130" in 1254, one tag each.
    program.folder.Write(
        "Lab_Read_20260309.csv",
        {TubeRow("09/03/2026 08:00:00", "Read TAG", "T-i", "", "", "i", "12"),
         TubeRow("09/03/2026 08:01:00", "Read TAG", "T-I", "", "", "I", "12"),
         TubeRow("09/03/2026 08:02:00", "Read TAG", "T-dotless", "", "", "\xFD", "12"),
         TubeRow("09/03/2026 08:03:00", "Read TAG", "T-dotted", "", "", "\xDD", "12")});
    const struct {
        const char* typed; // UTF-8
        std::string tags;
    } cases[] = {
        {"\u0131", "T-I T-dotless"},
        {"I", "T-I T-dotless"},
        {"\u0130", "T-i T-dotted"},
        {"i", "T-i T-dotted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto history = program.History();
        const HistoryControls ui(*history);
        history->show();
        ui.rbTube->setChecked(true);
        test::TypeText(ui.edTubeLetter, QString::fromUtf8(c.typed));
        test::TypeText(ui.edTubeNumber, "12");
        ASSERT_EQ(ui.edTubeLetter->text(), QString::fromUtf8(c.typed));
        ui.bnShow->click();
        ASSERT_TRUE(WaitFor([&] { return !history->Scanning(); }, 10000));
        std::string tags;
        for (const HistoryRow& row : history->Rows())
            tags += (tags.empty() ? "" : " ") + row.fields[CsvTagNumber];
        EXPECT_EQ(tags, c.tags) << ui.lbSummary->text().toStdString();
    }
}

} // namespace
} // namespace qx
