// The link driven by a fuzzed unit: a FakeComPort whose replies, timings,
// endless streams, vanishing and failures all come from the fuzzer's bytes.
// Whatever the unit does, each operation must end within its time bound and
// return a result of the documented shape, or raise EComPort; never hang,
// crash or return more than it may.
//
// Input: one byte for the number of operations (1 to 8), then for each
// operation a code byte and its argument bytes; every write the link makes
// takes a reply record from the same stream when it happens:
//   flags, delay (x4 ms), length, length bytes of reply text
//   flags & 3: ms between reply characters; & 4: the unit vanishes 40 ms
//   after the reply starts; & 8: the reply repeats without end; & 16: reads
//   fail from then on.
#include "quendrix/link/EComPort.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/testing/FakeComPort.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Take() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string TakeText(std::size_t length) {
        std::string text;
        while (length-- > 0 && pos_ < size_)
            text += static_cast<char>(data_[pos_++]);
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "link fuzz: %s\n", what);
        std::abort();
    }
}

bool IsTrimmed(const std::string& text) {
    return text.empty() || (static_cast<unsigned char>(text.front()) >= 33 &&
                            static_cast<unsigned char>(text.back()) >= 33);
}

void Reply(Bytes& in, qx::FakeComPort& port) {
    const std::uint8_t flags = in.Take();
    const std::int64_t at = port.GetClock().NowMs() + in.Take() * 4;
    const std::string text = in.TakeText(in.Take());
    if (flags & 4)
        port.UnplugAt(at + 40);
    if ((flags & 8) && !text.empty()) {
        port.StreamFrom(at, text, (flags & 3) + 1);
    } else {
        port.ArriveAt(at, text, flags & 3);
    }
    if (flags & 16)
        port.FailWith(qx::FakeComPort::Op::Read, EIO);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    qx::VirtualClock clock;
    qx::FakeComPort port(clock);
    int pumps = 0;
    qx::TWriterLink link(port, clock, [&] { ++pumps; });
    port.SetResponder([&](qx::FakeComPort& p, const std::string&, int) { Reply(in, p); });
    link.OpenPort(1);

    static const char* const kCommands[] = {qx::kResetCommand, qx::kConfig1Command,
                                            qx::kConfig2Command, qx::kReadAllCommand};
    const int operations = in.Take() % 8 + 1;
    for (int i = 0; i < operations; ++i) {
        const std::uint8_t code = in.Take();
        const int variant = code / 6;
        const std::int64_t start = clock.NowMs();
        const std::size_t writesBefore = port.Writes().size();
        const int pumpsBefore = pumps;
        try {
            switch (code % 6) {
            case 0: {
                const std::string reply = link.SendCommand(kCommands[variant % 4]);
                Check(reply.size() <= 3 && IsTrimmed(reply), "SendCommand reply shape");
                Check(clock.NowMs() - start < 500 + 12, "SendCommand time");
                break;
            }
            case 1:
                link.ResetUnit();
                Check(clock.NowMs() - start < 500 + 12, "ResetUnit time");
                break;
            case 2: {
                const bool written =
                    link.WriteBlock(variant % 14, "0000000" + std::to_string(variant % 10));
                const std::size_t attempts = port.Writes().size() - writesBefore;
                Check(attempts >= 1 && attempts <= 3, "WriteBlock attempts");
                Check(written || attempts == 3, "WriteBlock gave up early");
                Check(pumps - pumpsBefore == static_cast<int>(attempts), "WriteBlock pumps");
                Check(clock.NowMs() - start < 3 * (500 + 12 + 200), "WriteBlock time");
                break;
            }
            case 3: {
                const unsigned ackWait = in.Take() * 4u;
                const std::string blocks = link.ReadAllBlocks(ackWait);
                Check(blocks.size() <= 104 && IsTrimmed(blocks), "ReadAllBlocks shape");
                Check(clock.NowMs() - start < ackWait + 12 + 2000 + 12, "ReadAllBlocks time");
                break;
            }
            case 4: {
                const unsigned count = in.Take();
                const unsigned budget = in.Take() * 8u;
                const std::string chars = link.ReadChars(count, budget);
                Check(chars.size() <= count, "ReadChars count");
                if (count == 0 || budget == 0) {
                    Check(chars.empty() && clock.NowMs() == start,
                          "ReadChars read with nothing to do");
                } else {
                    Check(clock.NowMs() - start < budget + 12, "ReadChars time");
                }
                break;
            }
            default:
                link.ClosePort();
                Check(!port.IsOpen(), "ClosePort");
                link.OpenPort(variant % 64 + 1);
                Check(port.IsOpen() && port.Port() == "COM" + std::to_string(variant % 64 + 1),
                      "OpenPort");
                break;
            }
        } catch (const qx::EComPort&) {
            // A failing or vanished unit: the documented way out.
        }
        Check(pumps == pumpsBefore || code % 6 == 2, "only WriteBlock runs the pump");
    }
    return 0;
}
