/*
 * Runs a line-based control protocol for a simulator over a Unix stream socket. ControlServer
 * binds the socket path and starts a thread that polls an eventfd wake handle, the listening
 * socket and every connected client; each complete newline-ended line a client sends goes through
 * ControlInterpreter::Execute, and the Result comes back as its output followed by a closing "ok"
 * or "error: ..." line. Execute splits the line into words and turns any exception, including
 * EUsage for bad arguments, into an error result. SendControlCommand is the client side: it sends
 * one line and reads until the reply's last line is a status line. The destructor must wake and
 * join the thread before it closes the descriptors the thread polls.
 */
#include "quendrix/sim/ControlChannel.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qx::sim {

namespace {

// Thrown for malformed arguments; Execute catches it as a std::exception like any other and
// reports its text as the error.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole text must be a base-10 number within [min, max]: "12x" fails because from_chars stops
// at 'x', and a leading blank or '+' fails because from_chars accepts neither.
long ParseNumber(const std::string& text, long min, long max, const char* what) {
    long v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || v < min ||
        v > max) {
        throw EUsage(std::string(what) + " must be a number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
    }
    return v;
}

// Accepts an ISO date or a plain day number; a date before TagEpoch or more than 0xFFFF days after
// it is refused, and anything that is not a date falls back to the number range 0 to 65535.
std::uint16_t ParseDay(const std::string& text) {
    if (auto t = CivilDateTime::FromIsoDate(text)) {
        t->second = 1; // a day as the tag holds it
        const std::uint32_t days = EncodeTagDate(*t);
        if (*t < TagEpoch() || days > 0xFFFF)
            throw EUsage("date " + text + " is out of the tag's range");
        return static_cast<std::uint16_t>(days);
    }
    return static_cast<std::uint16_t>(ParseNumber(text, 0, 0xFFFF, "production day"));
}

// No bound is checked here: the caller's word-count check must leave kTagBlockCount words from
// `first` on.
TagBlocks BlocksFrom(const std::vector<std::string>& words, size_t first) {
    TagBlocks b;
    for (int i = 0; i < kTagBlockCount; ++i)
        b[i] = words[first + static_cast<size_t>(i)];
    return b;
}

// Blocks joined by single spaces with a closing newline, the same layout "set ID B0 ... B13" and
// "add" read back in.
std::string BlocksLine(const TagBlocks& b) {
    std::string out;
    for (int i = 0; i < kTagBlockCount; ++i)
        out += (i ? " " : "") + b[i];
    return out + "\n";
}

// With wire timing on, the per-character time is whatever CharTime gives for the baud rate, shown
// in milliseconds.
std::string TimingText(const WireTiming& t) {
    if (!t.enabled)
        return "fast (no wire timing, no processing time)";
    char buf[96];
    std::snprintf(buf, sizeof buf, "wire %u baud (%.3f ms per character), %.3f ms processing",
                  t.baud, std::chrono::duration<double, std::milli>(t.CharTime()).count(),
                  std::chrono::duration<double, std::milli>(t.processing).count());
    return buf;
}

std::string FaultLine(const FaultState& f) {
    return "#" + std::to_string(f.id) + " " + FaultText(f.fault) +
           "  seen=" + std::to_string(f.seen) + " applied=" + std::to_string(f.applied) +
           (f.spent ? " spent" : "") + "\n";
}

std::string TagLine(const TagInfo& t) {
    return t.id + " " + t.idText + (t.inField ? " in-field" : "") + "\n";
}

} // namespace

// The status line always comes last, because SendControlCommand stops reading once the final line
// is "ok" or starts with "error: ".
std::string ControlInterpreter::Result::Reply() const {
    return output + (ok ? std::string("ok\n") : "error: " + error + "\n");
}

