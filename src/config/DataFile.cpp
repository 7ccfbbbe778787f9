#include "quendrix/config/DataFile.h"

#include "FileReplacement.h"
#include "quendrix/base/Utf8Path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qx {

namespace {

// Header field offsets.
constexpr int kMagicOffset = 0;
constexpr int kSectionOffset = 4;
constexpr int kKeyOffset = 40;
constexpr int kLengthOffset = 76;

// Headers are read through a window of this size, so that a scan over many
// small records costs a few reads rather than one per record.
constexpr std::int64_t kWindowSize = 64 * 1024;

std::int32_t GetInt32(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                            (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void PutInt32(std::uint8_t* p, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Header and data: up to 2 GiB + 79 bytes, beyond 32 bits.
std::int64_t RecordSize(std::int32_t length) {
    return std::int64_t{TDataFile::kHeaderSize} + length;
}

// A name field holds the name up to its first NUL, or all 36 bytes.
std::string_view NameField(const TDataFile::RecordHeader& header, int offset) {
    const auto* begin = reinterpret_cast<const char*>(header.data() + offset);
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, TDataFile::kNameFieldSize));
    return std::string_view(begin, nul ? static_cast<size_t>(nul - begin)
                                       : static_cast<size_t>(TDataFile::kNameFieldSize));
}

void PutNameField(TDataFile::RecordHeader& header, int offset, std::string_view name) {
    std::fill_n(header.begin() + offset, TDataFile::kNameFieldSize, std::uint8_t{0});
    std::copy(name.begin(), name.end(), header.begin() + offset);
}

void CheckWritableName(std::string_view what, std::string_view name) {
    if (name.size() > static_cast<size_t>(TDataFile::kMaxNameLength))
        throw EInvalidSettingName("The settings " + std::string(what) + " name \"" +
                                  std::string(name) + "\" is longer than " +
                                  std::to_string(TDataFile::kMaxNameLength) + " characters.");
    if (name.find('\0') != std::string_view::npos)
        throw EInvalidSettingName("The settings " + std::string(what) +
                                  " name contains a NUL character.");
}

// Reads exactly `bytes.size()` bytes at `offset`, which the caller found to
// lie inside the file. A read error, or a file that ends sooner (cut short
// meanwhile), is an error: taken for the end of the records, it would make a
// later save drop every record behind it.
// `failed` is set when it throws.
void ReadExactly(detail::NativeFile file, std::span<std::uint8_t> bytes, std::int64_t offset,
                 const std::string& fullPath, bool& failed) {
    const std::int64_t got = detail::ReadAllAt(file, bytes, offset);
    if (got < 0 || got < static_cast<std::int64_t>(bytes.size())) {
        const std::error_code error = detail::LastSystemError();
        failed = true;
        throw EFReadError(fullPath,
                          got < 0 ? error.message() : "The file was cut short while it was read.");
    }
}

// Reads the file in windows of kWindowSize bytes; headers that lie inside the
// current window cost no system call.
class WindowReader {
public:
    WindowReader(detail::NativeFile fd, std::int64_t fileSize, const std::string& fullPath,
                 bool& failed)
        : fd_(fd), fileSize_(fileSize), fullPath_(fullPath), failed_(failed) {}

    // `offset` + the size of `out` lies inside the file's size.
    void Read(std::int64_t offset, std::span<std::uint8_t> out) {
        const auto count = static_cast<std::int64_t>(out.size());
        if (offset < start_ ||
            offset + count > start_ + static_cast<std::int64_t>(window_.size())) {
            const std::int64_t want = std::min(std::max(kWindowSize, count), fileSize_ - offset);
            window_.resize(static_cast<size_t>(want));
            start_ = offset;
            ReadExactly(fd_, window_, offset, fullPath_, failed_);
        }
        std::copy_n(window_.begin() + (offset - start_), count, out.begin());
    }

private:
    detail::NativeFile fd_;
    std::int64_t fileSize_;
    const std::string& fullPath_;
    bool& failed_;
    std::int64_t start_ = 0;
    std::vector<std::uint8_t> window_;
};

// A file this object created it holds exclusively, any other shared.
detail::FileHold HoldOf(bool exclusive) {
    return exclusive ? detail::FileHold::Exclusive : detail::FileHold::Shared;
}

} // namespace

EInvalidFileFormat::EInvalidFileFormat() : EDataFileError("Invalid file format.") {}

EFOpenError::EFOpenError(const std::string& fullPath, const std::string& reason)
    : EDataFileError("Cannot open file \"" + fullPath + "\". " + reason), reason_(reason) {}

EFCreateError::EFCreateError(const std::string& fullPath, const std::string& reason)
    : EDataFileError("Cannot create file \"" + fullPath + "\". " + reason) {}

EFReadError::EFReadError(const std::string& fullPath, const std::string& reason)
    : EDataFileError("Cannot read file \"" + fullPath + "\". " + reason) {}

EFWriteError::EFWriteError(const std::string& fullPath, const std::string& reason)
    : EDataFileError("Cannot write file \"" + fullPath + "\". " + reason) {}

TDataFile::TDataFile(std::string fileName, const CodePage& codePage, DataFileSync sync,
                     DataFileAccess access)
    : fileName_(std::move(fileName)), codePage_(codePage), sync_(sync),
      readOnly_(access == DataFileAccess::ReadOnly) {
    std::error_code ec;
    fullPath_ = PathUtf8(std::filesystem::absolute(Utf8Path(fileName_), ec).lexically_normal());
    if (ec)
        fullPath_ = fileName_;
    key_ = std::string(kScrambleKey);
    if (readOnly_) {
        bool missing = false;
        std::string error;
        fd_ = detail::OpenForReading(fileName_, missing, error);
        if (fd_ == detail::kNoFile)
            throw EFOpenError(fullPath_, error);
        return;
    }

    fd_ = detail::OpenExistingFile(fileName_, fullPath_, detail::FileHold::Shared);
    if (fd_ == detail::kNoFile) {
        fd_ = detail::CreateNewFile(fileName_, fullPath_);
        if (fd_ != detail::kNoFile) {
            exclusive_ = true;
        } else {
            // Another process created it just now: open it as an existing file.
            fd_ = detail::OpenExistingFile(fileName_, fullPath_, detail::FileHold::Shared);
            if (fd_ == detail::kNoFile)
                throw EFOpenError(fullPath_, std::strerror(ENOENT));
        }
    }
}

TDataFile::~TDataFile() {
    detail::CloseFile(fd_);
}

bool TDataFile::SameName(std::string_view a, std::string_view b) const {
    return codePage_.SameIgnoringCase(a, b);
}

void TDataFile::Scramble(std::span<std::uint8_t> block) {
    Unscramble(block);
}

void TDataFile::Unscramble(std::span<std::uint8_t> block) {
    if (key_.empty())
        return;
    size_t k = 0;
    for (size_t i = 1; i < block.size(); ++i) {
        block[i] ^= static_cast<std::uint8_t>(key_[k]);
        if (++k == key_.size())
            k = 0;
    }
}

std::int64_t TDataFile::FileSize() const {
    return detail::FileSize(fd_);
}

void TDataFile::LetGoOfFile() {
    detail::CloseFile(fd_);
    fd_ = detail::kNoFile;
}

void TDataFile::HoldAgain(bool forWriting) {
    if (fd_ != detail::kNoFile)
        return;
    std::string reason = std::strerror(ENOENT);
    try {
        fd_ = detail::OpenExistingFile(fullPath_, fullPath_, HoldOf(exclusive_));
        if (fd_ != detail::kNoFile)
            return;
    } catch (const EFOpenError& e) {
        reason = e.Reason();
    }
    const std::string text =
        "A save that failed let go of it, and it cannot be opened again (" + reason + ")";
    if (forWriting)
        throw EFWriteError(fullPath_, text + ", so nothing is saved over the records it holds.");
    // As after any read that failed: what the caller would save may rest on
    // the values it could not read.
    readFailed_ = true;
    throw EFReadError(fullPath_, text + ".");
}

void TDataFile::FollowReplacement() {
    if (detail::IsFileAt(fd_, fullPath_))
        return;
    bool missing = false;
    std::string error;
    const detail::NativeFile file =
        readOnly_ ? detail::OpenForReading(fullPath_, missing, error)
                  : detail::OpenExistingFile(fullPath_, fullPath_, HoldOf(exclusive_));
    if (file == detail::kNoFile)
        return; // gone again meanwhile: keep what is open
    detail::CloseFile(fd_);
    fd_ = file;
}

TDataFile::WalkEnd TDataFile::Walk(const std::function<bool(const HeaderInfo&)>& visit,
                                   std::int64_t& end) {
    HoldAgain(false);
    FollowReplacement();
    const std::int64_t size = FileSize();
    WindowReader reader(fd_, size, fullPath_, readFailed_);
    RecordHeader header{};
    std::int64_t offset = 0;
    while (size - offset >= kHeaderSize) {
        reader.Read(offset, header);
        Unscramble(header);
        if (GetInt32(header.data() + kMagicOffset) != kMagic) {
            end = offset;
            return WalkEnd::BadHeader;
        }
        HeaderInfo info;
        info.offset = offset;
        info.section = NameField(header, kSectionOffset);
        info.key = NameField(header, kKeyOffset);
        info.length = GetInt32(header.data() + kLengthOffset);
        info.header = &header;
        // A negative length, or data running past the end, ends the records:
        // whatever follows cannot be located.
        if (info.length < 0 || info.length > size - offset - kHeaderSize)
            break;
        if (!visit(info)) {
            end = offset;
            return WalkEnd::Stopped;
        }
        offset += RecordSize(info.length);
    }
    end = offset;
    return WalkEnd::EndOfRecords;
}

bool TDataFile::FindRecord(std::string_view section, std::string_view key, RecordHeader& header) {
    const bool anyKey = key == kAnyKey;
    bool found = false;
    std::int64_t end = 0;
    const WalkEnd how = Walk(
        [&](const HeaderInfo& info) {
            if (!SameName(info.section, section) || !(anyKey || SameName(info.key, key)))
                return true;
            header = *info.header;
            position_ = info.offset + kHeaderSize;
            found = true;
            return false;
        },
        end);
    if (how == WalkEnd::BadHeader)
        throw EInvalidFileFormat();
    return found;
}

std::vector<std::uint8_t> TDataFile::ReadBytes(std::int64_t offset, std::int64_t count) {
    // Callers pass ranges that the scan found inside the file, so this never
    // allocates more than the file holds.
    std::vector<std::uint8_t> bytes(static_cast<size_t>(count));
    ReadExactly(fd_, bytes, offset, fullPath_, readFailed_);
    return bytes;
}

int TDataFile::ReadData(std::string_view section, std::string_view key,
                        std::span<std::uint8_t> buffer) {
    RecordHeader header{};
    if (!FindRecord(section, key, header))
        return -1;
    const std::int32_t length = GetInt32(header.data() + kLengthOffset);
    const auto wanted = std::min<size_t>(static_cast<size_t>(length), buffer.size());
    ReadExactly(fd_, buffer.first(wanted), position_, fullPath_, readFailed_);
    Unscramble(buffer.first(wanted));
    position_ += static_cast<std::int64_t>(wanted);
    return static_cast<int>(wanted);
}

int TDataFile::ReadStream(std::string_view section, std::string_view key,
                          std::vector<std::uint8_t>& stream) {
    RecordHeader header{};
    if (!FindRecord(section, key, header))
        return -1;
    std::vector<std::uint8_t> block = ReadBytes(position_, GetInt32(header.data() + kLengthOffset));
    position_ += static_cast<std::int64_t>(block.size());
    Unscramble(block);
    stream = std::move(block);
    return static_cast<int>(stream.size());
}

std::string TDataFile::ReadString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) {
    std::vector<std::uint8_t> data;
    if (ReadStream(section, key, data) < 0)
        return std::string(defaultValue);
    const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), nul);
}

