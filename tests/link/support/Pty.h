// A pseudo-terminal standing in for a serial device and its unit: the slave
// path is what the port under test opens, the master is the unit's side.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace qx::testing {

class Pty {
public:
    // holdSlave: keep a slave descriptor open as a real unit's tty would be,
    // so the terminal (and its settings) outlives the port's own descriptor.
    // The terminal is put in raw mode at once, so nothing is echoed.
    explicit Pty(bool holdSlave = true);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }
    int HeldSlave() const { return slave_; }

    // The unit vanishes, as when its USB cable is pulled.
    void CloseMaster();

    void Write(std::string_view bytes);
    // What the port sent within timeoutMs, stopping early once `until` bytes are in.
    std::string Read(int timeoutMs, std::size_t until = static_cast<std::size_t>(-1));
    // Bytes received by the slave side and not yet read by the port.
    int QueuedForPort() const;

private:
    std::atomic<int> master_{-1};
    int slave_ = -1;
    std::string slavePath_;
};

} // namespace qx::testing
