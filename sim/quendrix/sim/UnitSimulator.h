// The simulated writer unit: a pseudo-terminal that answers the unit's
// command protocol from a tag store, with wire timing and faults on demand.
// It runs its own thread from construction to destruction; every public
// call is thread-safe. Tests start it in-process, or run the
// quendrix-unit-sim program, which wraps it with a control channel.
//
// The slave side of the pseudo-terminal is held open for the simulator's
// whole life, so a program may close and re-open the port, or die, without
// the unit noticing. Only Unplug (or an unplug fault) closes it. Because the
// terminal outlives the program, an exclusive mark (TIOCEXCL) left by a
// program that died holding the port is cleared once the port's flock is
// free again: within 20 ms, or at once by WaitIdle.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/sim/Fault.h"
#include "quendrix/sim/TagStore.h"
#include "quendrix/sim/Transcript.h"
#include "quendrix/sim/UnitEngine.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qx::sim {

// The simulator could not set up or change its port, link or files.
class ESimulator : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SimOptions {
    // A symbolic link to publish the port under (parent folders are created);
    // empty for none. It is removed again on destruction.
    std::string linkPath;
    // The tag store file; empty keeps the tags in memory only.
    std::string storePath;
    WireTiming timing;
    // When the store holds no tag: create one and put it in the field.
    bool seedTag = true;
    // Faults in force from the start.
    std::vector<Fault> faults;
    // Start with the transcript on (to this file when not empty).
    bool transcript = false;
    std::string transcriptPath;
    // Where malformed commands and trouble are reported; default stderr.
    std::function<void(const std::string&)> log;
};

struct TagInfo {
    std::string id;     // block 2, "0A92002A"
    std::string idText; // as the program shows it, "20070530-0042"
    bool inField = false;
};

class UnitSimulator {
public:
    // Creates the pseudo-terminal and the link, loads the store and starts
    // the unit. Throws ESimulator, ETagStore or EFaultSpec.
    explicit UnitSimulator(SimOptions options = {});
    ~UnitSimulator();
    UnitSimulator(const UnitSimulator&) = delete;
    UnitSimulator& operator=(const UnitSimulator&) = delete;

    // The path a program opens: the link when there is one, else the pty.
    std::string PortPath() const;
    // The pseudo-terminal's slave device (a new one after Plug).
    std::string PtyPath() const;
    const std::string& LinkPath() const { return options_.linkPath; }
    std::string StorePath() const;

    // Tags. An id is the TAG ID as 8 hexadecimal characters or as shown
    // ("20070530-0042"). Unknown ids and bad blocks throw ETagStore.
    std::vector<TagInfo> Tags() const;
    std::optional<std::string> TagInField() const;
    void PutInField(std::string_view id);
    void TakeOut();
    // A blank tag (see TagStore::Create); the day defaults to today.
    std::string CreateTag(std::optional<std::uint16_t> productionDay = {},
                          std::optional<std::uint16_t> serial = {});
    std::string AddTag(const TagBlocks& blocks);
    void DeleteTag(std::string_view id);
    TagBlocks GetBlocks(std::string_view id) const;
    void SetBlocks(std::string_view id, const TagBlocks& blocks);
    void SetBlock(std::string_view id, int block, std::string_view data);

    // Faults (see Fault.h). AddFault returns the fault's id.
    int AddFault(const Fault& fault);
    int AddFault(std::string_view text);
    bool ClearFault(int id);
    void ClearFaults();
    std::vector<FaultState> Faults() const;

    WireTiming Timing() const;
    void SetTiming(const WireTiming& timing);

    // The port: Unplug removes the link and closes the pseudo-terminal (the
    // program sees a hang-up and the device disappears); Plug makes a new one
    // and publishes the link again. Both return once done.
    bool Plugged() const;
    void Unplug();
    void Plug();

    // Transcript (see Transcript.h). Starting clears what was kept.
    void StartTranscript(const std::string& path = {});
    void StopTranscript();
    bool TranscriptOn() const;
    std::vector<TranscriptEntry> TranscriptEntries() const;
    std::vector<std::string> ReceivedLines() const;
    std::string TranscriptText() const;

    // Waits until every byte that reached the port has been taken in, every
    // complete command handled and every reply character and fault event is
    // out. False on time-out.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // As WaitIdle, after at least `lines` command lines have arrived since
    // the start (UnitStats::lines).
    bool WaitForLines(std::uint64_t lines,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    UnitStats Stats() const;

private:
    enum class Request { None, Unplug, Plug };

    void Run();
    void Post(Request request);
    void HandleRequest();
    void OpenPty(); // sets master_, slave_, ptyPath_
    void ClosePty();
    void PublishLink();
    void RemoveLink();
    // The cable comes out: the link, then the terminal.
    void Disconnect();
    void ReadLine(SimClock::time_point at);
    void WriteLine(const std::string& bytes);
    void HangUp();
    bool IdleNow() const;
    bool SlaveInputEmpty() const;
    // Clears an exclusive mark left by a program that died holding the port;
    // true while a live program holds it.
    bool ReleaseStaleExclusivity() const;
    void Wake();
    void Note(const std::string& text);
    void Log(const std::string& text);

    SimOptions options_;
    mutable std::mutex m_;
    std::condition_variable cv_; // idle and request completion
    UnitEngine engine_;
    int master_ = -1;
    int slave_ = -1;
    int wake_ = -1; // eventfd
    bool plugged_ = false;
    // An unplug fault fired: the port closes once the program has read what
    // was sent, or at this time.
    std::optional<SimClock::time_point> unplugAt_;
    std::string ptyPath_;
    std::vector<std::string> ptyPaths_; // every pty the link has pointed to
    bool stop_ = false;
    Request request_ = Request::None;
    std::uint64_t requestSeq_ = 0;
    std::uint64_t doneSeq_ = 0;
    std::string requestError_;
    std::uint64_t errorSeq_ = 0;
    std::thread thread_;
};

// A tag's 14 blocks and the fields the program would decode from them, the
// texts in `codePage` as UTF-8.
std::string DescribeTag(const TagBlocks& blocks, const CodePage& codePage);

} // namespace qx::sim
