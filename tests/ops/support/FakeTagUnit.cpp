/*
 * Implements the fake writer unit's side of the port. The constructor fills the tag's blocks and
 * hooks Respond into the FakeComPort, so that each command sent is journalled and answered on
 * virtual time. Each reply is shaped by the fault fields a test has set beforehand.
 */
#include "FakeTagUnit.h"

namespace qx::test {

FakeTagUnit::FakeTagUnit(FakeComPort& port, Journal& journal) : journal_(journal) {
    // Every block starts cleared except blocks 0 and 1, which hold their fixed texts.
    blocks.fill(kClearedBlock);
    blocks[0] = kBlock0Text;
    blocks[1] = kBlock1Text;
    port.SetResponder([this](FakeComPort& p, const std::string& command, int number) {
        Respond(p, command, number);
    });
}

std::string FakeTagUnit::ReadAllText() const {
    std::string text;
    // Block 0 is left out, so the text covers blocks 1 to kTagBlockCount-1.
    for (int b = 1; b < kTagBlockCount; ++b)
        text += blocks[static_cast<std::size_t>(b)];
    return text;
}

void FakeTagUnit::Respond(FakeComPort& port, const std::string& command, int number) {
    journal_.Add("tx " + Visible(command));
    // Replies are scheduled replyDelayMs after the moment the command arrived.
    const std::int64_t at = port.GetClock().NowMs() + replyDelayMs;
    // This is checked before the command is parsed, so the matching command gets no reply at all.
    if (number == unplugAtCommand) {
        port.UnplugAt(at);
        return;
    }
    if (command == ":x\n") {
        port.ArriveAt(at, "ack");
        return;
    }
    if (command == ":r13\n") {
        // The read count rises even with no tag present, so the numbers in unansweredReads and
        // readLength count every read attempt.
        ++reads;
        if (!tagPresent || unansweredReads.count(reads))
            return;
        std::string data = ReadAllText();
        if (auto it = readLength.find(reads); it != readLength.end())
            data.resize(it->second);
        port.ArriveAt(at, "ack" + data);
        return;
    }
    // The command is ":wn", a two-digit block number, eight data characters and a line feed. For
    // example, ":wn05ABCDEF01\n" stores "ABCDEF01" in block 5.
    if (command.size() == 14 && command.compare(0, 3, ":wn") == 0 && command[13] == '\n') {
        if (!tagPresent)
            return;
        const int block = std::stoi(command.substr(3, 2));
        if (auto it = unansweredWrites.find(block);
            it != unansweredWrites.end() && it->second > 0) {
            // A count is used up one per attempt, but kForever is never decremented.
            if (it->second != kForever)
                --it->second;
            return;
        }
        if (!stuckBlocks.count(block))
            blocks.at(static_cast<std::size_t>(block)) = command.substr(5, 8);
        port.ArriveAt(at, "ack");
        // Writes to stuck blocks count as well. A removeAfterWrites of -1 never matches, because
        // the count reaches 1 first.
        if (++blockWrites == removeAfterWrites)
            tagPresent = false;
    }
}

} // namespace qx::test
