/*
 * Records the simulated unit's serial traffic as entries timed in milliseconds from Start: bytes
 * received, characters sent, and notes. Characters sent for one reply gather in a single open
 * entry whose end time keeps moving forward. The next entry of any kind, EndReply or Stop closes
 * that entry. Only closing writes an entry to the optional file, so the file trails memory by at
 * most the open entry. While recording is off, every recording call returns at once.
 */
#include "quendrix/sim/Transcript.h"

#include "quendrix/sim/Fault.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qx::sim {

Transcript::~Transcript() {
    Stop();
}

// Stopping first writes the previous session's open entry to its own file and closes that file. If
// the new file cannot be opened, the exception leaves recording off with memory already cleared.
// An empty path records to memory only.
void Transcript::Start(SimClock::time_point now, const std::string& path) {
    Stop();
    entries_.clear();
    commands_.clear();
    start_ = now;
    if (!path.empty()) {
        file_ = std::fopen(path.c_str(), "w");
        if (!file_) {
            throw std::runtime_error("cannot write transcript " + path + ": " +
                                     std::strerror(errno));
        }
        std::fputs(
            "# Simulated writer unit transcript. Times in ms since it started;\n"
            "# rx = received by the unit, tx = sent (first and last character), -- = note.\n",
            file_);
        std::fflush(file_);
    }
    on_ = true;
}

void Transcript::Stop() {
    if (!on_)
        return;
    Close();
    open_ = false;
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    on_ = false;
}

double Transcript::Ms(SimClock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - start_).count();
}

// Received and Note entries open and close at once, so they reach the file immediately; a Sent
// entry waits for the next close.
void Transcript::Close() {
    if (open_ && file_ && !entries_.empty()) {
        std::fputs((FormatEntry(entries_.back()) + "\n").c_str(), file_);
        std::fflush(file_);
    }
    open_ = false;
}

void Transcript::Received(SimClock::time_point at, std::string_view bytes) {
    if (!on_)
        return;
    Close();
    entries_.push_back({TranscriptEntry::Kind::Received, Ms(at), Ms(at), std::string(bytes)});
    open_ = true;
    Close();
}

void Transcript::CommandLine(std::string_view line) {
    if (on_)
        commands_.emplace_back(line);
}

void Transcript::Sent(SimClock::time_point at, std::string_view bytes, std::uint64_t reply) {
    if (!on_ || bytes.empty())
        return;
    // Merging needs the same reply number and a still-open Sent entry. open_ is set only after a
    // push, so back() exists here.
    if (open_ && openReply_ == reply && entries_.back().kind == TranscriptEntry::Kind::Sent) {
        entries_.back().text += bytes;
        entries_.back().endMs = Ms(at);
        return;
    }
    Close();
    entries_.push_back({TranscriptEntry::Kind::Sent, Ms(at), Ms(at), std::string(bytes)});
    open_ = true;
    openReply_ = reply;
}

void Transcript::EndReply() {
    if (on_)
        Close();
}

void Transcript::Note(SimClock::time_point at, std::string_view note) {
    if (!on_)
        return;
    Close();
    entries_.push_back({TranscriptEntry::Kind::Note, Ms(at), Ms(at), std::string(note)});
    open_ = true;
    Close();
}

std::string Transcript::FormatEntry(const TranscriptEntry& e) {
    char time[32];
    // The start time is right-aligned in ten columns, so 12.5 ms prints as "    12.500".
    std::snprintf(time, sizeof time, "%10.3f", e.startMs);
    switch (e.kind) {
    case TranscriptEntry::Kind::Received:
        return std::string(time) + " rx \"" + Escape(e.text) + "\"";
    case TranscriptEntry::Kind::Sent: {
        char end[32];
        std::snprintf(end, sizeof end, "%.3f", e.endMs);
        return std::string(time) + " tx \"" + Escape(e.text) + "\" " + end;
    }
    case TranscriptEntry::Kind::Note:
        return std::string(time) + " -- " + e.text;
    }
    return {};
}

// Unlike the file, this text includes an entry that is still open.
std::string Transcript::Text() const {
    std::string out;
    for (const auto& e : entries_)
        out += FormatEntry(e) + "\n";
    return out;
}

} // namespace qx::sim
