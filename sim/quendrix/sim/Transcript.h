// What crossed the line, for people and for tests: every character received
// and sent, with times in milliseconds since the transcript started, plus
// notes on what the unit made of it. Received bytes are kept as they came in
// (one entry per read from the line); the characters of one reply form one
// entry from the first to the last character. The complete command lines
// received are also kept on their own, so a test can check the order of the
// blocks written without parsing the byte stream.
//
// File lines:   <ms> rx "<escaped bytes>"
//               <ms> tx "<escaped bytes>" <ms of the last character>
//               <ms> -- <note>
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qx::sim {

using SimClock = std::chrono::steady_clock;

struct TranscriptEntry {
    enum class Kind { Received, Sent, Note };
    Kind kind = Kind::Note;
    double startMs = 0; // first character (or the note)
    double endMs = 0;   // last character
    std::string text;   // raw bytes; the note for Note
};

class Transcript {
public:
    Transcript() = default;
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    // Starts afresh (clearing what was kept) at `now`; with a path, also writes
    // every entry to that file as it completes. Throws std::runtime_error when
    // the file cannot be created.
    void Start(SimClock::time_point now, const std::string& path = {});
    void Stop();
    bool On() const { return on_; }

    void Received(SimClock::time_point at, std::string_view bytes);
    void CommandLine(std::string_view line);
    // Characters of reply number `reply`; consecutive calls for one reply extend one entry.
    void Sent(SimClock::time_point at, std::string_view bytes, std::uint64_t reply);
    // The reply's last character is out.
    void EndReply();
    void Note(SimClock::time_point at, std::string_view note);

    const std::vector<TranscriptEntry>& Entries() const { return entries_; }
    const std::vector<std::string>& CommandLines() const { return commands_; }
    // All entries in the file's format.
    std::string Text() const;

    static std::string FormatEntry(const TranscriptEntry& e);

private:
    double Ms(SimClock::time_point t) const;
    void Close(); // writes the open entry to the file

    bool on_ = false;
    SimClock::time_point start_{};
    std::vector<TranscriptEntry> entries_;
    std::vector<std::string> commands_;
    bool open_ = false;           // the last entry is a reply still being sent
    std::uint64_t openReply_ = 0; // which one
    std::FILE* file_ = nullptr;
};

} // namespace qx::sim