const char* ControlInterpreter::HelpText() {
    return "tags                       list the tags (TAG ID, as shown, in-field)\n"
           "show [ID]                  a tag's blocks and decoded fields (default: in the field)\n"
           "get [ID]                   a tag's 14 blocks on one line\n"
           "set ID N DATA              set block N (0-13, not 2) of a tag\n"
           "set ID B0 ... B13          set all 14 blocks (B2 must be the TAG ID)\n"
           "add B0 ... B13             add a tag with these blocks (TAG ID = B2)\n"
           "new [DAY] [SERIAL] [insert]  a blank tag; DAY as YYYY-MM-DD or days after 1 Jan 2000\n"
           "delete ID                  remove a tag from the store\n"
           "insert ID                  put a tag in the field\n"
           "remove                     take the tag out of the field\n"
           "fault SPEC                 set a fault, e.g. 'fault noanswer nth=3' (see README)\n"
           "faults                     list the faults with their counts\n"
           "unfault ID|all             clear one fault or all\n"
           "timing [fast|wire] [processing=MS] [baud=N]   show or change the timing\n"
           "transcript on [FILE]|off|show|commands         the character transcript\n"
           "unplug | plug              close the port / make a new one behind the link\n"
           "wait-idle [MS]             wait until every reply is out (default 10000 ms)\n"
           "stats | status             counters / overview\n"
           "quit                       stop the simulator\n";
}

// A blank line returns a default Result without running anything; an exception from the split, the
// parsers or the simulator becomes ok = false carrying its message.
ControlInterpreter::Result ControlInterpreter::Execute(std::string_view line) {
    try {
        const std::vector<std::string> words = SplitWords(line);
        if (words.empty())
            return {};
        return Run(words);
    } catch (const std::exception& e) {
        Result r;
        r.ok = false;
        r.error = e.what();
        return r;
    }
}

