/*
 * Serves the engine over a pseudo-terminal from a background thread. The thread polls the
 * terminal's master side and an eventfd, passes bytes it reads to the engine, writes reply
 * characters when the engine releases them, and sleeps until the engine's next due time. m_ guards
 * the engine and terminal state: public methods lock it, and those that change faults or timing
 * write the eventfd so the thread recomputes its wait. Plug and unplug are posted as requests that
 * the thread carries out while the caller waits on cv_. An optional symbolic link names the
 * current terminal and is renamed into place whenever the terminal is replaced; DescribeTag
 * formats a tag's blocks and decoded fields as text.
 */
#include "quendrix/sim/UnitSimulator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace qx::sim {

namespace {

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A negative span, meaning an overdue deadline, becomes zero so the wait returns at once. For
// example, 1'500'000'000 ns splits into 1 s and 500'000'000 ns.
timespec ToTimespec(std::chrono::nanoseconds d) {
    if (d.count() < 0)
        d = std::chrono::nanoseconds(0);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

// How long an unplug fault waits for the program to read the last reply.
constexpr std::chrono::milliseconds kUnplugGrace{1000};
// How often a port held exclusively is checked for a holder that died.
constexpr std::chrono::milliseconds kExclusivityCheck{20};
constexpr const char* kNoLinkText = "cannot create the link ";

void DefaultLog(const std::string& text) {
    std::fprintf(stderr, "quendrix-unit-sim: %s\n", text.c_str());
}

} // namespace

// The default log is set before any engine call that could log through the lambda. A tag is seeded
// only into an empty store. The transcript starts before the configured faults are added, so their
// notes are recorded. If the terminal or link cannot be made, the terminal and the eventfd are
// closed and the error is rethrown. The thread starts last, so it never sees a half-built
// simulator.
UnitSimulator::UnitSimulator(SimOptions options)
    : options_(std::move(options)), engine_(TagStore(options_.storePath), options_.timing,
                                            [this](const std::string& text) { Log(text); }) {
    if (!options_.log)
        options_.log = DefaultLog;
    // Absolute, so that the link is still found for removal after a chdir.
    if (!options_.linkPath.empty()) {
        options_.linkPath =
            std::filesystem::absolute(options_.linkPath).lexically_normal().string();
    }
    TagStore& store = engine_.Store();
    if (options_.seedTag && store.Size() == 0)
        store.PutInField(store.Create(TodayTagDay()));
    const auto now = SimClock::now();
    if (options_.transcript || !options_.transcriptPath.empty()) {
        engine_.GetTranscript().Start(now, options_.transcriptPath);
    }
    for (const Fault& f : options_.faults)
        engine_.AddFault(f, now);

    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
        throw ESimulator(ErrnoText("cannot create an eventfd"));
    try {
        OpenPty();
        PublishLink();
    } catch (...) {
        ClosePty();
        ::close(wake_);
        throw;
    }
    thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the lock and the eventfd is written, so the thread leaves ppoll at once.
// Joining before the link and terminal are removed means the thread never touches a closed
// descriptor.
UnitSimulator::~UnitSimulator() {
    {
        std::lock_guard lk(m_);
        stop_ = true;
        Wake();
    }
    cv_.notify_all();
    thread_.join();
    RemoveLink();
    ClosePty();
    ::close(wake_);
    engine_.GetTranscript().Stop();
}

void UnitSimulator::Log(const std::string& text) {
    options_.log(text);
}

// Control notes take the current time and the "control: " prefix, which sets them apart from the
// unit's own notes.
void UnitSimulator::Note(const std::string& text) {
    engine_.GetTranscript().Note(SimClock::now(), "control: " + text);
}

// Writing the eventfd makes it readable, which ends the thread's ppoll; Run reads it back to reset
// it.
void UnitSimulator::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
}

// The master is made non-blocking so ReadLine can drain it until EAGAIN and WriteLine never
// stalls. The simulator keeps its own slave descriptor open for the terminal's whole life, so a
// program closing the port does not hang it up.
void UnitSimulator::OpenPty() {
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0)
        throw ESimulator(ErrnoText("cannot create a pseudo-terminal"));
    char name[256];
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        const std::string err = ErrnoText("cannot set up the pseudo-terminal");
        ::close(m);
        throw ESimulator(err);
    }
    const int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s < 0) {
        const std::string err = ErrnoText(std::string("cannot open ") + name);
        ::close(m);
        throw ESimulator(err);
    }
    // Raw from the start: otherwise the line discipline echoes what the unit
    // sends before a program has opened the port and set its own modes.
    termios t{};
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    if (::tcsetattr(s, TCSANOW, &t) != 0) {
        const std::string err = ErrnoText("cannot set raw mode");
        ::close(s);
        ::close(m);
        throw ESimulator(err);
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    master_ = m;
    slave_ = s;
    ptyPath_ = name;
    // plugged_ becomes true only after every step has succeeded and the descriptors are stored.
    plugged_ = true;
}