std::int32_t TDataFile::ReadInteger(std::string_view section, std::string_view key,
                                    std::int32_t defaultValue) {
    std::vector<std::uint8_t> data;
    if (ReadStream(section, key, data) < 4)
        return defaultValue;
    return GetInt32(data.data());
}

int TDataFile::WriteData(std::string_view section, std::string_view key,
                         std::span<const std::uint8_t> data) {
    CheckWritableName("section", section);
    CheckWritableName("key", key);
    // "$test" matches any key when reading, so a record of that name could
    // never be read back for sure.
    if (key == kAnyKey)
        throw EInvalidSettingName("The settings key name \"$test\" is reserved for lookups.");
    if (data.size() > static_cast<size_t>(INT32_MAX - kHeaderSize))
        throw EInvalidSettingName("The settings value is too long.");
    RefuseAfterFailedRead();
    HoldAgain(true);

    // The new contents: every readable record except those of this section
    // and key, then the new record. The whole file is checked first: a record
    // appended behind a bad header could never be read again, so such a file
    // is refused and left as it is. Bytes behind the last readable record
    // cannot be read either and are not carried over, so that the new record
    // always lands where the next scan finds it.
    struct Range {
        std::int64_t offset;
        std::int64_t size;
    };
    std::vector<Range> kept;
    std::int64_t firstChange = -1;
    std::int64_t end = 0;
    const WalkEnd how = Walk(
        [&](const HeaderInfo& info) {
            const std::int64_t recordSize = RecordSize(info.length);
            if (SameName(info.section, section) && SameName(info.key, key)) {
                if (firstChange < 0)
                    firstChange = info.offset;
            } else if (!kept.empty() && kept.back().offset + kept.back().size == info.offset) {
                kept.back().size += recordSize;
            } else {
                kept.push_back({info.offset, recordSize});
            }
            return true;
        },
        end);
    if (how == WalkEnd::BadHeader)
        throw EInvalidFileFormat();
    if (firstChange < 0)
        firstChange = end;

    const std::vector<std::uint8_t> old = ReadBytes(0, end);
    std::vector<std::uint8_t> contents;
    contents.reserve(old.size() + kHeaderSize + data.size());
    for (const Range& r : kept) {
        if (r.offset + r.size > static_cast<std::int64_t>(old.size()))
            throw EFWriteError(fullPath_, std::strerror(EIO)); // the file shrank meanwhile
        contents.insert(contents.end(), old.begin() + r.offset, old.begin() + r.offset + r.size);
    }

    RecordHeader header{};
    PutInt32(header.data() + kMagicOffset, kMagic);
    PutNameField(header, kSectionOffset, section);
    PutNameField(header, kKeyOffset, key);
    PutInt32(header.data() + kLengthOffset, static_cast<std::int32_t>(data.size()));
    Scramble(header);
    contents.insert(contents.end(), header.begin(), header.end());
    std::vector<std::uint8_t> block(data.begin(), data.end());
    Scramble(block);
    contents.insert(contents.end(), block.begin(), block.end());

    ReplaceContents(contents, firstChange);
    return static_cast<int>(data.size());
}

