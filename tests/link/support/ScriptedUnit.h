// A unit on the master side of a Pty, answering each command (the bytes up
// to a line feed) from a script, on its own thread.
#pragma once

#include "Pty.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx::testing {

struct UnitReply {
    std::string text;    // sent back, all at once
    int delayMs = 0;     // after the command's line feed
    bool hangUp = false; // then close the master: the unit vanishes
};

class ScriptedUnit {
public:
    using Script = std::function<UnitReply(const std::string& command)>;

    ScriptedUnit(Pty& pty, Script script);
    ~ScriptedUnit();
    ScriptedUnit(const ScriptedUnit&) = delete;
    ScriptedUnit& operator=(const ScriptedUnit&) = delete;

    // The commands received so far, each with its line feed.
    std::vector<std::string> Commands() const;

private:
    void Run();

    Pty& pty_;
    Script script_;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

} // namespace qx::testing
