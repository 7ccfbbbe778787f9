// COM port names. The program names its port "COM" + N; this map says which
// device each N is, and whether it is there.
//
// On Windows (ComPortMapWin.cpp) "COM" + N is the system's own device
// \\.\COMN. A number is present when opening it as the port is opened
// (reading and writing, not shared, existing only) succeeds, or fails with
// access denied (another program holds it). An entry's description is the
// system's friendly name ("USB Serial Port (COM3)") where the system has
// one. The ports/ folder and the rules below do not apply there.
//
// On Linux (ComPortMap.cpp):
// 1. A folder `ports/` beside the program may hold entries named COM1 to
//    COM64, normally symlinks to devices (a stable /dev/serial/by-id/... name,
//    or the simulated unit's pty). Such an entry decides what its number
//    means, even when its target is missing (the port is then absent).
// 2. Every other number goes to the machine's serial devices, in this order:
//    UARTs with hardware behind them (ttyS* whose sysfs `type` is not 0, the
//    system console excluded), then ttyUSB*, then ttyACM*, each group in
//    numeric order; they take the numbers that ports/ leaves free, from COM1
//    up. A device that a ports/ entry already leads to is not numbered again.
// So a PC whose only serial port is one USB adapter has it as COM1.
// 3. An automatic number is remembered once a port has been opened under it:
//    a link ports/COMn is made to the device's stable name, so that from
//    then on the number means that device, as rule 1 says, and never another
//    device that takes its place in the order. For a USB device that is its
//    /dev/serial/by-id name when no other adapter present has the same
//    vendor, product and serial number, and otherwise its /dev/serial/by-path
//    name (the USB socket): adapters of one make often share a serial number
//    ("0001"), or have none, and udev then points their one by-id name at
//    whichever came last. A built-in UART keeps its own name. A port that
//    fails to open is not remembered.
// 4. A ports/ entry that leads to a by-id name which now fits more than one
//    adapter present (a twin plugged in after the number was remembered) is
//    refused: the number could be either adapter, so it is not opened, and
//    the entry's `conflict` says why.
//
// Nothing is cached: every call looks at the machine afresh, so a device
// plugged in later is seen by the next call. The sysfs and /dev roots can be
// replaced so tests can stand in a machine's devices.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

struct ComPortRoots {
    std::string sysClassTty = "/sys/class/tty";
    std::string dev = "/dev";
};

// System: Windows's own COM device.
enum class ComPortSource { PortsFolder, Uart, UsbSerial, UsbAcm, System };

struct ComPortEntry {
    int number = 0;          // N of "COM" + N
    std::string path;        // what to open: ".../ports/COMn" or "/dev/ttyUSB0"
    std::string device;      // the device it leads to, symlinks resolved when they resolve
    std::string description; // short, for lists and tooltips: "USB serial: FTDI FT232R (0403:6001)"
    ComPortSource source = ComPortSource::PortsFolder;
    // Why the number is not opened although its device is there (rule 4),
    // for the user; empty when it may be opened.
    std::string conflict;
};

class ComPortMap {
public:
    // The presence probe covers COM1 to COM64, as the port list does.
    static constexpr int kProbedPorts = 64;

    // programFolder: the folder that holds the program (and its ports/ folder).
    explicit ComPortMap(std::string programFolder, ComPortRoots roots = {});

    // Every number that has a device, ascending (present or not).
    std::vector<ComPortEntry> Entries() const;
    // The device behind "COM" + number, if the number has one.
    std::optional<ComPortEntry> Find(int number) const;

    // Remembers the automatic number of a port that has just been opened
    // (rule 3) and returns the link it made; nothing for a ports/ entry, a
    // device without a stable name, or a folder that cannot be written (the
    // number then stays automatic).
    std::optional<std::string> Remember(const ComPortEntry& opened) const;

    // The presence probe. On Linux: the number has a device and the device's
    // node is there. Nothing is opened, since opening a serial device raises
    // its DTR and RTS lines and resets some devices; so a port that another
    // program holds, or that this user may not open, counts as present too.
    // On Windows: the open attempt described above.
    bool IsPresent(int number) const;
    // The present ports among COM1 to COM64, ascending; one look at the machine.
    std::vector<ComPortEntry> PresentPorts() const;

    // Looks at one path as IsPresent does: on Linux it leads, through any
    // links, to something that is not a folder; on Windows it opens, or
    // another program holds it.
    static bool DevicePresent(const std::string& path);

    const std::string& PortsFolder() const { return portsFolder_; }

private:
    // The name of the entry's device that does not change when devices are
    // plugged in or out, or nothing.
    std::optional<std::string> StableName(const ComPortEntry& entry) const;
    // How many USB devices present have the vendor, product and serial
    // number of the one above the tty `ttyName` (0 when it is no USB device).
    int UsbTwins(const std::string& ttyName) const;
    // For a ports/ entry that links straight to a /dev/serial/by-id name: that
    // name and how many adapters present share it (UsbTwins); else {"", 0}.
    std::pair<std::string, int> SharedById(const std::filesystem::path& entry) const;

    std::string portsFolder_;
    ComPortRoots roots_;
};

} // namespace qx
