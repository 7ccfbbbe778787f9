// The simulator's control language: one command per line, as typed on the
// program's standard input or sent over its control socket. Every command
// answers with zero or more lines of output and then a last line "ok" or
// "error: <message>", so a script can read until it sees one of those.
// The command set is in sim/README.md and in HelpText().
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/sim/UnitSimulator.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace qx::sim {

class ControlInterpreter {
public:
    struct Result {
        std::string output; // lines, each ended by "\n"
        bool ok = true;
        std::string error;
        bool quit = false;
        // The output followed by "ok\n" or "error: ...\n".
        std::string Reply() const;
    };

    // Tag texts are described for people in `codePage`.
    ControlInterpreter(UnitSimulator& sim, CodePage codePage)
        : sim_(sim), codePage_(std::move(codePage)) {}
    // Runs one command line. Never throws: errors come back in the result.
    Result Execute(std::string_view line);

    static const char* HelpText();

private:
    Result Run(const std::vector<std::string>& words);
    UnitSimulator& sim_;
    CodePage codePage_;
};

// Serves the control language on an AF_UNIX stream socket, any number of
// clients, one thread. A stale socket file is replaced; the file is removed
// again on destruction. `onQuit` runs (on the server thread) after a "quit".
class ControlServer {
public:
    ControlServer(UnitSimulator& sim, CodePage codePage, std::string socketPath,
                  std::function<void()> onQuit = {});
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const std::string& Path() const { return path_; }

private:
    void Run();

    ControlInterpreter interpreter_;
    std::string path_;
    std::function<void()> onQuit_;
    int listen_ = -1;
    int wake_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends one command line to a control socket and returns the reply (the
// lines up to and including "ok" or "error: ..."). Throws ESimulator when the
// socket cannot be reached.
std::string SendControlCommand(const std::string& socketPath, std::string_view line);

} // namespace qx::sim