// n counts the words after the command; `need` throws EUsage with the usage text, and idOrField
// takes the normalised ID at word `at`, or the tag in the field when that word is absent, failing
// if the field is empty.
ControlInterpreter::Result ControlInterpreter::Run(const std::vector<std::string>& w) {
    Result r;
    const std::string& cmd = w[0];
    const size_t n = w.size() - 1; // arguments
    auto need = [&](bool ok, const char* usage) {
        if (!ok)
            throw EUsage(std::string("usage: ") + usage);
    };
    auto idOrField = [&](size_t at) {
        if (n >= at)
            return TagStore::NormaliseId(w[at]);
        const auto f = sim_.TagInField();
        if (!f)
            throw EUsage("no tag in the field; name one");
        return *f;
    };

    if (cmd == "help") {
        r.output = HelpText();
    } else if (cmd == "tags") {
        for (const auto& t : sim_.Tags())
            r.output += TagLine(t);
    } else if (cmd == "show") {
        need(n <= 1, "show [ID]");
        const std::string id = idOrField(1);
        r.output = "tag " + id + (sim_.TagInField() == id ? " (in the field)" : "") + "\n" +
                   DescribeTag(sim_.GetBlocks(id), codePage_);
    } else if (cmd == "get") {
        need(n <= 1, "get [ID]");
        r.output = BlocksLine(sim_.GetBlocks(idOrField(1)));
    } else if (cmd == "set") {
        // For n == 15 the words are set, ID and 14 blocks, so BlocksFrom starts at word 2.
        need(n == 3 || n == 15, "set ID N DATA | set ID B0 ... B13");
        if (n == 3) {
            // ParseNumber limits N to 0..13 before the simulator sees it.
            sim_.SetBlock(w[1], static_cast<int>(ParseNumber(w[2], 0, 13, "block")), w[3]);
        } else {
            sim_.SetBlocks(w[1], BlocksFrom(w, 2));
        }
    } else if (cmd == "add") {
        need(n == 14, "add B0 ... B13");
        const std::string id = sim_.AddTag(BlocksFrom(w, 1));
        r.output = id + " " + TagStore::IdText(id) + "\n";
    } else if (cmd == "new") {
        // "insert" may stand anywhere and is removed before counting, so "new today 7 insert"
        // leaves the day unset (as "today" or no DAY does), sets serial 7 and puts the new tag in
        // the field.
        bool insert = false;
        std::vector<std::string> args;
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "insert") {
                insert = true;
            } else {
                args.push_back(w[i]);
            }
        }
        need(args.size() <= 2, "new [DAY] [SERIAL] [insert]");
        std::optional<std::uint16_t> day, serial;
        if (!args.empty() && args[0] != "today")
            day = ParseDay(args[0]);
        if (args.size() == 2) {
            serial = static_cast<std::uint16_t>(ParseNumber(args[1], 0, 0xFFFF, "serial"));
        }
        const std::string id = sim_.CreateTag(day, serial);
        if (insert)
            sim_.PutInField(id);
        r.output = id + " " + TagStore::IdText(id) + (insert ? " in-field" : "") + "\n";
    } else if (cmd == "delete") {
        need(n == 1, "delete ID");
        sim_.DeleteTag(w[1]);
    } else if (cmd == "insert") {
        need(n == 1, "insert ID");
        sim_.PutInField(w[1]);
    } else if (cmd == "remove") {
        need(n == 0, "remove");
        sim_.TakeOut();
    } else if (cmd == "fault") {
        need(n >= 1, "fault KIND[=VALUE] [on=KINDS] [block=N] [after=K] [times=N] [nth=N]");
        // For example, "fault noanswer nth=3" becomes the spec "noanswer" "nth=3".
        std::string spec;
        for (size_t i = 1; i < w.size(); ++i) {
            // Re-quote so that blanks and escapes survive the second split.
            spec += (i > 1 ? " " : "") + std::string("\"") + w[i] + "\"";
        }
        // AddFault returns the new fault's id; its line is then found in Faults() so the reply
        // shows its counts.
        const int id = sim_.AddFault(spec);
        for (const auto& f : sim_.Faults()) {
            if (f.id == id)
                r.output = FaultLine(f);
        }
    } else if (cmd == "faults") {
        for (const auto& f : sim_.Faults())
            r.output += FaultLine(f);
    } else if (cmd == "unfault") {
        need(n == 1, "unfault ID|all");
        if (w[1] == "all") {
            sim_.ClearFaults();
        } else {
            // A leading '#' is dropped so "#3" and "3" name the same fault; ids from 1 to 2^30 are
            // accepted.
            const std::string id = w[1][0] == '#' ? w[1].substr(1) : w[1];
            if (!sim_.ClearFault(static_cast<int>(ParseNumber(id, 1, 1 << 30, "fault id")))) {
                throw EUsage("no fault #" + id);
            }
        }
    } else if (cmd == "timing") {
        // Starts from the current timing so settings not named stay as they are; words apply left
        // to right, so "wire fast" ends fast; a bad word throws before SetTiming, leaving the
        // timing unchanged.
        WireTiming t = sim_.Timing();
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "fast") {
                t.enabled = false;
            } else if (w[i] == "wire") {
                t.enabled = true;
            } else if (w[i].rfind("processing=", 0) == 0) {
                // 11 is the length of "processing=", as 5 is of "baud=" below.
                const std::string v = w[i].substr(11);
                char* end = nullptr;
                const double ms = std::strtod(v.c_str(), &end);
                // !(ms >= 0) also rejects NaN, and "inf" fails the 60000 limit; "processing=2.5"
                // gives 2500 microseconds.
                if (v.empty() || *end != '\0' || !(ms >= 0) || ms > 60000) {
                    throw EUsage("processing= takes milliseconds from 0 to 60000");
                }
                t.processing = std::chrono::microseconds(std::lround(ms * 1000));
            } else if (w[i].rfind("baud=", 0) == 0) {
                t.baud = static_cast<unsigned>(ParseNumber(w[i].substr(5), 50, 4000000, "baud"));
            } else {
                throw EUsage("usage: timing [fast|wire] [processing=MS] [baud=N]");
            }
        }
        // With no arguments the timing is only shown, not set again.
        if (n > 0)
            sim_.SetTiming(t);
        r.output = TimingText(t) + "\n";
    } else if (cmd == "transcript") {
        need(n >= 1, "transcript on [FILE] | off | show | commands");
        if (w[1] == "on") {
            need(n <= 2, "transcript on [FILE]");
            sim_.StartTranscript(n == 2 ? w[2] : std::string());
        } else if (w[1] == "off") {
            sim_.StopTranscript();
        } else if (w[1] == "show") {
            r.output = sim_.TranscriptText();
        } else if (w[1] == "commands") {
            for (const auto& l : sim_.ReceivedLines())
                r.output += "\"" + Escape(l) + "\"\n";
        } else {
            throw EUsage("usage: transcript on [FILE] | off | show | commands");
        }
    } else if (cmd == "unplug") {
        sim_.Unplug();
    } else if (cmd == "plug") {
        sim_.Plug();
        r.output = "serving " + sim_.PortPath() + "\n";
    } else if (cmd == "wait-idle") {
        need(n <= 1, "wait-idle [MS]");
        // 10000 ms when no limit is given; a wait that ends before the simulator is idle is
        // reported as an error.
        const long ms = n == 1 ? ParseNumber(w[1], 0, 3600000, "milliseconds") : 10000;
        if (!sim_.WaitIdle(std::chrono::milliseconds(ms))) {
            throw EUsage("not idle after " + std::to_string(ms) + " ms");
        }
    } else if (cmd == "stats") {
        const UnitStats s = sim_.Stats();
        r.output = "lines " + std::to_string(s.lines) + "\nmalformed " +
                   std::to_string(s.malformed) + "\ncommands " + std::to_string(s.commands) +
                   "\ndropped " + std::to_string(s.dropped) + "\nanswered " +
                   std::to_string(s.answered) + "\nunanswered " + std::to_string(s.unanswered) +
                   "\nbytes-received " + std::to_string(s.bytesReceived) + "\nbytes-sent " +
                   std::to_string(s.bytesSent) + "\nbytes-dropped " +
                   std::to_string(s.bytesDropped) + "\n";
    } else if (cmd == "status") {
        const auto field = sim_.TagInField();
        const auto tags = sim_.Tags();
        // Only faults not yet spent count as active.
        size_t active = 0;
        for (const auto& f : sim_.Faults())
            active += f.spent ? 0 : 1;
        r.output = "port " + sim_.PortPath() +
                   (sim_.Plugged() ? " -> " + sim_.PtyPath() + " (plugged in)" : " (unplugged)") +
                   "\nstore " + (sim_.StorePath().empty() ? "(memory only)" : sim_.StorePath()) +
                   ", " + std::to_string(tags.size()) + " tag(s)\nfield " +
                   (field ? *field + " " + TagStore::IdText(*field) : std::string("(empty)")) +
                   "\ntiming " + TimingText(sim_.Timing()) + "\nfaults " + std::to_string(active) +
                   " active\ntranscript " + (sim_.TranscriptOn() ? "on" : "off") + "\n";
    } else if (cmd == "quit" || cmd == "exit") {
        r.quit = true;
    } else {
        throw EUsage("unknown command '" + cmd + "' (try 'help')");
    }
    return r;
}

