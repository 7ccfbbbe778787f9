// The settings file: a flat sequence of keyed records, each an 80-byte header
// followed by its data, every header and every value scrambled with a fixed
// key. Lookups always scan from the start of the file; nothing is cached.
//
// Record layout (all integers little-endian):
//   bytes  0-3   magic, signed 32-bit, always 274
//   bytes  4-39  section name, ended by a NUL, zero bytes after it
//   bytes 40-75  key name, ended by a NUL, zero bytes after it
//   bytes 76-79  N, signed 32-bit: the number of data bytes that follow
//   bytes 80-..  the N data bytes
// The header and the data are scrambled as two separate blocks.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/base/Text.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Every error of the settings file; what() is the text shown to the user. It
// is in the system's encoding: it names the file by its full path and gives
// the system's own words.
class EDataFileError : public ESystemText {
public:
    using ESystemText::ESystemText;
};

// "Invalid file format.": a header whose magic is not 274 was reached.
class EInvalidFileFormat : public EDataFileError {
public:
    EInvalidFileFormat();
};

// "Cannot open file "<full path>". <system's text>"
class EFOpenError : public EDataFileError {
public:
    EFOpenError(const std::string& fullPath, const std::string& reason);
    // The system's text alone.
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// "Cannot create file "<full path>". <system's text>"
class EFCreateError : public EDataFileError {
public:
    EFCreateError(const std::string& fullPath, const std::string& reason);
};

// "Cannot read file "<full path>". <reason>": the file could not be read, or
// ended sooner than it did a moment before (cut short meanwhile). Nothing is
// taken from a read that failed part-way, and once one has failed the object
// makes no change to the file (EFWriteError): whatever the caller would save
// may rest on values that were never read.
class EFReadError : public EDataFileError {
public:
    EFReadError(const std::string& fullPath, const std::string& reason);
};

// "Cannot write file "<full path>". <system's text>": a change could not be
// stored; the file holds what it held before.
class EFWriteError : public EDataFileError {
public:
    EFWriteError(const std::string& fullPath, const std::string& reason);
};

// A section or key name that the file cannot hold (too long, or with a NUL
// byte), or the lookup-only key "$test" given to a write. Nothing is written.
class EInvalidSettingName : public EDataFileError {
public:
    using EDataFileError::EDataFileError;
};

// Whether each change is flushed to the disk before it counts as done. The
// program flushes; bulk tools and benchmarks may skip it.
enum class DataFileSync { FlushToDisk, NoFlush };

// ReadWrite: the program's own way, which may create the file and holds it
// against other writers. ReadOnly: for what only looks (quendrix-tool
// history): an existing file opened for reading without taking any lock, so
// that a user who may only read it can, and a program holding it does not
// keep the reader out. It is never created, and every change is refused
// (EFWriteError).
enum class DataFileAccess { ReadWrite, ReadOnly };

class TDataFile {
public:
    static constexpr int kHeaderSize = 80;
    static constexpr std::int32_t kMagic = 274;
    static constexpr int kNameFieldSize = 36;
    static constexpr int kMaxNameLength = kNameFieldSize - 1;
    static constexpr std::string_view kScrambleKey = "qTvLbNrkWEaoPzJmhXcUyGdFs7Kiw";
    // Requested as a key, matches the first record of the section.
    static constexpr std::string_view kAnyKey = "$test";

    using RecordHeader = std::array<std::uint8_t, kHeaderSize>;

    struct Record {
        std::string section;
        std::string key;
        std::vector<std::uint8_t> data;
    };

    // Opens an existing file for reading and writing, shared with other
    // openers (a shared advisory lock), or creates it empty and holds it
    // exclusively (an exclusive advisory lock) while this object lives; or
    // only reads it (DataFileAccess). Section and key names are compared
    // without regard to the case of the letters of `codePage`, the code page
    // of the names and values. Throws EFOpenError or EFCreateError.
    TDataFile(std::string fileName, const CodePage& codePage,
              DataFileSync sync = DataFileSync::FlushToDisk,
              DataFileAccess access = DataFileAccess::ReadWrite);
    virtual ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    const std::string& FileName() const { return fileName_; }
    // The key used by the base Unscramble.
    const std::string& Key() const { return key_; }