void TDataFile::WriteString(std::string_view section, std::string_view key,
                            std::string_view value) {
    std::vector<std::uint8_t> data(value.begin(), value.end());
    data.push_back(0);
    WriteData(section, key, data);
}

void TDataFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    std::uint8_t data[4];
    PutInt32(data, value);
    WriteData(section, key, data);
}

void TDataFile::ReadWhole(const std::function<void()>& reads) {
    // A read that fails sets the mark again (and throws); only reads that
    // all succeed leave it clear. Any other error keeps it as it was.
    const bool failedBefore = readFailed_;
    readFailed_ = false;
    try {
        reads();
    } catch (...) {
        readFailed_ = readFailed_ || failedBefore;
        throw;
    }
}

void TDataFile::RefuseAfterFailedRead() const {
    if (readFailed_)
        throw EFWriteError(fullPath_, "It could not be read whole before, so nothing read from it "
                                      "may be saved back.");
}

void TDataFile::DeleteRecord(std::string_view section, std::string_view key) {
    RefuseAfterFailedRead();
    HoldAgain(true);
    const bool anyKey = key == kAnyKey;
    // The first match goes, and with it any later record of exactly the same
    // section and key (only a damaged file has those), so that a deleted key
    // does not come back with an older value.
    std::string matchSection;
    std::string matchKey;
    bool found = false;
    std::vector<std::pair<std::int64_t, std::int64_t>> removed;
    std::int64_t end = 0;
    const WalkEnd how = Walk(
        [&](const HeaderInfo& info) {
            const bool match =
                found ? SameName(info.section, matchSection) && SameName(info.key, matchKey)
                      : SameName(info.section, section) && (anyKey || SameName(info.key, key));
            if (match) {
                if (!found) {
                    matchSection = info.section;
                    matchKey = info.key;
                    found = true;
                }
                removed.emplace_back(info.offset, RecordSize(info.length));
            }
            return true;
        },
        end);
    if (!found) {
        if (how == WalkEnd::BadHeader)
            throw EInvalidFileFormat();
        return;
    }

    const std::vector<std::uint8_t> old = ReadBytes(0, FileSize());
    std::vector<std::uint8_t> contents;
    contents.reserve(old.size());
    std::int64_t from = 0;
    for (const auto& [offset, size] : removed) {
        if (offset + size > static_cast<std::int64_t>(old.size()))
            throw EFWriteError(fullPath_, std::strerror(EIO));
        contents.insert(contents.end(), old.begin() + from, old.begin() + offset);
        from = offset + size;
    }
    contents.insert(contents.end(), old.begin() + from, old.end());
    ReplaceContents(contents, removed.front().first);
}

