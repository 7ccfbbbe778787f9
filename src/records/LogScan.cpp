#include "quendrix/records/LogScan.h"

#include "LogFileReader.h"
#include "LogFileRows.h"
#include "LogNameCase.h"
#include "LogText.h"
#include "quendrix/base/Utf8Path.h"
#include "quendrix/log/LogFiles.h"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace qx {

using detail::AllDigits;
using detail::LogFileReader;
using detail::LogFileRows;

namespace {

// "<base>_Read_YYYYMMDD.csv" or "<base>_Write_YYYYMMDD.csv", compared as the
// file system compares names (LogNameKey).
class LogFileNames {
public:
    explicit LogFileNames(std::string_view baseName)
        : base_(detail::LogNameKey(baseName)), read_(detail::LogNameKey("_Read_")),
          write_(detail::LogNameKey("_Write_")), extension_(detail::LogNameKey(".csv")) {}

    enum class Match { Ours, OtherBase, None };
    // The kind and the date of one of the base name's logs; OtherBase for a
    // log of another base name (which may itself hold "_Read_").
    Match Parse(std::string_view fileName, LogFileInfo& out) const {
        const std::string key = detail::LogNameKey(fileName);
        const std::string_view name = key;
        if (name.size() < 8 + extension_.size() || !name.ends_with(extension_))
            return Match::None;
        const std::string_view stem = name.substr(0, name.size() - extension_.size());
        const std::string_view date = stem.substr(stem.size() - 8);
        if (!AllDigits(date))
            return Match::None;
        const std::string_view front = stem.substr(0, stem.size() - 8);
        for (const auto& [marker, kind] :
             {std::pair{std::string_view(read_), CsvLogKind::Read},
              std::pair{std::string_view(write_), CsvLogKind::Write}}) {
            if (!front.ends_with(marker))
                continue;
            if (front.substr(0, front.size() - marker.size()) != base_)
                return Match::OtherBase;
            out = {std::string(fileName), std::string(date), kind};
            return Match::Ours;
        }
        return Match::None;
    }

private:
    std::string base_, read_, write_, extension_;
};

// The kept rows of one file of a day, until the day's files are merged. The
// copies are kept from day to day, so that their memory is reused.
class KeptRows {
public:
    void Keep(const LogRow& row) {
        if (count_ == rows_.size())
            rows_.emplace_back();
        rows_[count_].Assign(row);
        if (const auto time = TimeOfDaySeconds(row[CsvTime]))
            lastTime_ = *time;
        times_.resize(count_ + 1);
        times_[count_++] = lastTime_;
    }

    void Clear() {
        count_ = 0;
        times_.clear();
        lastTime_ = 0;
    }

    bool Empty() const { return count_ == 0; }
    std::size_t Size() const { return count_; }
    // Seconds into the day, carried forward from the row before when unknown.
    int Time(std::size_t i) const { return times_[i]; }
    const LogRowCopy& Row(std::size_t i) const { return rows_[i]; }

private:
    std::vector<LogRowCopy> rows_;
    std::vector<int> times_;
    std::size_t count_ = 0;
    int lastTime_ = 0;
};

enum class FileOutcome { Read, Unreadable, Cancelled };

// Streams one file into `kept`.
FileOutcome ReadLogFile(const std::string& name, const std::string& path,
                        const KnownListNames& lists, const LogFileRows::Keep& keep, KeptRows& kept,
                        std::vector<char>& buffer, LogScanCounts& counts,
                        const FileStreamer& readFile,
                        const std::optional<detail::FolderFiles>& folderFiles,
                        const std::atomic<bool>* cancel) {
    LogFileRows rows(lists, keep, [&kept](const LogRow& row) { kept.Keep(row); });
    LogFileReader reader(rows, true);

    if (cancel && cancel->load(std::memory_order_relaxed))
        return FileOutcome::Cancelled;
    const BlockSink sink = [&](std::string_view bytes) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return false;
        reader.Feed(bytes);
        return true;
    };
    const StreamOutcome outcome =
        readFile ? readFile(path, sink) : folderFiles->Stream(name, path, buffer, sink);
    switch (outcome) {
    case StreamOutcome::NotOpened:
        return FileOutcome::Unreadable;
    case StreamOutcome::Stopped:
        return FileOutcome::Cancelled;
    case StreamOutcome::Done:
        reader.Finish();
        break;
    case StreamOutcome::Failed:
        break;
    }
    const bool failed = outcome == StreamOutcome::Failed;
    counts.rows += rows.Rows();
    counts.badRows += rows.Bad();
    // A file with nothing that reads as a row (binary junk, one endless line)
    // counts as unreadable, not as an empty log.
    if (failed || (rows.Good() == 0 && rows.Bad() > 0))
        return FileOutcome::Unreadable;
    return FileOutcome::Read;
}

