#include "quendrix/records/RegisterTubeLookup.h"

#include "quendrix/base/Text.h"
#include "quendrix/base/Utf8Path.h"
#include "quendrix/records/CsvHistory.h"
#include "quendrix/records/TubeRegister.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace qx {

namespace {

// The day a tag was last seen: the date of its last row's Time where it was
// read, else the day of the file it was logged in.
std::string LastSeenDay(const TubeEntry& entry) {
    return entry.lastSeenTime ? entry.lastSeenTime->IsoDate() : entry.lastDay.IsoDate();
}

// A tube number's digits without leading zeros: numbers that are the same
// tube fall together (TubeKey decides in the end).
std::string NumberGroup(const std::string& number) {
    const std::size_t first = number.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : number.substr(first);
}

} // namespace

RegisterTubeLookup::RegisterTubeLookup(std::function<RecordScanOptions()> options,
                                       CodePage codePage, int waitMs)
    : options_(std::move(options)), codePage_(std::move(codePage)), waitMs_(waitMs) {}

bool RegisterTubeLookup::Read() {
    tags_.clear();
    failure_.clear();
    const RecordScanOptions options = options_();
    // The scan runs on a thread of its own, which owns all it uses: a log
    // folder on a share that stalls must not hold the write that asked, so
    // after `waitMs_` the answer is that the logs could not be read, and the
    // scan is let go (it stops at its next file or block).
    struct Shared {
        std::mutex m;
        std::condition_variable done;
        bool finished = false;
        std::atomic<bool> cancel{false};
        RegisterScanResult result;
        // Every tube's entry as it stands at the end.
        std::vector<TubeEntry> latest;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, options] {
        RegisterScanCallbacks callbacks;
        callbacks.atEndOnly = true;
        callbacks.tubes = [&shared](std::vector<TubeEntry>& all) {
            shared->latest = std::move(all);
        };
        RegisterScanResult result = ScanTubeRegister(options, callbacks, &shared->cancel);
        const std::lock_guard lock(shared->m);
        shared->result = std::move(result);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->m);
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(waitMs_),
                               [&shared] { return shared->finished; })) {
        shared->cancel = true;
        scan_ = {};
        scan_.status = LogScanResult::Status::Cancelled;
        failure_ = "the logs took too long to read";
        return false;
    }
    scan_ = shared->result.scan;
    if (scan_.status != LogScanResult::Status::Done) {
        // A log folder that is not there yet holds no tube: nothing to check
        // against, and nothing failed.
        std::error_code ec;
        if (!options.folder.empty() && !std::filesystem::exists(Utf8Path(options.folder), ec) &&
            !ec)
            return true;
        failure_ = scan_.reason.empty() ? "the log folder could not be read" : scan_.reason;
        return false;
    }
    tags_.reserve(shared->latest.size());
    for (const TubeEntry& entry : shared->latest)
        if (!TrimText(entry.number).empty())
            tags_.push_back({entry.letter, entry.number, {entry.tagId, LastSeenDay(entry)}});
    // Seen last first; by TAG ID among those of one day.
    std::sort(tags_.begin(), tags_.end(), [](const TubeNumberHolder& a, const TubeNumberHolder& b) {
        return a.holder.lastSeen != b.holder.lastSeen ? a.holder.lastSeen > b.holder.lastSeen
                                                      : a.holder.tagId < b.holder.tagId;
    });
    return true;
}

bool RegisterTubeLookup::SameTube(const TubeNumberHolder& a, const std::string& letter,
                                  const std::string& number) const {
    CsvFields row;
    row[CsvTubeLetter] = a.letter;
    row[CsvTubeNumber] = a.number;
    return TubeKey::ForTube(letter, number, codePage_).Matches(row);
}

std::vector<TubeHolder> RegisterTubeLookup::Holders(const std::string& letter,
                                                    const std::string& number) const {
    std::vector<TubeHolder> out;
    for (const TubeNumberHolder& tag : tags_)
        if (SameTube(tag, letter, number))
            out.push_back(tag.holder);
    return out;
}

std::vector<std::vector<TubeNumberHolder>> RegisterTubeLookup::Duplicates() const {
    // By number first, so that only tags of one number are compared.
    std::map<std::string, std::vector<const TubeNumberHolder*>> byNumber;
    for (const TubeNumberHolder& tag : tags_)
        byNumber[NumberGroup(TrimText(tag.number))].push_back(&tag);
    std::vector<std::vector<TubeNumberHolder>> groups;
    for (auto& [number, tags] : byNumber) {
        std::vector<bool> taken(tags.size(), false);
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (taken[i])
                continue;
            std::vector<TubeNumberHolder> group{*tags[i]};
            for (std::size_t j = i + 1; j < tags.size(); ++j)
                if (!taken[j] && SameTube(*tags[j], tags[i]->letter, tags[i]->number)) {
                    taken[j] = true;
                    group.push_back(*tags[j]);
                }
            if (group.size() > 1)
                groups.push_back(std::move(group));
        }
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        const std::string na = NumberGroup(TrimText(a[0].number));
        const std::string nb = NumberGroup(TrimText(b[0].number));
        if (a[0].letter != b[0].letter)
            return a[0].letter < b[0].letter;
        return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
    });
    return groups;
}

} // namespace qx
