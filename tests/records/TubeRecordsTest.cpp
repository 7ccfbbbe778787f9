// The tube register and the sampling runs over hand-made logs of a few tubes:
// two PCs (day-first and month-first dates), both quoting forms, a cut row, a
// sample with no end, and runs whose volume cannot be worked out.
#include "RegisterTestSupport.h"
#include "quendrix/records/SampleRuns.h"
#include "quendrix/records/TubeRegister.h"

#include <array>
#include <gtest/gtest.h>

namespace qx {
namespace {

const std::string kRecords = std::string(QX_RECORDS_TEST_DATA) + "/records";

// The regional formats of the lab's own PC: day-first dates, 24-hour clock.
const RegionalFormats kDayFirst{"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}};

RecordScanOptions Options(RegionalFormats formats, CivilDateTime now = {2026, 3, 20, 10, 0, 0}) {
    RecordScanOptions options;
    options.folder = kRecords;
    options.baseName = "Lab";
    options.formats = std::move(formats);
    options.now = now;
    return options;
}

std::vector<std::vector<std::string>> Runs(const RecordScanOptions& options,
                                           const RunFilter& filter = {},
                                           std::string* summary = nullptr) {
    std::vector<std::vector<std::string>> rows;
    RunsScanCallbacks callbacks;
    callbacks.runs = [&](std::vector<SampleRun>& runs) {
        for (const SampleRun& run : runs)
            rows.push_back(RunTexts(run));
    };
    const RunsScanResult result = ScanSampleRuns(options, filter, callbacks);
    EXPECT_EQ(result.scan.status, LogScanResult::Status::Done);
    if (summary)
        *summary = RunsSummaryText(result.summary, result.scan.counts);
    return rows;
}

using test::Register;

using Texts = std::vector<std::string>;

TEST(SampleRuns, OneRowPerEndedSampleWithTheVolumeOrTheReasonThereIsNone) {
    std::string summary;
    const auto rows = Runs(Options(kDayFirst), {}, &summary);
    const std::vector<Texts> expected = {
        // 3 March, a day whose day and month are equal: a month-first PC
        // writes the same Time, so the formats in force do not settle it,
        // and the start on "02/03" is not guessed.
        {"2026-03-03 12:00:00", "T-5", "E", "5", "S-6", "P01", "Pumped", "02/03/2026 09:00:00",
         "2026-03-03 11:00:00", "50", "50", "", "",
         "Sample Start Time \"02/03/2026 09:00:00\" is ambiguous (day and month)"},
        // Logged by the month-first PC, read in the order its Time shows:
        // (100 + 110) / 2 ml/min for 1440 min.
        {"2026-03-10 16:15:00", "T-1", "A", "42", "S-1", "P01", "Pumped", "2026-03-09 09:00:00",
         "2026-03-10 09:00:00", "100", "110", "1440", "151.2", ""},
        {"2026-03-10 17:00:00", "T-2", "B", "7", "S-2", "", "Diffusive", "2026-03-09 09:30:00",
         "2026-03-10 17:00:00", "0", "0", "1890", "", ""},
        {"2026-03-12 12:00:00", "T-1", "A", "42", "S-4", "P01", "Pumped", "2026-03-12 08:00:00",
         "2026-03-12 12:00:00", "100", "", "240", "", "no volume: no End Flow Rate"},
        {"2026-03-12 13:00:00", "T-4", "D", "9", "S-5", "P03", "Pumped", "31/02/2026 08:00:00",
         "2026-03-12 13:00:00", "100", "100", "", "",
         "Sample Start Time \"31/02/2026 08:00:00\" could not be read"},
    };
    EXPECT_EQ(rows, expected);
    // The cut row at the end of 10 March's read log is skipped and counted.
    EXPECT_EQ(summary, "5 sampling runs, 1 with a volume; 2 runs have a time that is unreadable "
                       "or ambiguous; 1 row was skipped");
}

TEST(SampleRuns, WithoutRegionalFormatsADateThatFitsTwoOrdersIsSaidToBeAmbiguous) {
    // As the tool reads: every row by the order its Time column shows. 3 March's
    // Time fits both orders, so its start on "02/03" stays open.
    const auto rows = Runs(Options({}));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][static_cast<std::size_t>(RunColumn::StartTime)], "02/03/2026 09:00:00");
    EXPECT_EQ(rows[0][static_cast<std::size_t>(RunColumn::Volume)], "");
    EXPECT_EQ(rows[0][static_cast<std::size_t>(RunColumn::Note)],
              "Sample Start Time \"02/03/2026 09:00:00\" is ambiguous (day and month)");
    // The month-first PC's rows read the same with or without formats.
    EXPECT_EQ(rows[1][static_cast<std::size_t>(RunColumn::Volume)], "151.2");
}

TEST(SampleRuns, FilterByTheFilesDaysTheTubeAndTheReference) {
    auto refs = [](const std::vector<Texts>& rows) {
        Texts out;
        for (const Texts& row : rows)
            out.push_back(row[static_cast<std::size_t>(RunColumn::SampleRef)]);
        return out;
    };
    RunFilter days;
    days.from = CivilDateTime{2026, 3, 10};
    days.to = CivilDateTime{2026, 3, 11};
    EXPECT_EQ(refs(Runs(Options(kDayFirst), days)), (Texts{"S-1", "S-2"}));

    RunFilter tube;
    tube.tube = TubeKey::ForTube("a", "042", CodePage(CodePage::kWestern));
    EXPECT_EQ(refs(Runs(Options(kDayFirst), tube)), (Texts{"S-1", "S-4"}));

    RunFilter tag;
    tag.tube = TubeKey::ForTag("T-4");
    EXPECT_EQ(refs(Runs(Options(kDayFirst), tag)), (Texts{"S-5"}));

    RunFilter ref;
    ref.sampleRef = "s-2";
    EXPECT_EQ(refs(Runs(Options(kDayFirst), ref)), (Texts{"S-2"}));
}

// A "Write Sample End" row's own fields.
struct EndRow {
    const char* mode;
    const char* start;
    const char* startFlow;
    const char* end;
    const char* endFlow;
    const char* tagId;
};

// The run of `row`, logged at `time` (day first) into that day's file, read
// by the lab's PC's formats; its duration in `zone`. Its texts' duration,
// volume and note.
std::array<std::string, 3> RunOf(const EndRow& row, const std::string& time,
                                 const LocalZone& zone = {}) {
    CsvFieldViews fields{};
    fields[CsvTime] = time;
    fields[CsvOperation] = kCsvSampleEnd;
    fields[CsvTagNumber] = row.tagId;
    fields[CsvSamplingMode] = row.mode;
    fields[CsvSampleStartTime] = row.start;
    fields[CsvStartFlowRate] = row.startFlow;
    fields[CsvSampleEndTime] = row.end;
    fields[CsvEndFlowRate] = row.endFlow;
    const std::string day = time.substr(6, 4) + time.substr(3, 2) + time.substr(0, 2);
    LogTimeReader reader(kDayFirst);
    const SampleRun run =
        ReadSampleRun({"Lab_Write_" + day + ".csv", day}, LogRow(fields), reader, zone);
    const Texts texts = RunTexts(run);
    // A run without a duration says why, in the summary's count too.
    EXPECT_EQ(run.timeNote,
              !run.durationSeconds && !(run.start && run.end && *run.end < *run.start));
    return {texts[static_cast<std::size_t>(RunColumn::Duration)],
            texts[static_cast<std::size_t>(RunColumn::Volume)],
            texts[static_cast<std::size_t>(RunColumn::Note)]};
}

TEST(SampleRuns, TheVolumeIsEmptyWithAReasonWheneverItCannotBeRight) {
    struct Case {
        EndRow row;
        std::array<std::string, 3> expected; // duration, volume, note
    };
    const Case cases[] = {
        {{"Pumped", "09/03/2026 08:00:00", "200", "09/03/2026 10:30:00", "180", "T-1"},
         {"150", "28.5", ""}},
        // A decimal comma from a PC of such a locale.
        {{"Pumped", "09/03/2026 08:00:00", "12,5", "09/03/2026 08:08:00", "12.5", "T-1"},
         {"8", "0.1", ""}},
        {{"Pumped", "09/03/2026 10:00:00", "100", "09/03/2026 08:00:00", "100", "T-1"},
         {"", "", "Sample End Time is before Sample Start Time"}},
        {{"Pumped", "09/03/2026 08:00:00", "0", "09/03/2026 09:00:00", "100", "T-1"},
         {"60", "", "no volume: Start Flow Rate \"0\" is not a flow rate"}},
        {{"Pumped", "09/03/2026 08:00:00", "1e3", "09/03/2026 09:00:00", "100", "T-1"},
         {"60", "", "no volume: Start Flow Rate \"1e3\" is not a flow rate"}},
        {{"Pumped", "", "100", "09/03/2026 09:00:00", "100", "T-1"},
         {"", "", "no Sample Start Time"}},
        {{"Diffusive", "09/03/2026 08:00:00", "0", "09/03/2026 09:00:00", "0", "T-1"},
         {"60", "", ""}},
        {{"Active", "09/03/2026 08:00:00", "100", "09/03/2026 09:00:00", "100", "T-1"},
         {"60", "", "no volume: Sampling Mode \"Active\" is neither Pumped nor Diffusive"}},
        {{"Pumped", "09/03/2026 08:00:00", "100", "09/03/2026 09:00:00", "100", " "},
         {"60", "6", "no TAG ID: logged before a tag was read"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row.mode) + " " + c.row.start + " " + c.row.startFlow + " " +
                     c.row.tagId);
        EXPECT_EQ(RunOf(c.row, "09/03/2026 11:00:00"), c.expected);
    }
}

// London's clocks in 2026: forward from 01:00 to 02:00 on 29 March, back
// from 02:00 to 01:00 on 25 October.
ZoneMoment London2026(const CivilDateTime& t) {
    const CivilDateTime forward{2026, 3, 29, 1, 0, 0}, summer{2026, 3, 29, 2, 0, 0};
    const CivilDateTime back{2026, 10, 25, 1, 0, 0}, winter{2026, 10, 25, 2, 0, 0};
    if (t >= forward && t < summer)
        return {ZoneMoment::Kind::Never, 0};
    if (t >= back && t < winter)
        return {ZoneMoment::Kind::Twice, 0};
    return {ZoneMoment::Kind::Once, t.Seconds() - (t >= summer && t < winter ? 3600 : 0)};
}

TEST(SampleRuns, ARunAcrossAChangeOfTheClocksLastedTheTimeThatPassed) {
    const LocalZone unknown = [](const CivilDateTime&) { return ZoneMoment{}; };
    struct Case {
        const char* start;
        const char* end;
        const LocalZone* zone;
        std::array<std::string, 3> expected; // duration, volume, note
    };
    const LocalZone london = London2026;
    const LocalZone none;
    const char* const changed =
        "the clocks changed during the run: its duration is the time that passed";
    const Case cases[] = {
        // A day's sample over the night the clocks went forward lasted 23 hours.
        {"28/03/2026 09:00:00", "29/03/2026 09:00:00", &london, {"1380", "138", changed}},
        {"24/10/2026 09:00:00", "25/10/2026 09:00:00", &london, {"1500", "150", changed}},
        {"09/03/2026 08:00:00", "09/03/2026 09:00:00", &london, {"60", "6", ""}},
        {"25/10/2026 01:30:00",
         "25/10/2026 03:00:00",
         &london,
         {"", "", "no duration: Sample Start Time came twice, when the clocks went back"}},
        {"29/03/2026 00:30:00",
         "29/03/2026 01:30:00",
         &london,
         {"", "", "no duration: Sample End Time never came, when the clocks went forward"}},
        // A zone that cannot tell, or none: the difference of the times.
        {"28/03/2026 09:00:00", "29/03/2026 09:00:00", &unknown, {"1440", "144", ""}},
        {"28/03/2026 09:00:00", "29/03/2026 09:00:00", &none, {"1440", "144", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        EXPECT_EQ(RunOf({"Pumped", c.start, "100", c.end, "100", "T-1"}, c.end, *c.zone),
                  c.expected);
    }
}

TEST(ZoneRememberingDays, AnswersAsTheZoneAskingItTwiceADayBesideTheDaysTheClocksChange) {
    int asked = 0;
    const LocalZone remembering = ZoneRememberingDays([&asked](const CivilDateTime& t) {
        ++asked;
        return London2026(t);
    });
    // Every quarter of an hour of four days around each change, in the
    // order a scan might ask.
    for (const CivilDateTime& first :
         {CivilDateTime{2026, 3, 27, 0, 0, 0}, CivilDateTime{2026, 10, 23, 0, 0, 0}}) {
        for (int quarter = 0; quarter < 4 * 96; ++quarter) {
            CivilDateTime t = first;
            t.day += quarter / 96;
            t.hour = quarter % 96 / 4;
            t.minute = quarter % 4 * 15;
            SCOPED_TRACE(t.IsoText());
            const ZoneMoment expected = London2026(t);
            const ZoneMoment got = remembering(t);
            EXPECT_EQ(got.kind, expected.kind);
            EXPECT_EQ(got.seconds, expected.seconds);
        }
    }
    // Each of the eight days' first and last second, and every time asked on
    // the two days the clocks changed.
    EXPECT_EQ(asked, 8 * 2 + 2 * 96);
    // The days asked again in turn, as a run's start and end ask them.
    for (int quarter = 0; quarter < 96; ++quarter) {
        for (const int day : {27, 29, 28, 29, 30, 27}) {
            const CivilDateTime t{2026, 3, day, quarter / 4, quarter % 4 * 15, 0};
            SCOPED_TRACE(t.IsoText());
            const ZoneMoment expected = London2026(t);
            const ZoneMoment got = remembering(t);
            EXPECT_EQ(got.kind, expected.kind);
            EXPECT_EQ(got.seconds, expected.seconds);
        }
    }
}

TEST(TubeRegister, OneEntryPerTagIdWithItsLatestStateAndOpenSample) {
    std::string summary;
    const auto entries = Register(Options(kDayFirst), &summary);
    std::vector<Texts> rows;
    for (const TubeEntry& e : entries)
        rows.push_back(RegisterTexts(e));
    const std::vector<Texts> expected = {
        {"T-1", "A", "42", "ZQ", "Tenax TA", "2025-01-01", "4", "Method 1", "Sampled",
         "2026-03-09 08:00:00", "2026-03-12 12:00:00", "Write Sample End", "2", "S-4", "", "", "",
         ""},
        {"T-2", "B", "7", "ZQ", "Carbograph", "2025-02-01", "13", "Method 2", "Clean",
         "2026-03-09 09:30:00", "2026-03-11 11:00:00", "Write Tube Info", "1", "S-2", "", "", "",
         ""},
        // Started on 11 March at 10:00 and never ended: 9 days at the 20th, 10:00.
        {"T-3", "C", "1", "ZQ", "Tenax TA", "2025-01-01", "25", "Method 1", "Sampling",
         "2026-03-11 10:00:00", "2026-03-11 10:00:00", "Write Sample Start", "1", "S-3", "S-3",
         "2026-03-11 10:00:00", "9", ""},
        {"T-4", "D", "9", "ZQ", "Tenax TA", "2025-01-01", "1", "Method 1", "Sampled",
         "2026-03-12 13:00:00", "2026-03-12 13:00:00", "Write Sample End", "0", "S-5", "", "", "",
         ""},
        {"T-5", "E", "5", "ZQ", "Tenax TA", "2025-01-01", "2", "Method 1", "Sampled",
         "2026-03-03 12:00:00", "2026-03-03 12:00:00", "Write Sample End", "0", "S-6", "", "", "",
         ""},
    };
    EXPECT_EQ(rows, expected);
    // The row logged before any tag was read belongs to no tube.
    EXPECT_EQ(summary, "5 tubes, 1 with an open sample; 1 row had no TAG ID; 1 row was skipped");
}

TEST(TubeRegister, FiltersALabNeeds) {
    const CivilDateTime now{2026, 3, 20, 10, 0, 0};
    const auto entries = Register(Options(kDayFirst, now));
    auto tags = [&](const RegisterFilter& filter) {
        std::string out;
        for (const TubeEntry& e : entries)
            if (filter.Matches(e, now))
                out += e.tagId + " ";
        return out;
    };
    struct Case {
        RegisterFilter filter;
        const char* tags;
    };
    const auto With = [](auto set) {
        RegisterFilter filter;
        set(filter);
        return filter;
    };
    const Case cases[] = {
        {With([](RegisterFilter& f) { f.openOlderThanDays = 8; }), "T-3 "},
        // Exactly 9 days old is not older than 9 days.
        {With([](RegisterFilter& f) { f.openOlderThanDays = 9; }), ""},
        {With([](RegisterFilter& f) { f.thermalCyclesAtLeast = 13; }), "T-2 T-3 "},
        {With([](RegisterFilter& f) { f.status = "sampled"; }), "T-1 T-4 T-5 "},
        {With([](RegisterFilter& f) { f.notSeenForDays = 9; }), "T-2 T-3 T-5 "},
        {With([](RegisterFilter& f) { f.search = "c1"; }), "T-3 "},
        {With([](RegisterFilter& f) { f.search = "A 42"; }), "T-1 "},
        {With([](RegisterFilter& f) { f.search = "s-4"; }), "T-1 "},
        {With([](RegisterFilter& f) { f.search = "t-2"; }), "T-2 "},
        {With([](RegisterFilter& f) {
             f.thermalCyclesAtLeast = 2;
             f.status = "Sampled";
         }),
         "T-1 T-5 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tags(c.filter), c.tags) << c.tags;
}

TEST(RecordTable, ExportsQuoteAsTheLogDoesAndKeepTheHeaders) {
    EXPECT_EQ(RecordCsvHeader(kRunColumns).substr(0, 32), "Logged,TAG ID,Tube Letter,Tube N");
    Texts texts(kRunColumns.size());
    texts[static_cast<std::size_t>(RunColumn::SampleRef)] = "0042";
    texts[static_cast<std::size_t>(RunColumn::Note)] = "Sample Start Time \"x\" could not be read";
    texts[static_cast<std::size_t>(RunColumn::PumpRef)] = "P1, left";
    EXPECT_EQ(RecordCsvLine(kRunColumns, texts),
              ",,,,\"0042\",\"P1, left\",,,,,,,,\"Sample Start Time \"\"x\"\" could not be read\"");
}

TEST(LogTimeReader, ReadsInForceThenIsoThenTheOrderTheRowShows) {
    struct Case {
        const char* time;  // the row's Time column
        const char* value; // the text read
        TimeReading::Outcome outcome;
        const char* iso;
    };
    using O = TimeReading::Outcome;
    const CivilDateTime day{2026, 3, 9};
    const Case cases[] = {
        {"09/03/2026 08:00:00", "10/03/2026 07:05:09", O::Read, "2026-03-10 07:05:09"},
        {"09/03/2026 08:00:00", "10/03/2026", O::Read, "2026-03-10 00:00:00"},
        {"09/03/2026 08:00:00", "2026-03-10T07:05:09", O::Read, "2026-03-10 07:05:09"},
        // A month-first PC with a 12-hour clock.
        {"3/9/2026 4:15:00 PM", "3/10/2026 12:05:00 AM", O::Read, "2026-03-10 00:05:00"},
        {"3/9/2026 4:15:00 PM", "3/31/2026 1:00:00 PM", O::Read, "2026-03-31 13:00:00"},
        {"09/03/2026 08:00:00", "", O::Empty, ""},
        {"09/03/2026 08:00:00", "soon", O::Unreadable, ""},
        {"09/03/2026 08:00:00", "30/02/2026", O::Unreadable, ""},
    };
    for (const Case& c : cases) {
        LogTimeReader reader(kDayFirst);
        const TimeReading r = reader.Read(c.value, reader.Row(c.time, day));
        EXPECT_EQ(r.outcome, c.outcome) << c.time << " / " << c.value;
        if (c.outcome == O::Read) {
            EXPECT_EQ(r.value.IsoText(), c.iso) << c.time << " / " << c.value;
        }
    }
}

// Formats that spell the month out, as the C locale's "d MMM yyyy" and many a
// long format do: the program's own rows must read by them, in the month
// names of the formats in force (English where none are given).
TEST(LogTimeReader, ReadsFormatsThatSpellTheMonthOut) {
    struct Case {
        RegionalFormats formats;
        const char* time;
        const char* value;
        const char* iso; // empty: not read
    };
    const RegionalFormats cLocale{"d MMM yyyy", "HH:mm:ss", {}, {}, {}, {}};
    const RegionalFormats longDay{"dddd, d MMMM yyyy", "HH:mm:ss", {}, {}, {}, {}};
    // Polish in Windows-1250: "mar" (short) and "marca" (long, as a date
    // says it).
    RegionalFormats polish{"d MMMM yyyy", "HH:mm:ss", {}, {}, {}, {}};
    polish.longMonthNames = {"stycznia",
                             "lutego",
                             "marca",
                             "kwietnia",
                             "maja",
                             "czerwca",
                             "lipca",
                             "sierpnia",
                             "wrze\x9Cnia",
                             "pa\x9F"
                             "dziernika",
                             "listopada",
                             "grudnia"};
    const CivilDateTime day{2026, 3, 9};
    const Case cases[] = {
        {cLocale, "9 Mar 2026 08:00:00", "10 Mar 2026 07:05:09", "2026-03-10 07:05:09"},
        {cLocale, "9 Mar 2026 08:00:00", "1 Dec 2025", "2025-12-01 00:00:00"},
        {cLocale, "9 Mar 2026 08:00:00", "10 Mzr 2026 07:05:09", ""},
        {longDay, "Monday, 9 March 2026 08:00:00", "Tuesday, 10 March 2026 07:05:09",
         "2026-03-10 07:05:09"},
        {polish, "9 marca 2026 08:00:00", "30 wrze\x9Cnia 2026 17:00:00", "2026-09-30 17:00:00"},
    };
    for (const Case& c : cases) {
        LogTimeReader reader(c.formats);
        const RowTimes row = reader.Row(c.time, day);
        EXPECT_EQ(row.way, RowTimes::Way::InForce) << c.time;
        const TimeReading r = reader.Read(c.value, row);
        if (*c.iso) {
            EXPECT_EQ(r.outcome, TimeReading::Outcome::Read) << c.value;
            EXPECT_EQ(r.value.IsoText(), c.iso) << c.value;
        } else {
            EXPECT_NE(r.outcome, TimeReading::Outcome::Read) << c.value;
        }
    }
}

} // namespace
} // namespace qx