// Hands on the day's rows of both files, each file's order kept, merged on time.
void MergeDay(const KeptRows& reads, const LogFileInfo& readFile, const KeptRows& writes,
              const LogFileInfo& writeFile, const LogScanCallbacks& callbacks) {
    std::size_t r = 0, w = 0;
    while (r < reads.Size() || w < writes.Size()) {
        const bool takeRead =
            w == writes.Size() || (r < reads.Size() && reads.Time(r) <= writes.Time(w));
        if (callbacks.row)
            callbacks.row(takeRead ? readFile : writeFile,
                          (takeRead ? reads.Row(r) : writes.Row(w)).View());
        ++(takeRead ? r : w);
    }
}

} // namespace

// --- the scan ---------------------------------------------------------------

LogScanResult ScanLogFolder(const std::string& folder, const std::string& baseName,
                            const KnownListNames& lists, const LogScanCallbacks& callbacks,
                            const std::atomic<bool>* cancel) {
    namespace fs = std::filesystem;
    LogScanResult result;
    std::vector<LogFileInfo> files;
    // An empty folder text names no folder (not the current one).
    std::error_code ec = std::make_error_code(std::errc::no_such_file_or_directory);
    fs::directory_iterator it;
    if (!folder.empty())
        it = fs::directory_iterator(Utf8Path(folder), ec);
    const LogFileNames names(baseName);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // A folder of many thousand names on a slow share takes long to list.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.status = LogScanResult::Status::Cancelled;
            return result;
        }
        LogFileInfo file;
        switch (names.Parse(PathUtf8(it->path().filename()), file)) {
        case LogFileNames::Match::Ours:
            if (!callbacks.readDay || callbacks.readDay(file.date))
                files.push_back(std::move(file));
            break;
        case LogFileNames::Match::OtherBase:
            ++result.counts.otherBaseFiles;
            break;
        case LogFileNames::Match::None:
            break;
        }
    }
    if (ec) {
        result.status = LogScanResult::Status::FolderUnreadable;
        result.reason = ec.message();
        return result;
    }
    std::sort(files.begin(), files.end(), [](const LogFileInfo& a, const LogFileInfo& b) {
        return a.date != b.date ? a.date < b.date : a.kind < b.kind;
    });
    result.counts.logFiles = static_cast<int>(files.size());

    const int total = static_cast<int>(files.size());
    KeptRows reads, writes;
    LogFileInfo readFile, writeFile;
    std::vector<char> buffer; // one for every file
    // A reader of its own reads by paths alone.
    std::optional<detail::FolderFiles> folderFiles;
    if (!callbacks.readFile)
        folderFiles.emplace(folder);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (callbacks.progress)
            callbacks.progress(static_cast<int>(i), total);
        const LogFileInfo& file = files[i];
        const bool isRead = file.kind == CsvLogKind::Read;
        (isRead ? readFile : writeFile) = file;
        const std::string path = PathUtf8(Utf8Path(folder) / Utf8Path(file.name));
        switch (ReadLogFile(file.name, path, lists, callbacks.keep, isRead ? reads : writes, buffer,
                            result.counts, callbacks.readFile, folderFiles, cancel)) {
        case FileOutcome::Read:
            break;
        case FileOutcome::Unreadable:
            ++result.counts.unreadableFiles;
            break;
        case FileOutcome::Cancelled:
            result.status = LogScanResult::Status::Cancelled;
            return result;
        }
        const bool dayEnds = i + 1 == files.size() || files[i + 1].date != file.date;
        if (dayEnds) {
            if (!reads.Empty() || !writes.Empty()) {
                MergeDay(reads, readFile, writes, writeFile, callbacks);
                if (callbacks.dayEnd)
                    callbacks.dayEnd(file.date);
            }
            reads.Clear();
            writes.Clear();
        }
    }
    if (callbacks.progress)
        callbacks.progress(total, total);
    return result;
}

detail::FileRowsResult detail::ReadLogFileBytes(std::string_view bytes, std::size_t blockSize,
                                                const KnownListNames& lists, bool lineByLine,
                                                const std::function<void(const LogRow&)>& row) {
    const LogFileRows::Keep keepAll;
    LogFileRows rows(lists, keepAll, [&row](const LogRow& kept) { row(kept); });
    LogFileReader reader(rows, lineByLine);
    blockSize = std::max<std::size_t>(blockSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += blockSize)
        reader.Feed(bytes.substr(at, blockSize));
    reader.Finish();
    return {rows.Rows(), rows.Bad()};
}

} // namespace qx