// The path must fit sun_path together with its terminating null; with a 108-byte sun_path that is
// at most 107 characters.
ControlServer::ControlServer(UnitSimulator& sim, CodePage codePage, std::string socketPath,
                             std::function<void()> onQuit)
    : interpreter_(sim, std::move(codePage)), path_(std::move(socketPath)),
      onQuit_(std::move(onQuit)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof addr.sun_path) {
        throw ESimulator("control socket path must be 1 to " +
                         std::to_string(sizeof addr.sun_path - 1) + " characters: " + path_);
    }
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    struct stat st {};
    // lstat looks at the path itself, so a symbolic link there counts as "not a socket" and stops
    // startup rather than being unlinked.
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            throw ESimulator(path_ + " exists and is not a socket");
        ::unlink(path_.c_str()); // left by a simulator that was killed
    }
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Backlog of 8 pending connections; on any failure the socket is closed and the errno text
    // kept for the message.
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0) {
        const std::string err = std::strerror(errno);
        if (listen_ >= 0)
            ::close(listen_);
        throw ESimulator("cannot listen on " + path_ + ": " + err);
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last, once the listening socket and wake handle it polls exist.
    thread_ = std::thread([this] { Run(); });
}

// Setting stop_ alone would not end a poll with no timeout; the eventfd write wakes it, and the
// join must come before the descriptors the thread uses are closed.
ControlServer::~ControlServer() {
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(listen_);
    ::close(wake_);
    ::unlink(path_.c_str());
}