void UnitSimulator::ClosePty() {
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    plugged_ = false;
}

void UnitSimulator::Disconnect() {
    // The link goes before the terminal: once closed, the kernel hands its
    // number to the next pseudo-terminal anyone opens, and a link left
    // behind would lead a program to somebody else's port.
    RemoveLink();
    ClosePty();
}

// Every terminal path served is remembered, even without a link, so RemoveLink can still recognise
// an older link of this simulator after the terminal was replaced.
void UnitSimulator::PublishLink() {
    ptyPaths_.push_back(ptyPath_);
    if (options_.linkPath.empty())
        return;
    namespace fs = std::filesystem;
    const fs::path link(options_.linkPath);
    std::error_code ec;
    if (link.has_parent_path())
        fs::create_directories(link.parent_path(), ec);
    if (ec) {
        throw ESimulator("cannot create the folder " + link.parent_path().string() + ": " +
                         ec.message());
    }
    struct stat st {};
    // A regular file or folder at the path is refused rather than overwritten.
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        throw ESimulator(link.string() + " exists and is not a symbolic link");
    }
    // A link under a temporary name renamed over the old one: a program
    // opening the path never finds it missing or half made.
    const std::string tmp = link.string() + ".new-" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    // The process id in the temporary name keeps simulators in different processes from clashing.
    if (::symlink(ptyPath_.c_str(), tmp.c_str()) != 0) {
        throw ESimulator(ErrnoText(kNoLinkText + tmp));
    }
    if (::rename(tmp.c_str(), link.c_str()) != 0) {
        const std::string err = ErrnoText(kNoLinkText + link.string());
        ::unlink(tmp.c_str());
        throw ESimulator(err);
    }
}

// A missing path, or one that is not a link, is left alone. A target longer than 511 characters is
// cut short and matches no remembered path.
void UnitSimulator::RemoveLink() {
    if (options_.linkPath.empty())
        return;
    char target[512];
    const ssize_t n = ::readlink(options_.linkPath.c_str(), target, sizeof target - 1);
    if (n < 0)
        return;
    target[n] = '\0';
    // Only our own link: another simulator may have taken the path over.
    for (const auto& p : ptyPaths_) {
        if (p == target) {
            ::unlink(options_.linkPath.c_str());
            return;
        }
    }
}

