// A writer unit with one tag, answering through a FakeComPort on virtual
// time: ":wnNN<data>\n" stores the block and answers "ack", ":r13\n" answers
// "ack" and blocks 1 to 13, ":x\n" answers "ack". Faults are set per test.
#pragma once

#include "OpsFakes.h"
#include "quendrix/tag/TagCodec.h"
#include "quendrix/testing/FakeComPort.h"

#include <array>
#include <climits>
#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace qx::test {

class FakeTagUnit {
public:
    // Installs itself as the port's responder; every command goes to the journal.
    FakeTagUnit(FakeComPort& port, Journal& journal);

    std::array<std::string, kTagBlockCount> blocks;
    bool tagPresent = true;

    // Writes to a block that go unanswered and are not carried out, one
    // count per attempt; kForever for a block the unit never takes.
    static constexpr int kForever = INT_MAX;
    std::map<int, int> unansweredWrites;
    // Blocks whose writes are acknowledged but change nothing.
    std::set<int> stuckBlocks;
    // The tag leaves the field after this many acknowledged block writes.
    int removeAfterWrites = -1;
    // The n-th read (from 1) sends only this many data characters.
    std::map<int, std::size_t> readLength;
    // The n-th read (from 1) is not answered at all.
    std::set<int> unansweredReads;
    // Before the n-th command (from 1) is answered, the port vanishes.
    int unplugAtCommand = -1;
    // When the unit's replies start after the command.
    std::int64_t replyDelayMs = 1;

    int blockWrites = 0; // acknowledged block writes
    int reads = 0;

    // "0000019A" ... : blocks 1 to 13 as the read command returns them.
    std::string ReadAllText() const;

private:
    void Respond(FakeComPort& port, const std::string& command, int number);

    Journal& journal_;
};

} // namespace qx::test