    // Finds the first record whose section matches (case-insensitively) and
    // whose key matches or is requested as "$test". On success the file
    // position is the record's first data byte and `header` holds the
    // unscrambled header. Throws EInvalidFileFormat when a bad header is met
    // first.
    bool FindRecord(std::string_view section, std::string_view key, RecordHeader& header);
    // Offset of the current file position (set by FindRecord).
    std::int64_t Position() const { return position_; }

    // Reads the record's data (at most buffer.size() bytes), unscrambled.
    // Returns the number of bytes read, or -1 when the record is absent.
    int ReadData(std::string_view section, std::string_view key, std::span<std::uint8_t> buffer);
    // Replaces `stream` by the record's data, unscrambled. Returns N, or -1
    // (leaving `stream` alone) when the record is absent.
    int ReadStream(std::string_view section, std::string_view key,
                   std::vector<std::uint8_t>& stream);
    // The stored bytes up to the first NUL, or `defaultValue` when absent.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue);
    // Runs `reads`, which read every value the caller saves back. Once a read
    // has failed, saves are refused (what a caller would save may rest on the
    // values it could not read); when all of `reads` succeed, the caller holds
    // nothing from the failed read any more, and saves are allowed again.
    void ReadWhole(const std::function<void()>& reads);
    // The first 4 data bytes as a signed 32-bit integer, or `defaultValue`
    // when absent or shorter than 4 bytes.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue);

    // Replaces the record: every record of that section and key goes, the new
    // one is appended behind the last readable record. Throws
    // EInvalidSettingName, EInvalidFileFormat (nothing written) or
    // EFWriteError. Returns the number of data bytes written.
    int WriteData(std::string_view section, std::string_view key,
                  std::span<const std::uint8_t> data);
    // The characters and one NUL.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // The 4 bytes of the value, little-endian.
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    // Removes the record (and any stale duplicate of it); nothing when absent.
    void DeleteRecord(std::string_view section, std::string_view key);

    // Calls `visit` for every readable record in file order. Throws
    // EInvalidFileFormat when a bad header follows the records visited.
    void EnumerateRecords(const std::function<void(const Record&)>& visit);

protected:
    // Applied to every block before it is written; the base implementation
    // calls Unscramble, the scrambling being its own inverse.
    virtual void Scramble(std::span<std::uint8_t> block);
    // Applied to every block after it is read: byte 0 stays, byte i (i >= 1)
    // is XORed with key[(i - 1) mod key length].
    virtual void Unscramble(std::span<std::uint8_t> block);

    // Lets go of the open file, as a save on Windows does when the system
    // refused both ways of putting the new file in place and the old one
    // could not be opened again; for tests on systems where a save never
    // gets there.
    void LetGoOfFile();

private:
    struct HeaderInfo {
        std::int64_t offset = 0;
        std::string_view section;
        std::string_view key;
        std::int32_t length = 0;
        const RecordHeader* header = nullptr;
    };
    enum class WalkEnd { EndOfRecords, BadHeader, Stopped };

    // Opens the file again when a failed save let go of it. Throws
    // EFWriteError (for a write) or EFReadError when it cannot: a read would
    // find no records, and a save would put the new record in place of all
    // those it could not read.
    void HoldAgain(bool forWriting);
    // Another opener that changed the file put a new file in its place:
    // switch to it, so that no change made meanwhile is read past or lost.
    void FollowReplacement();
    // Walks the readable records from offset 0; a record whose data would
    // run past the end of the file (or has a negative length) ends the walk.
    // A read that fails or comes back short throws EFReadError.
    WalkEnd Walk(const std::function<bool(const HeaderInfo&)>& visit, std::int64_t& end);
    std::int64_t FileSize() const;
    std::vector<std::uint8_t> ReadBytes(std::int64_t offset, std::int64_t count);
    void ReplaceContents(std::span<const std::uint8_t> contents, std::int64_t firstChange);
    // EFWriteError once a read has failed.
    void RefuseAfterFailedRead() const;
    bool SameName(std::string_view a, std::string_view b) const;

    std::string fileName_;
    // Taken when opening, for messages and for replacing the file, so that a
    // later change of the current folder does not matter.
    std::string fullPath_;
    std::string key_;
    CodePage codePage_;
    DataFileSync sync_;
    // The open file: a descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t fd_ = -1;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool readFailed_ = false;
    std::int64_t position_ = 0;
};

} // namespace qx