void UnitSimulator::Run() {
    // Wake-ups at the characters' deadlines, not up to 50 us after them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // The lock is held except while waiting, so engine and terminal state change only under m_.
    std::unique_lock lk(m_);
    while (!stop_) {
        if (request_ != Request::None)
            HandleRequest();
        const auto now = SimClock::now();
        const UnitEngine::Output out = engine_.Step(now);
        // While unplugged, reply characters the engine releases go nowhere.
        if (!out.send.empty() && plugged_)
            WriteLine(out.send);
        // The engine's unplug event drops queued work at once, then the grace period starts.
        if (out.unplug && plugged_) {
            // The cable comes out after the program has the last reply: the
            // kernel throws away unread input when the port hangs up.
            engine_.DropLine(now, "unplugging");
            unplugAt_ = now + kUnplugGrace;
        }
        // The port closes when the grace period ends or the program has read all its input,
        // whichever comes first.
        if (unplugAt_ && (now >= *unplugAt_ || SlaveInputEmpty())) {
            unplugAt_.reset();
            Disconnect();
            continue;
        }
        cv_.notify_all();

        // During the grace period this time is overridden by a 1 ms check of whether the program
        // has read its input.
        std::optional<SimClock::time_point> due = engine_.NextDue();
        if (unplugAt_)
            due = now + std::chrono::milliseconds(1);
        // While a program holds the port, look now and then whether it still does.
        if (ReleaseStaleExclusivity() && (!due || *due > now + kExclusivityCheck)) {
            // ReleaseStaleExclusivity is true while a live program holds the port exclusively. The
            // 20 ms check then caps the wait, so a holder that dies is noticed.
            due = now + kExclusivityCheck;
        }
        // ppoll ignores a negative descriptor, so while unplugged or during the grace period
        // nothing more is read from the program.
        const int master = plugged_ && !unplugAt_ ? master_ : -1;
        lk.unlock();
        pollfd fds[2] = {{wake_, POLLIN, 0}, {master, POLLIN, 0}};
        if (!due) {
            ::ppoll(fds, 2, nullptr, nullptr);
        } else {
            const timespec left = ToTimespec(*due - SimClock::now());
            // A zero return means the timeout ran out. The absolute sleep then waits out any part
            // of the span not yet passed, so the thread runs no earlier than due; this needs
            // SimClock's epoch to be that of CLOCK_MONOTONIC. clock_nanosleep returns the error
            // number instead of setting errno, hence the direct comparison with EINTR.
            if (::ppoll(fds, 2, &left, nullptr) == 0) {
                // Pacing runs to absolute deadlines, so lateness never adds up.
                const timespec at = ToTimespec(due->time_since_epoch());
                while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
                }
            }
        }
        // The time is taken before relocking, so bytes are stamped when they were seen, not after
        // the wait for the lock.
        const auto readAt = SimClock::now();
        lk.lock();
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            [[maybe_unused]] const auto n = ::read(wake_, &v, sizeof v);
        }
        // The poll results are used only if the polled descriptor is still the current master.
        if (master >= 0 && master == master_) {
            if (fds[1].revents & POLLIN) {
                ReadLine(readAt);
            } else if (fds[1].revents & (POLLHUP | POLLERR)) {
                HangUp();
            }
        }
    }
    cv_.notify_all();
}

// The master is drained until EAGAIN. End of file or any other error counts as a hang-up, which is
// handled after the bytes are passed on. All bytes read in one call share the timestamp at.
void UnitSimulator::ReadLine(SimClock::time_point at) {
    std::string got;
    char buf[4096];
    bool hungUp = false;
    for (;;) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            hungUp = n == 0 || errno != EAGAIN;
            break;
        }
    }
    if (!got.empty())
        engine_.Receive(got, at);
    if (hungUp)
        HangUp();
}

// A full buffer ends the write with EAGAIN, and the remainder is counted as dropped. EIO is
// treated as a hang-up.
void UnitSimulator::WriteLine(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (done < bytes.size()) {
        // No flow control on the line: what the far end cannot take is lost.
        const int err = errno;
        engine_.Dropped(bytes.size() - done);
        if (err == EIO)
            HangUp();
    }
}