void TDataFile::EnumerateRecords(const std::function<void(const Record&)>& visit) {
    std::int64_t end = 0;
    const WalkEnd how = Walk(
        [&](const HeaderInfo& info) {
            Record record;
            record.section = std::string(info.section);
            record.key = std::string(info.key);
            record.data = ReadBytes(info.offset + kHeaderSize, info.length);
            Unscramble(record.data);
            visit(record);
            return true;
        },
        end);
    if (how == WalkEnd::BadHeader)
        throw EInvalidFileFormat();
}

void TDataFile::ReplaceContents(std::span<const std::uint8_t> contents, std::int64_t firstChange) {
    if (readOnly_)
        throw EFWriteError(fullPath_, "It was opened for reading only.");
    const bool flush = sync_ == DataFileSync::FlushToDisk;
    try {
        // The new file is held as the old one is before it takes the old
        // one's place, so that it is never seen unheld.
        detail::FileReplacement replacement(fullPath_, HoldOf(exclusive_));
        replacement.Write(contents);
        replacement.Commit(flush, &fd_);
        detail::CloseFile(fd_);
        fd_ = replacement.Release();
        return;
    } catch (const detail::ReplacementError& e) {
        if (e.Step() != detail::ReplacementStep::Create &&
            e.Step() != detail::ReplacementStep::Displace)
            throw EFWriteError(fullPath_, e.Reason());
        // No new file can be made beside this one (a folder the user may not
        // write to, holding a file that the user may), or the old one cannot
        // be put aside while it is open: change it in place.
    }
    const auto changed = contents.subspan(static_cast<size_t>(firstChange));
    if (!detail::WriteAllAt(fd_, changed, firstChange) ||
        !detail::SetSizeAndFlush(fd_, static_cast<std::int64_t>(contents.size()), flush))
        throw EFWriteError(fullPath_, detail::LastSystemError().message());
}

} // namespace qx
