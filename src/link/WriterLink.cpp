/*
 * Implements the writer unit's serial protocol on top of a TComPort and a Clock. Each exchange
 * clears both port buffers and sends one command through Send, which traces it. The reply is
 * collected through ReadChars, which reads one character at a time until the count or the time
 * budget is reached, and ReadTrimmed trims it for comparison with "ack". WriteBlock repeats its
 * exchange up to kWriteAttempts times, and ReadAllBlocks reads the data only after an
 * acknowledgement.
 */
#include "quendrix/link/WriterLink.h"

#include "quendrix/base/Text.h"
#include "quendrix/link/ComName.h"

#include <cstdio>
#include <cstdlib>

namespace qx {

std::string BuildWriteCommand(int block, std::string_view data) {
    // Pads with two zeros and keeps the last two characters: block 7 gives "007" and then "07",
    // and block 123 gives "23".
    const std::string digits = "00" + std::to_string(block);
    std::string command = ":wn";
    command += digits.substr(digits.size() - 2);
    command += data;
    command += '\n';
    return command;
}

std::string EscapeLinkText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte >= 0x20 && byte < 0x7F) {
                out += c;
            } else {
                // Holds the four characters of \xHH plus the terminating NUL, e.g. byte 0 becomes
                // \x00.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                out += hex;
            }
        }
    }
    return out;
}

TWriterLink::TWriterLink(TComPort& port, Clock& clock, std::function<void()> pump)
    : port_(port), clock_(clock), pump_(std::move(pump)) {}

void TWriterLink::OpenPort(int portNumber) {
    port_.SetPort(ComName(portNumber));
    port_.Open();
}

void TWriterLink::ClosePort() {
    port_.Close();
}

std::string TWriterLink::ReadChars(unsigned count, unsigned budgetMs) {
    std::string result;
    unsigned received = 0;
    const std::int64_t start = clock_.NowMs();
    while (received < count) {
        // The time is checked only between reads, so a read that started just before the budget
        // ran out still completes.
        if (std::llabs(clock_.NowMs() - start) >= static_cast<long long>(budgetMs))
            break;
        // Re-set on a pass only when they differ, so every read in this loop waits at most 10 + 2
        // ms.
        if (port_.ReadTotalConstant() != kReadTotalConstantMs)
            port_.SetReadTotalConstant(kReadTotalConstantMs);
        if (port_.ReadTotalMultiplier() != kReadTotalMultiplierMs)
            port_.SetReadTotalMultiplier(kReadTotalMultiplierMs);
        // Empty when nothing arrived within the read time-out; the loop then tries again until the
        // count or budget is reached.
        const std::string got = port_.ReadText(1);
        if (!got.empty()) {
            result += got[0];
            ++received;
            if (trace_)
                trace_(LinkDirection::Received, std::string_view(got).substr(0, 1), clock_.NowMs());
        }
    }
    return result;
}

std::string TWriterLink::ReadTrimmed(unsigned count, unsigned budgetMs) {
    return TrimText(ReadChars(count, budgetMs));
}

void TWriterLink::Send(const std::string& text) {
    // The time is taken before the write, so the trace shows when sending started.
    const std::int64_t at = clock_.NowMs();
    port_.WriteText(text);
    if (trace_)
        trace_(LinkDirection::Sent, text, at);
}

std::string TWriterLink::SendCommand(const std::string& command) {
    port_.ClearBuffers(true, true);
    Send(command);
    return ReadTrimmed(3, kAckWaitMs);
}

UnitReply TWriterLink::SendCommand(UnitCommand command) {
    // Any command other than Reset or Config1 sends the Config2 text.
    const char* text = command == UnitCommand::Reset     ? kResetCommand
                       : command == UnitCommand::Config1 ? kConfig1Command
                                                         : kConfig2Command;
    UnitReply reply;
    reply.text = SendCommand(std::string(text));
    reply.acknowledged = reply.text == kAckReply;
    return reply;
}

void TWriterLink::ResetUnit() {
    SendCommand(kResetCommand);
}

bool TWriterLink::WriteBlock(int block, const std::string& data) {
    port_.ClearBuffers(true, true);
    const std::string command = BuildWriteCommand(block, data);
    bool written = false;
    // Stops at the first attempt whose trimmed reply equals "ack".
    for (int attempt = 1; attempt <= kWriteAttempts && !written; ++attempt) {
        Send(command);
        written = ReadTrimmed(3, kAckWaitMs) == kAckReply;
        if (!written)
            clock_.SleepMs(kFailedAttemptPauseMs);
        if (pump_)
            pump_();
    }
    return written;
}

std::string TWriterLink::ReadAllBlocks(unsigned ackWaitMs) {
    port_.ClearBuffers(true, true);
    Send(kReadAllCommand);
    // Without an acknowledgement, returns empty at once without waiting for data.
    if (ReadTrimmed(3, ackWaitMs) != kAckReply)
        return {};
    return ReadTrimmed(kReadDataLength, kReadDataWaitMs);
}

} // namespace qx