void UnitSimulator::HangUp() {
    // Our own slave descriptor keeps the port alive, so a hang-up means the
    // terminal was hung up under it (a program that made the port its
    // controlling terminal, then exited). Take the port back.
    const auto now = SimClock::now();
    if (slave_ >= 0)
        ::close(slave_);
    // If the slave reopens and the master shows no hang-up, the same terminal and link are kept.
    // Otherwise the whole terminal is replaced, queued work is dropped and a new link is
    // published. A failed replacement is only logged and leaves the simulator unplugged.
    slave_ = ::open(ptyPath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    pollfd p{master_, POLLIN, 0};
    ::poll(&p, 1, 0);
    if (slave_ >= 0 && !(p.revents & (POLLHUP | POLLERR))) {
        Log("the port was hung up; re-opened it");
        engine_.GetTranscript().Note(now, "port hung up; re-opened");
        return;
    }
    Disconnect();
    engine_.DropLine(now, "port hung up");
    try {
        OpenPty();
        PublishLink();
        Log("the port was hung up; now serving " + ptyPath_);
        engine_.GetTranscript().Note(now, "port hung up; replaced by " + ptyPath_);
    } catch (const std::exception& e) {
        Log(std::string("the port was hung up and could not be replaced: ") + e.what());
    }
}

// Unplug acts only when plugged and Plug only when unplugged; either way the request completes. An
// unplug cancels a pending grace-period unplug. An error is stored with the request's sequence
// number, so only the caller that posted that request throws it.
void UnitSimulator::HandleRequest() {
    const auto now = SimClock::now();
    try {
        if (request_ == Request::Unplug && plugged_) {
            unplugAt_.reset();
            Disconnect();
            engine_.DropLine(now, "unplugged");
            Note("port closed (unplugged)");
        } else if (request_ == Request::Plug && !plugged_) {
            OpenPty();
            PublishLink();
            Note("port plugged in as " + ptyPath_);
        }
    } catch (const std::exception& e) {
        requestError_ = e.what();
        errorSeq_ = requestSeq_;
    }
    request_ = Request::None;
    doneSeq_ = requestSeq_;
    cv_.notify_all();
}

// Requests run one at a time: the caller waits for the slot, numbers its request, wakes the thread
// and waits until that number is done. It must not run on the simulator thread, which is the one
// that would handle the request. It returns silently once the simulator is stopping.
void UnitSimulator::Post(Request request) {
    std::unique_lock lk(m_);
    cv_.wait(lk, [&] { return request_ == Request::None || stop_; });
    if (stop_)
        return;
    request_ = request;
    const std::uint64_t seq = ++requestSeq_;
    Wake();
    cv_.wait(lk, [&] { return doneSeq_ >= seq || stop_; });
    if (errorSeq_ == seq)
        throw ESimulator(requestError_);
}

// A failed ioctl counts as empty, so the unplug goes ahead rather than waiting out the grace
// period.
bool UnitSimulator::SlaveInputEmpty() const {
    // poll pushes the kernel's pending pty buffer into the queue first.
    pollfd p{slave_, POLLIN, 0};
    ::poll(&p, 1, 0);
    int queued = 0;
    return ::ioctl(slave_, FIONREAD, &queued) != 0 || queued == 0;
}

// Returns true only when the exclusive mark is held by a live program. A stale mark is cleared and
// false is returned. The flock test succeeds only when no other open of the port holds the lock.
bool UnitSimulator::ReleaseStaleExclusivity() const {
    if (slave_ < 0)
        return false;
    int exclusive = 0;
    if (::ioctl(slave_, TIOCGEXCL, &exclusive) != 0 || exclusive == 0)
        return false;
    // A program holding the port holds its lock too; the kernel drops the
    // lock when the program dies, but our own descriptor keeps the terminal,
    // and with it the exclusive mark, alive. A mark nobody holds is stale
    // and would refuse the next program.
    if (::flock(slave_, LOCK_EX | LOCK_NB) != 0)
        return true;
    ::ioctl(slave_, TIOCNXCL);
    ::flock(slave_, LOCK_UN);
    return false;
}

// Called with m_ held, from the wait predicates. It also clears a stale exclusive mark as a side
// effect.
bool UnitSimulator::IdleNow() const {
    ReleaseStaleExclusivity();
    if (!engine_.Idle() || unplugAt_)
        return false;
    if (!plugged_)
        return true;
    // Bytes a program wrote that the unit thread has not read yet, or a
    // hang-up it has not handled; poll also pushes the kernel's pending pty
    // buffer through first.
    pollfd p{master_, POLLIN, 0};
    return !(::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)));
}

// Returns false on timeout. The predicate is rechecked on each notify, which Run sends on every
// loop.
bool UnitSimulator::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, timeout, [&] { return IdleNow(); });
}

// Malformed lines count too, because the engine counts every line it completes.
bool UnitSimulator::WaitForLines(std::uint64_t lines, std::chrono::milliseconds timeout) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, timeout, [&] { return engine_.Stats().lines >= lines && IdleNow(); });
}