// fds is rebuilt each pass as wake, listener, then the clients in the order of `clients`, so
// fds[i] belongs to clients[i - 2].
void ControlServer::Run() {
    struct Client {
        int fd;
        std::string in;
    };
    std::vector<Client> clients;
    while (!stop_) {
        std::vector<pollfd> fds{{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
        for (const auto& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        // A failed poll, such as one interrupted by a signal, just loops and rechecks stop_.
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            // A client accepted here has no fds entry yet, so it is first polled on the next pass.
            if (fd >= 0)
                clients.push_back({fd, {}});
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Client& c = clients[i - 2];
            char buf[4096];
            const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
            // 0 is an orderly close and a negative value is an error; both drop the client along
            // with any unfinished line, marked with fd -1 so indices stay valid until the erase
            // below.
            if (got <= 0) {
                ::close(c.fd);
                c.fd = -1;
                continue;
            }
            c.in.append(buf, static_cast<size_t>(got));
            size_t nl;
            // Every complete line runs in arrival order; a trailing partial line stays in c.in
            // until its newline arrives.
            while ((nl = c.in.find('\n')) != std::string::npos) {
                const std::string line = c.in.substr(0, nl);
                c.in.erase(0, nl + 1);
                const auto result = interpreter_.Execute(line);
                // Before the reply, so that "ok" means the quit is under way.
                if (result.quit && onQuit_)
                    onQuit_();
                // MSG_NOSIGNAL makes a client that has gone away produce an error return instead
                // of SIGPIPE.
                const std::string reply = result.Reply();
                ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
    for (const auto& c : clients)
        ::close(c.fd);
}

// One connection per command: the line is sent with its newline, then the reply is read back in
// full.
std::string SendControlCommand(const std::string& socketPath, std::string_view line) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof addr.sun_path)
        throw ESimulator("socket path too long");
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const std::string err = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        throw ESimulator("cannot reach the control socket " + socketPath + ": " + err);
    }
    const std::string out = std::string(line) + "\n";
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    std::string reply;
    char buf[4096];
    // The reply is complete when its last line is "ok" or "error: ...".
    auto complete = [&reply] {
        // "ok\n" is the shortest complete reply; the last line starts after the newline before the
        // final one, so "tag 1\nok\n" yields "ok\n", and a lone "error: no fault #3\n" is taken
        // whole.
        if (reply.size() < 3 || reply.back() != '\n')
            return false;
        const size_t prev = reply.rfind('\n', reply.size() - 2);
        const std::string last = reply.substr(prev == std::string::npos ? 0 : prev + 1);
        return last == "ok\n" || last.rfind("error: ", 0) == 0;
    };
    // Also stops when the server closes or recv fails, returning whatever arrived, which may lack
    // its status line.
    while (!complete()) {
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0)
            break;
        reply.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    return reply;
}

} // namespace qx::sim
