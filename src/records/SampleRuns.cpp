/*
 * Turns the log's Sample End rows into sampling runs: FillSampleRun reads a row's texts, times,
 * duration and pumped volume, gathering what it could not read in the run's note. ScanSampleRuns
 * drives a RecordStore scan that keeps the rows a RunFilter passes, fills runs one day at a time
 * and hands each day's runs to the callback, reusing SampleRun objects from day to day. RunTexts
 * gives a run's table cells, CompareRuns orders two runs by a column, and RunsSummaryText words
 * the scan's counts.
 */
#include "quendrix/records/SampleRuns.h"

#include "LogText.h"
#include "RecordNotes.h"
#include "quendrix/base/Text.h"

#include <charconv>
#include <cmath>

namespace qx {

using detail::AddNote;
using detail::CompareOptional;
using detail::Trimmed;

namespace {

// A flow rate as the log holds it: a plain decimal number, with a point or a
// decimal comma (a PC of a comma locale). Nothing for anything else.
std::optional<double> FlowRate(std::string_view text) {
    text = Trimmed(text);
    // Texts of more than 32 characters are refused before they are copied; an empty text is no
    // rate.
    if (text.empty() || text.size() > 32)
        return std::nullopt;
    std::string plain(text);
    int points = 0;
    // Each comma becomes a point before it is counted, so "1,5" reads as 1.5 but "1,5.0" holds two
    // points and is refused; a sign or a blank inside is refused too.
    for (char& c : plain) {
        if (c == ',')
            c = '.';
        if (c == '.')
            ++points;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    // A lone point (from "." or ",") holds no digit and is no number.
    if (points > 1 || plain == ".")
        return std::nullopt;
    double value = 0;
    // from_chars reads with a point whatever the locale; the whole text must be consumed and the
    // value finite.
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A number with at most `decimals` decimals, without trailing zeros: digits
// and a point, whatever the C library's numeric locale (the program runs
// under the user's, where printf writes a decimal comma), so that the window,
// the export and the tool write the same text.
std::string Decimals(double value, int decimals) {
    char text[64];
    // Fixed format with `decimals` places: 1.5 with 2 gives "1.50", trimmed below to "1.5"; 3.0
    // gives "3.00", trimmed to "3".
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // A value that does not fit the buffer gives an empty text.
    if (error != std::errc())
        return {};
    std::string out(text, end);
    // Zeros are trimmed only after a point: with 0 decimals, "120" has no point and keeps its
    // zero.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    // A small negative such as -0.001 with 2 decimals gives "-0.00", trimmed to "-0", which is
    // written "0".
    return out == "-0" ? "0" : out;
}

// The seconds that passed from `start` to `end` in `zone`, where the clocks
// may have changed between them (`civil`, the difference of the times, where
// the zone cannot tell); nothing, with a note, for a time that came twice or
// never.
std::optional<std::int64_t> ElapsedInZone(const LocalZone& zone, const CivilDateTime& start,
                                          const CivilDateTime& end, std::int64_t civil,
                                          std::string& note) {
    // The zone tells for each local time whether it came once, twice or never, and its seconds
    // when it came once.
    const ZoneMoment from = zone(start);
    const ZoneMoment to = zone(end);
    bool known = true;
    const std::pair<const char*, ZoneMoment> times[] = {{"Sample Start Time", from},
                                                        {"Sample End Time", to}};
    // Both times are checked before returning, so the note names each one that failed, not only
    // the first.
    for (const auto& [what, moment] : times) {
        if (moment.kind == ZoneMoment::Kind::Twice) {
            AddNote(note,
                    std::string("no duration: ") + what + " came twice, when the clocks went back");
            known = false;
        } else if (moment.kind == ZoneMoment::Kind::Never) {
            AddNote(note, std::string("no duration: ") + what +
                              " never came, when the clocks went forward");
            known = false;
        }
    }
    if (!known)
        return std::nullopt;
    // A kind other than Once, Twice or Never gets the civil difference.
    if (from.kind != ZoneMoment::Kind::Once || to.kind != ZoneMoment::Kind::Once)
        return civil;
    // Where the clocks go forward an hour between them, a run whose civil times differ by 7200
    // seconds gives 3600 that passed, with the note below.
    const std::int64_t passed = to.seconds - from.seconds;
    // A negative result is not noted here: the caller notes it as an end before the start.
    if (passed != civil && passed >= 0)
        AddNote(note, "the clocks changed during the run: its duration is the time that passed");
    return passed;
}

} // namespace

namespace {

// Fills `run` with the run of `row`: every member, so that a run of an
// earlier day is refilled keeping its texts' memory.
void FillSampleRun(SampleRun& run, const LogFileInfo& file, const LogRow& row,
                   LogTimeReader& reader, const LocalZone& zone) {
    // A file date that cannot be read leaves a default CivilDateTime as the run's day.
    run.day = CivilDateTime::FromFileDate(file.date).value_or(CivilDateTime{});
    run.fileName = file.name;
    // Texts are assigned into the run's strings, which keeps their buffers when a run from an
    // earlier day is refilled.
    auto text = [&](CsvColumn column, std::string& into) { into = Trimmed(row[column]); };
    text(CsvTagNumber, run.tagId);
    text(CsvTubeLetter, run.letter);
    text(CsvTubeNumber, run.number);
    text(CsvSampleRef, run.sampleRef);
    text(CsvPumpRef, run.pumpRef);
    text(CsvSamplingMode, run.samplingMode);
    text(CsvStartFlowRate, run.startFlow);
    text(CsvEndFlowRate, run.endFlow);
    // Every optional, the note and the flag are reset, since a refilled run still holds the values
    // of the row it last held.
    run.loggedTime.reset();
    run.start.reset();
    run.end.reset();
    run.durationSeconds.reset();
    run.volumeLitres.reset();
    run.note.clear();
    run.timeNote = false;

    const std::string_view loggedText = Trimmed(row[CsvTime]);
    // The RowTimes from the Time text and the day go to all three reads below, Time's own
    // included.
    const RowTimes times = reader.Row(loggedText, run.day);
    // Each time is read the way the row's Time column shows.
    auto read = [&](const char* what, std::string_view value, std::string& shown,
                    std::optional<CivilDateTime>& time) {
        // `timeNote` marks a run where any of its times could not be read.
        if (!detail::ReadTableTime(reader, times, what, value, shown, time, run.note))
            run.timeNote = true;
    };
    read("Time", loggedText, run.logged, run.loggedTime);
    read("Sample Start Time", Trimmed(row[CsvSampleStartTime]), run.startTime, run.start);
    read("Sample End Time", Trimmed(row[CsvSampleEndTime]), run.endTime, run.end);
    if (run.tagId.empty())
        AddNote(run.note, "no TAG ID: logged before a tag was read");

    if (run.start && run.end) {
        // The civil difference of the two times; with a zone it is replaced by the seconds that
        // passed, or by nothing when a time came twice or never, which also sets timeNote.
        std::optional<std::int64_t> seconds = run.end->Seconds() - run.start->Seconds();
        if (zone) {
            seconds = ElapsedInZone(zone, *run.start, *run.end, *seconds, run.note);
            run.timeNote = run.timeNote || !seconds;
        }
        // A negative duration gets a note and no duration, and so no volume further down.
        if (seconds && *seconds < 0)
            AddNote(run.note, "Sample End Time is before Sample Start Time");
        else
            run.durationSeconds = seconds;
    }

    // Sampling Mode is compared ignoring ASCII case; a Diffusive run ends here without a note and
    // any other non-pumped mode with one, neither with a volume.
    const bool pumped = SameIgnoringAsciiCase(run.samplingMode, kCsvPumped);
    if (!pumped) {
        if (!SameIgnoringAsciiCase(run.samplingMode, kCsvDiffusive))
            AddNote(run.note, "no volume: Sampling Mode \"" + run.samplingMode +
                                  "\" is neither Pumped nor Diffusive");
        return;
    }
    // A pumped sample's volume: the mean flow (ml/min) over the run, in litres.
    bool flows = true;
    auto flow = [&](const char* what, const std::string& value) {
        const std::optional<double> rate = FlowRate(value);
        // A text FlowRate refuses, or a rate of zero or below, is no flow; both flows are checked,
        // so each problem gets its own note.
        if (!rate || *rate <= 0) {
            AddNote(run.note, value.empty() ? "no volume: no " + std::string(what)
                                            : "no volume: " + std::string(what) + " \"" + value +
                                                  "\" is not a flow rate");
            flows = false;
        }
        return rate.value_or(0);
    };
    const double startFlow = flow("Start Flow Rate", run.startFlow);
    const double endFlow = flow("End Flow Rate", run.endFlow);
    // The volume needs both flows and a duration: 200 and 300 ml/min over 1800 s give 250 × 30 /
    // 1000 = 7.5 litres.
    if (flows && run.durationSeconds)
        run.volumeLitres = (startFlow + endFlow) / 2 * (*run.durationSeconds / 60.0) / 1000;
}

} // namespace

SampleRun ReadSampleRun(const LogFileInfo& file, const LogRow& row, LogTimeReader& reader,
                        const LocalZone& zone) {
    // A new run filled from one row; ScanSampleRuns refills reused runs instead.
    SampleRun run;
    FillSampleRun(run, file, row, reader, zone);
    return run;
}

std::vector<std::string> RunTexts(const SampleRun& r) {
    // One text per table column, at the index that CompareRuns takes from a RunColumn's value: the
    // duration in minutes with up to 2 decimals (5430 s gives "90.5"), the volume in litres with
    // up to 3.
    return {r.logged,
            r.tagId,
            r.letter,
            r.number,
            r.sampleRef,
            r.pumpRef,
            r.samplingMode,
            r.startTime,
            r.endTime,
            r.startFlow,
            r.endFlow,
            r.durationSeconds ? Decimals(*r.durationSeconds / 60.0, 2) : std::string(),
            r.volumeLitres ? Decimals(*r.volumeLitres, 3) : std::string(),
            r.note};
}

int CompareRuns(const SampleRun& a, const SampleRun& b, RunColumn column) {
    switch (column) {
    case RunColumn::Logged:
        // An unread Time sorts by the file's day instead, so every run has a place in the Logged
        // order.
        return CompareOptional(std::optional(a.loggedTime.value_or(a.day)),
                               std::optional(b.loggedTime.value_or(b.day)));
    case RunColumn::TubeNumber:
        // Tube numbers compare as whole numbers, "9" before "10", and one that is not a whole
        // number sorts before any that is; equal numbers, or two that are not numbers, fall
        // through to their texts.
        if (const int c =
                CompareOptional(detail::WholeNumber(a.number), detail::WholeNumber(b.number)))
            return c;
        break;
    case RunColumn::StartTime:
        return CompareOptional(a.start, b.start);
    case RunColumn::EndTime:
        return CompareOptional(a.end, b.end);
    case RunColumn::StartFlow:
        return CompareOptional(FlowRate(a.startFlow), FlowRate(b.startFlow));
    case RunColumn::EndFlow:
        return CompareOptional(FlowRate(a.endFlow), FlowRate(b.endFlow));
    case RunColumn::Duration:
        return CompareOptional(a.durationSeconds, b.durationSeconds);
    case RunColumn::Volume:
        return CompareOptional(a.volumeLitres, b.volumeLitres);
    default:
        break;
    }
    // Every other column, and the tube numbers that tie, compare the cell texts character by
    // character, reduced to -1, 0 or 1.
    const auto i = static_cast<std::size_t>(column);
    const int c = RunTexts(a)[i].compare(RunTexts(b)[i]);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool RunFilter::MatchesDay(const CivilDateTime& day) const {
    // Only the dates count, never a time of day; either bound may be absent.
    return (!from || from->Date() <= day.Date()) && (!to || day.Date() <= to->Date());
}

bool RunFilter::Matches(const LogRow& row) const {
    // Only Sample End rows make runs.
    if (Trimmed(row[CsvOperation]) != kCsvSampleEnd)
        return false;
    if (tube && !tube->Matches(row))
        return false;
    const std::string_view ref = Trimmed(sampleRef);
    // An empty sample reference in the filter lets every row through.
    if (ref.empty())
        return true;
    const std::string_view logged = Trimmed(row[CsvSampleRef]);
    // With a code page the references match case-folded by it, else only ASCII letters match in
    // either case.
    return codePage ? codePage->CaseFolded(logged) == codePage->CaseFolded(ref)
                    : SameIgnoringAsciiCase(logged, ref);
}

RunsScanResult ScanSampleRuns(const RecordScanOptions& options, const RunFilter& filter,
                              const RunsScanCallbacks& callbacks, const std::atomic<bool>* cancel) {
    // Scans the folder store that the options give.
    return ScanSampleRuns(FolderStoreOf(options), options, filter, callbacks, cancel);
}

RunsScanResult ScanSampleRuns(const RecordStore& store, const RecordScanOptions& options,
                              const RunFilter& filter, const RunsScanCallbacks& callbacks,
                              const std::atomic<bool>* cancel) {
    RunsScanResult result;
    LogTimeReader reader(options.formats);
    // With no zone in the options an empty LocalZone is passed, and FillSampleRun keeps the civil
    // differences.
    const LocalZone zone = options.zone ? ZoneRememberingDays(options.zone) : LocalZone();
    // The day's runs are its first `used`; the runs a reader leaves in it,
    // and those of a longer day before (`spare`), are refilled.
    std::vector<SampleRun> day, spare;
    std::size_t used = 0;
    // The filter's days bound the request.
    RecordRequest request{filter.from, filter.to, {}, {}};
    request.keep = [&filter](const LogRecord& record) { return filter.Matches(record.Row()); };
    // Only the end rows are kept: a row without the operation's name in it
    // need not be split to be left out.
    request.mustHold = kCsvSampleEnd;
    RecordSink scan;
    scan.record = [&](const LogRecord& record) {
        // The day's vector grows only when all its slots are in use, taking a spare run from an
        // earlier day when one is left.
        if (used == day.size()) {
            day.emplace_back();
            if (!spare.empty()) {
                day.back() = std::move(spare.back());
                spare.pop_back();
            }
        }
        SampleRun& run = day[used++];
        FillSampleRun(run, record.File(), record.Row(), reader, zone);
        ++result.summary.runs;
        // A run is counted once for each summary figure it meets, counted from the run just
        // filled.
        result.summary.withVolume += run.volumeLitres.has_value();
        result.summary.withoutTagId += run.tagId.empty();
        result.summary.timeNotes += run.timeNote;
    };
    scan.dayEnd = [&](std::string_view) {
        // Runs beyond `used` move to spare, so the callback sees only this day's runs; `used` is
        // reset for the next day.
        for (; day.size() > used; day.pop_back())
            spare.push_back(std::move(day.back()));
        // A day with no run is not passed on.
        if (callbacks.runs && used > 0)
            callbacks.runs(day);
        used = 0;
    };
    scan.progress = callbacks.progress;
    result.scan = store.Records(request, scan, cancel);
    return result;
}

std::string RunsSummaryText(const RunsSummary& s, const LogScanCounts& counts) {
    using detail::Counted;
    // Three runs, two with a volume and one without a TAG ID give "3 sampling runs, 2 with a
    // volume; 1 run had no TAG ID", followed by the scan's counts.
    std::string text = Counted(s.runs, "sampling run", "sampling runs") + ", " +
                       std::to_string(s.withVolume) + " with a volume";
    if (s.withoutTagId > 0)
        text += "; " + Counted(s.withoutTagId, "run", "runs") + " had no TAG ID";
    if (s.timeNotes > 0)
        text += "; " + Counted(s.timeNotes, "run has", "runs have") +
                " a time that is unreadable or ambiguous";
    return text + detail::ScanCountsText(counts);
}

} // namespace qx