UnitStats UnitSimulator::Stats() const {
    std::lock_guard lk(m_);
    return engine_.Stats();
}

// Read without the lock: linkPath is fixed once the constructor has made it absolute.
std::string UnitSimulator::PortPath() const {
    if (!options_.linkPath.empty())
        return options_.linkPath;
    return PtyPath();
}

std::string UnitSimulator::PtyPath() const {
    std::lock_guard lk(m_);
    return ptyPath_;
}

std::string UnitSimulator::StorePath() const {
    return options_.storePath;
}

std::vector<TagInfo> UnitSimulator::Tags() const {
    std::lock_guard lk(m_);
    const TagStore& store = engine_.Store();
    std::vector<TagInfo> out;
    for (const auto& id : store.Ids()) {
        out.push_back({id, TagStore::IdText(id), store.InField() == id});
    }
    return out;
}

std::optional<std::string> UnitSimulator::TagInField() const {
    std::lock_guard lk(m_);
    return engine_.Store().InField();
}

// The id is normalised before locking, and the note is written only after the store has accepted
// the change.
void UnitSimulator::PutInField(std::string_view id) {
    const std::string key = TagStore::NormaliseId(id);
    std::lock_guard lk(m_);
    engine_.Store().PutInField(key);
    Note("tag " + key + " put in the field");
}

void UnitSimulator::TakeOut() {
    std::lock_guard lk(m_);
    engine_.Store().TakeOut();
    Note("tag taken out of the field");
}

// Without a production day, the tag gets today's.
std::string UnitSimulator::CreateTag(std::optional<std::uint16_t> productionDay,
                                     std::optional<std::uint16_t> serial) {
    const std::uint16_t day = productionDay ? *productionDay : TodayTagDay();
    std::lock_guard lk(m_);
    const std::string id = engine_.Store().Create(day, serial);
    Note("tag " + id + " created");
    return id;
}

std::string UnitSimulator::AddTag(const TagBlocks& blocks) {
    std::lock_guard lk(m_);
    const std::string id = engine_.Store().Add(blocks);
    Note("tag " + id + " added");
    return id;
}

void UnitSimulator::DeleteTag(std::string_view id) {
    const std::string key = TagStore::NormaliseId(id);
    std::lock_guard lk(m_);
    engine_.Store().Remove(key);
    Note("tag " + key + " deleted");
}

TagBlocks UnitSimulator::GetBlocks(std::string_view id) const {
    const std::string key = TagStore::NormaliseId(id);
    std::lock_guard lk(m_);
    return engine_.Store().Blocks(key);
}

void UnitSimulator::SetBlocks(std::string_view id, const TagBlocks& blocks) {
    const std::string key = TagStore::NormaliseId(id);
    std::lock_guard lk(m_);
    engine_.Store().SetBlocks(key, blocks);
    Note("tag " + key + " blocks set");
}

void UnitSimulator::SetBlock(std::string_view id, int block, std::string_view data) {
    const std::string key = TagStore::NormaliseId(id);
    std::lock_guard lk(m_);
    engine_.Store().SetBlock(key, block, data);
    Note("tag " + key + " block " + std::to_string(block) + " set to " + std::string(data));
}

int UnitSimulator::AddFault(const Fault& fault) {
    std::lock_guard lk(m_);
    const int id = engine_.AddFault(fault, SimClock::now());
    Wake(); // an event fault with after=0 happens now
    return id;
}

int UnitSimulator::AddFault(std::string_view text) {
    return AddFault(ParseFault(text));
}

// The note is written even for an unknown id, which returns false.
bool UnitSimulator::ClearFault(int id) {
    std::lock_guard lk(m_);
    Note("fault #" + std::to_string(id) + " cleared");
    return engine_.ClearFault(id);
}

void UnitSimulator::ClearFaults() {
    std::lock_guard lk(m_);
    Note("all faults cleared");
    engine_.ClearFaults();
}

std::vector<FaultState> UnitSimulator::Faults() const {
    std::lock_guard lk(m_);
    return engine_.Faults();
}

WireTiming UnitSimulator::Timing() const {
    std::lock_guard lk(m_);
    return engine_.Timing();
}

