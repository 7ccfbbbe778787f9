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

// A row's seconds into the day for the merge of a day's files, carried
// forward from the file's row before when its Time shows none.
class CarriedTime {
public:
    int Of(const LogRow& row) {
        if (const auto time = TimeOfDaySeconds(row[CsvTime]))
            last_ = *time;
        return last_;
    }
    void Clear() { last_ = 0; }

private:
    int last_ = 0;
};

// The kept rows of a day's write file, until the day's read file is merged
// with them. The copies are kept from day to day, so that their memory is
// reused.
class KeptRows {
public:
    void Keep(const LogRow& row) {
        if (count_ == rows_.size())
            rows_.emplace_back();
        rows_[count_].Assign(row);
        times_.resize(count_ + 1);
        times_[count_++] = time_.Of(row);
    }

    void Clear() {
        count_ = 0;
        times_.clear();
        time_.Clear();
    }

    std::size_t Size() const { return count_; }
    int Time(std::size_t i) const { return times_[i]; }
    const LogRowCopy& Row(std::size_t i) const { return rows_[i]; }

private:
    std::vector<LogRowCopy> rows_;
    std::vector<int> times_;
    std::size_t count_ = 0;
    CarriedTime time_;
};

// One day's rows handed on in time order: the write file's rows are kept
// first; the read file's rows, usually the most, are handed on as they are
// read, each after the kept rows of earlier times, so that they are never
// copied. Each file keeps its own row order; of equal times the read row
// comes first.
class DayMerge {
public:
    explicit DayMerge(const LogScanCallbacks& callbacks) : callbacks_(callbacks) {}

    void Write(const LogFileInfo& file, const LogRow& row) {
        writeFile_ = file;
        writes_.Keep(row);
    }

    void Read(const LogFileInfo& file, const LogRow& row) {
        // Once every kept row is handed on, no time need be known.
        if (next_ < writes_.Size()) {
            const int time = readTime_.Of(row);
            while (next_ < writes_.Size() && writes_.Time(next_) < time)
                HandOnWrite();
        }
        HandOn(file, row);
    }

    // After the day's last file.
    void End(std::string_view date) {
        while (next_ < writes_.Size())
            HandOnWrite();
        if (any_ && callbacks_.dayEnd)
            callbacks_.dayEnd(date);
        writes_.Clear();
        readTime_.Clear();
        next_ = 0;
        any_ = false;
    }

private:
    void HandOnWrite() { HandOn(writeFile_, writes_.Row(next_++).View()); }

    void HandOn(const LogFileInfo& file, const LogRow& row) {
        any_ = true;
        if (callbacks_.row)
            callbacks_.row(file, row);
    }

    const LogScanCallbacks& callbacks_;
    KeptRows writes_;
    LogFileInfo writeFile_;
    CarriedTime readTime_;
    std::size_t next_ = 0; // the first kept row not handed on
    bool any_ = false;
};

enum class FileOutcome { Read, Unreadable, Cancelled };

// Streams one file's kept rows into `kept`.
FileOutcome ReadLogFile(const std::string& name, const std::string& path,
                        const KnownListNames& lists, const LogFileRows::Keep& keep,
                        std::string_view mustHold, const LogFileRows::Sink& kept,
                        std::vector<char>& buffer, LogScanCounts& counts,
                        const FileStreamer& readFile,
                        const std::optional<detail::FolderFiles>& folderFiles,
                        const std::atomic<bool>* cancel) {
    LogFileRows rows(lists, keep, mustHold, kept);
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
    // A day's write file before its read file (DayMerge).
    std::sort(files.begin(), files.end(), [](const LogFileInfo& a, const LogFileInfo& b) {
        return a.date != b.date ? a.date < b.date : a.kind > b.kind;
    });
    result.counts.logFiles = static_cast<int>(files.size());

    const int total = static_cast<int>(files.size());
    DayMerge day(callbacks);
    std::vector<char> buffer; // one for every file
    // A reader of its own reads by paths alone.
    std::optional<detail::FolderFiles> folderFiles;
    if (!callbacks.readFile)
        folderFiles.emplace(folder);
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (callbacks.progress)
            callbacks.progress(static_cast<int>(i), total);
        const LogFileInfo& file = files[i];
        const std::string path = PathUtf8(Utf8Path(folder) / Utf8Path(file.name));
        const LogFileRows::Sink kept = [&day, &file](const LogRow& row) {
            if (file.kind == CsvLogKind::Read)
                day.Read(file, row);
            else
                day.Write(file, row);
        };
        switch (ReadLogFile(file.name, path, lists, callbacks.keep, callbacks.mustHold, kept,
                            buffer, result.counts, callbacks.readFile, folderFiles, cancel)) {
        case FileOutcome::Read:
            break;
        case FileOutcome::Unreadable:
            ++result.counts.unreadableFiles;
            break;
        case FileOutcome::Cancelled:
            result.status = LogScanResult::Status::Cancelled;
            return result;
        }
        if (i + 1 == files.size() || files[i + 1].date != file.date)
            day.End(file.date);
    }
    if (callbacks.progress)
        callbacks.progress(total, total);
    return result;
}

detail::FileRowsResult detail::ReadLogFileBytes(std::string_view bytes, std::size_t blockSize,
                                                const KnownListNames& lists, bool lineByLine,
                                                const std::function<void(const LogRow&)>& row) {
    const LogFileRows::Keep keepAll;
    LogFileRows rows(lists, keepAll, {}, [&row](const LogRow& kept) { row(kept); });
    LogFileReader reader(rows, lineByLine);
    blockSize = std::max<std::size_t>(blockSize, 1);
    for (std::size_t at = 0; at < bytes.size(); at += blockSize)
        reader.Feed(bytes.substr(at, blockSize));
    reader.Finish();
    return {rows.Rows(), rows.Bad()};
}

} // namespace qx
