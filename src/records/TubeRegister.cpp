#include "quendrix/records/TubeRegister.h"

#include "LogText.h"
#include "RecordNotes.h"
#include "quendrix/base/Text.h"

#include <algorithm>
#include <limits>

namespace qx {

using detail::AddNote;
using detail::Trimmed;

// What the register keeps of one tube: its first and its last row, and its
// samples. The last row is kept as its bytes and read only for the entry.
// Its TAG ID is the register's index's key of its number.
struct TubeRegister::Tube {
    LogRowCopy last;
    CivilDateTime firstDay, lastDay;
    std::string firstTime; // the Time column of its first row
    int samples = 0;
    std::string lastSampleRef;
    // Its last "Write Sample Start" row (started), and whether that sample
    // is still open.
    bool started = false;
    bool open = false;
    bool changed = false; // rows were added since its entry was last made
    // Whether its entry, when last made, had a time it could not read.
    mutable bool timeNote = false;
    std::string openRef;
    std::string openStart;   // the Sample Start Time of that row
    std::string openRowTime; // that row's Time column
    CivilDateTime openDay;
    std::string openLetter, openNumber; // the tube that row names
    // What became of its last samples, for the Note: set by a start, added
    // to until the next one.
    std::string sampleNote;
    // Its first row's time and its open sample's start as the entries show
    // them, each read once: they do not change while the tube logs other
    // rows, and entries are made several times while a scan runs.
    struct TimeShown {
        std::string shown;
        std::optional<CivilDateTime> time;
        std::string problem; // for the Note, when it could not be read
        bool read = false;
    };
    mutable std::optional<TimeShown> firstSeen, openSince;
};

TubeRegister::TubeRegister(const RegionalFormats& formats, const CivilDateTime& now)
    : reader_(formats), now_(now) {}

TubeRegister::~TubeRegister() = default;

namespace {

// Whether a row shows no sample on the tag: no reference, no pump, no flow,
// and a start time other than the open sample's (a sample may be diffusive,
// unnamed and pump-less, but then its start time is still on the tag).
bool ShowsNoSample(const LogRow& row, std::string_view openStart) {
    const auto noFlow = [](std::string_view flow) {
        flow = Trimmed(flow);
        return flow.empty() || flow.find_first_not_of("0.,") == std::string_view::npos;
    };
    return Trimmed(row[CsvSampleRef]).empty() && Trimmed(row[CsvPumpRef]).empty() &&
           noFlow(row[CsvStartFlowRate]) && noFlow(row[CsvEndFlowRate]) &&
           Trimmed(row[CsvSampleStartTime]) != openStart;
}

// Whether two rows read their texts alike.
bool SameWay(const RowTimes& a, const RowTimes& b) {
    return a.way == b.way && a.order == b.order && a.orders == b.orders;
}

// Whether two tube numbers differ: by value where both are digits.
bool OtherNumber(std::string_view a, std::string_view b) {
    if (a == b)
        return false; // as most rows of a tube: no number need be read
    const auto x = detail::WholeNumber(a), y = detail::WholeNumber(b);
    return x && y ? *x != *y : Trimmed(a) != Trimmed(b);
}

} // namespace

// Adds "sample "S-1" started 09/03/2026 09:00:00" (as the start logged it)
// and then `what` to the tube's note, in place: a busy log leaves many
// samples so.
void TubeRegister::NoteOpenSample(Tube& tube, std::initializer_list<std::string_view> what) {
    std::string& note = tube.sampleNote;
    if (!note.empty())
        note += "; ";
    note += "sample \"";
    note += tube.openRef;
    note += "\" started ";
    note += tube.openStart;
    for (const std::string_view part : what)
        note += part;
}

void TubeRegister::CloseLeftSample(Tube& tube, const LogRow& row) {
    const std::string_view letter = Trimmed(row[CsvTubeLetter]);
    const std::string_view number = Trimmed(row[CsvTubeNumber]);
    if (letter != tube.openLetter || OtherNumber(number, tube.openNumber)) {
        NoteOpenSample(tube, {" was closed: the tag was rewritten as tube ", letter, " ", number});
        tube.open = false;
    } else if (ShowsNoSample(row, tube.openStart)) {
        NoteOpenSample(tube, {" was cleared: a later row shows no sample on the tag"});
        tube.open = false;
    }
}

void TubeRegister::NoteEndAgainstStart(Tube& tube, const LogRow& row) const {
    const std::string_view ref = Trimmed(row[CsvSampleRef]);
    if (ref != tube.openRef)
        AddNote(tube.sampleNote, "the end's Sample Ref \"" + std::string(ref) +
                                     "\" differs from its start's \"" + tube.openRef + "\"");
    // The two rows may be of PCs of different formats: the times are
    // compared where both can be read, else as texts.
    const std::string_view start = Trimmed(row[CsvSampleStartTime]);
    const RowTimes endRow = reader_.Row(Trimmed(row[CsvTime]), day_);
    const RowTimes startRow = reader_.Row(tube.openRowTime, tube.openDay);
    // One text read one way is one time, whatever it reads as: an end that
    // the PC of its start logged needs no reading.
    if (start == tube.openStart && SameWay(endRow, startRow))
        return;
    const TimeReading ended = reader_.Read(start, endRow);
    const TimeReading began = reader_.Read(tube.openStart, startRow);
    const bool differs =
        ended.outcome == TimeReading::Outcome::Read && began.outcome == TimeReading::Outcome::Read
            ? ended.value != began.value
            : start != tube.openStart;
    if (differs)
        AddNote(tube.sampleNote, "the end's Sample Start Time \"" + std::string(start) +
                                     "\" differs from its start's \"" + tube.openStart + "\"");
}

void TubeRegister::Add(const LogFileInfo& file, const LogRow& row) {
    const std::string_view tagId = Trimmed(row[CsvTagNumber]);
    if (tagId.empty()) {
        ++rowsWithoutTagId_;
        return;
    }
    if (file.date != dayText_) {
        dayText_ = file.date;
        day_ = CivilDateTime::FromFileDate(file.date).value_or(CivilDateTime{});
    }
    const auto [number, added] = index_.Add(tagId);
    if (added) {
        if (number % kTubesPerBlock == 0)
            tubes_.push_back(std::make_unique<Tube[]>(kTubesPerBlock));
        Tube& tube = TubeOf(number);
        tube.firstTime.assign(Trimmed(row[CsvTime]));
        tube.firstDay = day_;
    }
    Tube& tube = TubeOf(number);
    tube.last.Assign(row);
    tube.lastDay = day_;
    const std::string_view operation = Trimmed(row[CsvOperation]);
    if (operation == kCsvSampleStart) {
        tube.sampleNote.clear();
        if (tube.open)
            NoteOpenSample(tube, {" was abandoned: started again before an end"});
        ++tube.samples;
        tube.lastSampleRef.assign(Trimmed(row[CsvSampleRef]));
        tube.started = true;
        tube.open = true;
        tube.openRef = tube.lastSampleRef;
        tube.openStart.assign(Trimmed(row[CsvSampleStartTime]));
        tube.openRowTime.assign(Trimmed(row[CsvTime]));
        tube.openDay = day_;
        tube.openSince.reset();
        tube.openLetter.assign(Trimmed(row[CsvTubeLetter]));
        tube.openNumber.assign(Trimmed(row[CsvTubeNumber]));
    } else if (operation == kCsvSampleEnd) {
        tube.lastSampleRef.assign(Trimmed(row[CsvSampleRef]));
        if (tube.started)
            NoteEndAgainstStart(tube, row);
        tube.open = false;
    } else if (tube.open) {
        CloseLeftSample(tube, row);
    }
    if (!tube.changed) {
        tube.changed = true;
        changed_.push_back(number);
    }
}

void TubeRegister::Fill(std::uint32_t number, TubeEntry& entry) const {
    const Tube& tube = TubeOf(number);
    entry.tagId.assign(index_.Key(number));
    const LogRow last = tube.last.View();
    auto text = [&](CsvColumn column) { return Trimmed(last[column]); };
    entry.letter.assign(text(CsvTubeLetter));
    entry.number.assign(text(CsvTubeNumber));
    entry.tubeType.assign(text(CsvTubeType));
    entry.adsorbent.assign(text(CsvAdsorbentPacking));
    entry.thermalCycles.assign(text(CsvThermalCycles));
    entry.tdMethod.assign(text(CsvTdMethod));
    entry.status.assign(text(CsvTubeStatus));
    entry.lastOperation.assign(text(CsvOperation));
    entry.samples = tube.samples;
    entry.lastSampleRef = tube.lastSampleRef;
    entry.note = tube.sampleNote;

    entry.firstDay = tube.firstDay;
    entry.lastDay = tube.lastDay;
    // A time is read the way its row's Time column shows.
    const std::string_view lastTime = text(CsvTime);
    const RowTimes lastRow = reader_.Row(lastTime, tube.lastDay);
    // How the row of `timeText` on `day` reads its texts: the last row's way
    // where it is that row (a tube seen once, an open sample's start as the
    // last row).
    auto rowOf = [&](std::string_view timeText, const CivilDateTime& day) {
        return timeText == lastTime && day == tube.lastDay ? lastRow : reader_.Row(timeText, day);
    };
    // A time that stays as it was read the first time.
    auto readOnce = [&](std::optional<Tube::TimeShown>& once, std::string_view what,
                        std::string_view timeText, const CivilDateTime& day, std::string_view value,
                        std::string& shown, std::optional<CivilDateTime>& time) {
        if (!once) {
            once.emplace();
            once->read = detail::ReadTableTime(reader_, rowOf(timeText, day), what, value,
                                               once->shown, once->time, once->problem);
        }
        shown = once->shown;
        time = once->time;
        if (!once->read) {
            AddNote(entry.note, once->problem);
            entry.timeNote = true;
        }
        return once->read;
    };
    readOnce(tube.firstSeen, "first seen Time", tube.firstTime, tube.firstDay, tube.firstTime,
             entry.firstSeen, entry.firstSeenTime);
    if (!detail::ReadTableTime(reader_, lastRow, "last seen Time", lastTime, entry.lastSeen,
                               entry.lastSeenTime, entry.note))
        entry.timeNote = true;
    // The Packing Date in the form of the times beside it, read the way its
    // row's Time column shows.
    const std::string_view packing = text(CsvPackingDate);
    entry.packingDate = PackingDateText(packing, lastRow);
    if (tube.open) {
        entry.open = true;
        entry.openSampleRef = tube.openRef;
        entry.openLoggedDay = tube.openDay;
        const bool read = readOnce(tube.openSince, "Sample Start Time", tube.openRowTime,
                                   tube.openDay, tube.openStart, entry.openSince, entry.openStart);
        const CivilDateTime from = read ? *entry.openStart : tube.openDay;
        const std::int64_t seconds = now_.Seconds() - from.Seconds();
        entry.openDays = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
        if (!read)
            AddNote(entry.note, "Open Days counted from the day the start was logged, " +
                                    tube.openDay.IsoDate());
    }
    tube.timeNote = entry.timeNote;
}

const std::string& TubeRegister::PackingDateText(std::string_view packing,
                                                 const RowTimes& row) const {
    // The key: the text and how the row reads it, which is all the reading
    // depends on.
    packingKey_.assign(packing);
    packingKey_ += '\0';
    packingKey_ += static_cast<char>(row.way);
    packingKey_ += static_cast<char>(row.order);
    packingKey_ += static_cast<char>(row.orders);
    if (const auto known = packingDates_.Find(packingKey_))
        return packingShown_[*known];
    // Bounded, should every row bring a packing date of its own.
    if (packingShown_.size() == kPackingDatesKept) {
        packingDates_ = {};
        packingShown_.clear();
    }
    packingDates_.Add(packingKey_);
    return packingShown_.emplace_back(RecordDateText(reader_.Read(packing, row), packing));
}

TubeRegister::Tube& TubeRegister::TubeOf(std::uint32_t number) {
    return tubes_[number / kTubesPerBlock][number % kTubesPerBlock];
}

const TubeRegister::Tube& TubeRegister::TubeOf(std::uint32_t number) const {
    return tubes_[number / kTubesPerBlock][number % kTubesPerBlock];
}

std::vector<TubeEntry> TubeRegister::EntriesOf(const std::vector<std::uint32_t>& numbers) const {
    std::vector<std::pair<std::string_view, std::uint32_t>> byTag(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        byTag[i] = {index_.Key(numbers[i]), numbers[i]};
    std::sort(byTag.begin(), byTag.end());
    // Made in place: an entry is a score of texts, and moving it costs as
    // much as a good part of making it.
    std::vector<TubeEntry> entries(byTag.size());
    for (std::size_t i = 0; i < byTag.size(); ++i)
        Fill(byTag[i].second, entries[i]);
    return entries;
}

std::vector<TubeEntry> TubeRegister::TakeChanged() {
    for (const std::uint32_t number : changed_)
        TubeOf(number).changed = false;
    std::vector<TubeEntry> entries = EntriesOf(changed_);
    changed_.clear();
    return entries;
}

std::vector<TubeEntry> TubeRegister::Entries() const {
    std::vector<std::uint32_t> numbers(index_.Size());
    for (std::uint32_t number = 0; number < numbers.size(); ++number)
        numbers[number] = number;
    return EntriesOf(numbers);
}

RegisterSummary TubeRegister::Summary() const {
    RegisterSummary summary;
    summary.tubes = static_cast<int>(index_.Size());
    summary.rowsWithoutTagId = rowsWithoutTagId_;
    // The entries made last stand as they were handed on; only the tubes
    // changed since are made again.
    for (std::uint32_t number = 0; number < index_.Size(); ++number) {
        const Tube& tube = TubeOf(number);
        if (tube.changed) {
            TubeEntry entry;
            Fill(number, entry);
        }
        summary.openSamples += tube.open;
        summary.timeNotes += tube.timeNote;
    }
    return summary;
}

// --- the table --------------------------------------------------------------

std::vector<std::string> RegisterTexts(const TubeEntry& e) {
    return {e.tagId,
            e.letter,
            e.number,
            e.tubeType,
            e.adsorbent,
            e.packingDate,
            e.thermalCycles,
            e.tdMethod,
            e.status,
            e.firstSeen,
            e.lastSeen,
            e.lastOperation,
            std::to_string(e.samples),
            e.lastSampleRef,
            e.open ? e.openSampleRef : std::string(),
            e.open ? e.openSince : std::string(),
            e.openDays ? std::to_string(*e.openDays) : std::string(),
            e.note};
}

namespace {

using detail::CompareOptional;

int Compare(const std::string& a, const std::string& b) {
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

} // namespace

int CompareEntries(const TubeEntry& a, const TubeEntry& b, RegisterColumn column) {
    using detail::WholeNumber;
    switch (column) {
    case RegisterColumn::TubeNumber:
        if (const int c = CompareOptional(WholeNumber(a.number), WholeNumber(b.number)))
            return c;
        return Compare(a.number, b.number);
    case RegisterColumn::ThermalCycles:
        return CompareOptional(WholeNumber(a.thermalCycles), WholeNumber(b.thermalCycles));
    case RegisterColumn::Samples:
        return CompareOptional(std::optional(a.samples), std::optional(b.samples));
    case RegisterColumn::OpenDays:
        return CompareOptional(a.openDays, b.openDays);
    case RegisterColumn::FirstSeen:
        return CompareOptional(std::optional(a.firstSeenTime.value_or(a.firstDay)),
                               std::optional(b.firstSeenTime.value_or(b.firstDay)));
    case RegisterColumn::LastSeen:
        return CompareOptional(std::optional(a.lastSeenTime.value_or(a.lastDay)),
                               std::optional(b.lastSeenTime.value_or(b.lastDay)));
    case RegisterColumn::OpenSince:
        return CompareOptional(
            a.open ? std::optional(a.openStart.value_or(a.openLoggedDay)) : std::nullopt,
            b.open ? std::optional(b.openStart.value_or(b.openLoggedDay)) : std::nullopt);
    default:
        break;
    }
    const auto texts = [&](const TubeEntry& e) {
        return RegisterTexts(e)[static_cast<std::size_t>(column)];
    };
    return Compare(texts(a), texts(b));
}

bool RegisterFilter::Matches(const TubeEntry& e, const CivilDateTime& now) const {
    if (openOlderThanDays) {
        if (!e.open)
            return false;
        const CivilDateTime from = e.openStart.value_or(e.openLoggedDay);
        if (now.Seconds() - from.Seconds() <= std::int64_t{*openOlderThanDays} * 86400)
            return false;
    }
    if (thermalCyclesAtLeast) {
        const auto cycles = detail::WholeNumber(e.thermalCycles);
        if (!cycles || *cycles < *thermalCyclesAtLeast)
            return false;
    }
    const auto folded = [this](std::string_view text) {
        return codePage ? codePage->CaseFolded(text) : LowerAscii(text);
    };
    if (!Trimmed(status).empty() && folded(Trimmed(status)) != folded(e.status))
        return false;
    if (notSeenForDays && now.Days() - e.lastDay.Days() < *notSeenForDays)
        return false;
    const std::string word = folded(Trimmed(search));
    if (!word.empty()) {
        const std::string places[] = {e.tagId, e.letter + e.number, e.letter + " " + e.number,
                                      e.lastSampleRef, e.openSampleRef};
        if (std::none_of(std::begin(places), std::end(places), [&](const std::string& place) {
                return folded(place).find(word) != std::string::npos;
            }))
            return false;
    }
    return true;
}

// --- the scan ---------------------------------------------------------------

RegisterScanResult ScanTubeRegister(const RecordScanOptions& options,
                                    const RegisterScanCallbacks& callbacks,
                                    const std::atomic<bool>* cancel) {
    return ScanTubeRegister(FolderStoreOf(options), options, callbacks, cancel);
}

RegisterScanResult ScanTubeRegister(const RecordStore& store, const RecordScanOptions& options,
                                    const RegisterScanCallbacks& callbacks,
                                    const std::atomic<bool>* cancel) {
    TubeRegister reg(options.formats, options.now);
    // Entries are handed on after the day in which a thirty-second of the
    // files has been read, and then each time the files read have doubled:
    // first results early, and few hand-ons of entries that change again.
    // One that would come with less than a quarter of the files left is
    // left to the end's, which follows soon and would make most of its
    // entries again.
    int done = 0, total = 0, handOnAt = 1;
    auto handOn = [&] {
        std::vector<TubeEntry> changed = reg.TakeChanged();
        if (!changed.empty())
            callbacks.tubes(changed);
        const int next = std::max(2 * done, total / 32);
        handOnAt = 4 * std::int64_t{next} > 3 * std::int64_t{total}
                       ? std::numeric_limits<int>::max()
                       : next;
    };
    RecordSink scan;
    scan.record = [&reg](const LogRecord& record) { reg.Add(record); };
    scan.progress = [&](int filesDone, int filesTotal) {
        done = filesDone;
        total = filesTotal;
        if (callbacks.progress)
            callbacks.progress(filesDone, filesTotal);
    };
    scan.dayEnd = [&](std::string_view) {
        if (callbacks.tubes && !callbacks.atEndOnly && done + 1 >= std::max(handOnAt, total / 32))
            handOn();
    };
    RegisterScanResult result;
    result.scan = store.Records({}, scan, cancel);
    if (result.scan.status != LogScanResult::Status::Done)
        return result;
    if (callbacks.tubes)
        handOn();
    result.summary = reg.Summary();
    return result;
}

std::string RegisterSummaryText(const RegisterSummary& s, const LogScanCounts& counts) {
    using detail::Counted;
    std::string text = Counted(s.tubes, "tube", "tubes") + ", " + std::to_string(s.openSamples) +
                       " with an open sample";
    if (s.rowsWithoutTagId > 0)
        text += "; " + Counted(s.rowsWithoutTagId, "row", "rows") + " had no TAG ID";
    if (s.timeNotes > 0)
        text += "; " + Counted(s.timeNotes, "tube has", "tubes have") +
                " a time that is unreadable or ambiguous";
    return text + detail::ScanCountsText(counts);
}

} // namespace qx