// The wake makes the thread recompute when it next has to run.
void UnitSimulator::SetTiming(const WireTiming& timing) {
    std::lock_guard lk(m_);
    engine_.SetTiming(timing);
    Wake();
}

bool UnitSimulator::Plugged() const {
    std::lock_guard lk(m_);
    return plugged_;
}

void UnitSimulator::Unplug() {
    Post(Request::Unplug);
}
void UnitSimulator::Plug() {
    Post(Request::Plug);
}

void UnitSimulator::StartTranscript(const std::string& path) {
    std::lock_guard lk(m_);
    engine_.GetTranscript().Start(SimClock::now(), path);
}

void UnitSimulator::StopTranscript() {
    std::lock_guard lk(m_);
    engine_.GetTranscript().Stop();
}

bool UnitSimulator::TranscriptOn() const {
    std::lock_guard lk(m_);
    return engine_.GetTranscript().On();
}

std::vector<TranscriptEntry> UnitSimulator::TranscriptEntries() const {
    std::lock_guard lk(m_);
    return engine_.GetTranscript().Entries();
}

std::vector<std::string> UnitSimulator::ReceivedLines() const {
    std::lock_guard lk(m_);
    return engine_.GetTranscript().CommandLines();
}

std::string UnitSimulator::TranscriptText() const {
    std::lock_guard lk(m_);
    return engine_.GetTranscript().Text();
}

// Lists every block, then decodes blocks 1 onward joined together, leaving out block 0. It prints
// one padded line per field in kTagFields order, with names padded to 14 columns, so "SampStart"
// is followed by five spaces. Sample start and end show date and time on one line, or "(cleared)"
// when block 10 or 11 holds kClearedBlock. Time fields print nothing of their own.
std::string DescribeTag(const TagBlocks& blocks, const CodePage& codePage) {
    std::string out;
    std::string readAll;
    for (int i = 0; i < kTagBlockCount; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "block %02d %s\n", i, blocks[i].c_str());
        out += line;
        if (i > 0)
            readAll += blocks[i];
    }
    TagRecord r;
    DecodeTagBlocks(r, readAll, true, true, true);
    // Text fields go through the code page to UTF-8, then are escaped and quoted.
    auto text = [&codePage](const std::string& s) {
        return "\"" + Escape(codePage.ToUtf8(s)) + "\"";
    };
    auto field = [&](const char* name, const std::string& value) {
        char pad[24];
        std::snprintf(pad, sizeof pad, "%-14s", name);
        out += std::string(pad) + value + "\n";
    };
    auto date = [](const CivilDateTime& t) { return t.IsoDate(); };
    const bool startCleared = blocks[10] == kClearedBlock;
    const bool endCleared = blocks[11] == kClearedBlock;
    for (const TagFieldInfo& f : kTagFields) {
        switch (f.id) {
        case TagField::TagId: // digits and a dash, shown bare
            field(f.name, r.TagId);
            continue;
        case TagField::SampMode:
            field(f.name, std::to_string(r.SampMode) + (r.SampMode == 0   ? " (Pumped)"
                                                        : r.SampMode == 1 ? " (Diffusive)"
                                                                          : ""));
            continue;
        // A sample's date and time share one line, which a cleared block
        // replaces.
        case TagField::SampStartDate:
            field("SampStart", startCleared
                                   ? "(cleared)"
                                   : date(r.SampStartDate) + " " + r.SampStartTime.TimeText());
            continue;
        case TagField::SampEndDate:
            field("SampEnd",
                  endCleared ? "(cleared)" : date(r.SampEndDate) + " " + r.SampEndTime.TimeText());
            continue;
        default:
            break;
        }
        switch (f.kind) {
        case TagFieldKind::Text:
            field(f.name, text(r.*f.text));
            break;
        case TagFieldKind::Number:
            field(f.name, r.*f.text);
            break;
        case TagFieldKind::Index:
            field(f.name, std::to_string(r.*f.index));
            break;
        case TagFieldKind::Date:
            field(f.name, date(r.*f.moment));
            break;
        case TagFieldKind::Time: // on its date's line
            break;
        }
    }
    return out;
}

} // namespace qx::sim
