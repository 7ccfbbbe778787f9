/*
 * Maps COM numbers to serial devices on POSIX systems. Entries() first takes the numbers
 * remembered as links named COMn in the program's ports folder, then gives each remaining UART,
 * ttyUSB and ttyACM found under the sysfs tty class the lowest free number, in that order. Every
 * lookup rebuilds this list, so an unremembered number can move as devices come and go until
 * Remember() stores it as a link to a by-id or by-path name. SharedById and UsbTwins flag a
 * remembered link whose by-id name now fits several identical adapters, and PosixComPort refuses
 * to open such an entry.
 */
#include "quendrix/link/ComPortMap.h"

#include "quendrix/link/ComName.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace fs = std::filesystem;

namespace {

// Device and inode of a node, so a ports link and a /dev path are matched by what they lead to
// rather than by their text.
struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId&) const = default;
};

// stat() follows symbolic links, so a link yields the id of its final target; a missing path or
// dangling link gives nullopt.
std::optional<FileId> IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// The first line of a small sysfs file, blanks trimmed; empty when unreadable.
std::string ReadAttribute(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    const auto begin = line.find_first_not_of(" \t\r\n");
    // Also covers a missing file: getline leaves the line empty, so the result is empty.
    if (begin == std::string::npos)
        return {};
    const auto end = line.find_last_not_of(" \t\r\n");
    return line.substr(begin, end - begin + 1);
}

// "ttyUSB12" with prefix "ttyUSB" gives 12.
std::optional<int> SuffixNumber(std::string_view name, std::string_view prefix) {
    // Takes one to six digits after the prefix, leading zeros included, so the value always fits
    // an int; "ttyS" alone or seven digits give nullopt.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 ||
        name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    int value = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

const char* UartTypeName(int type) {
    static constexpr const char* kNames[] = {"",       "8250",  "16450",   "16550", "16550A",
                                             "Cirrus", "16650", "16650V2", "16750", "Startech",
                                             "16C950", "16654", "16850",   "RSA"};
    // Index 0 and any value past the table give nullptr, which Describe turns into a bare "UART".
    return type > 0 && type < static_cast<int>(std::size(kNames)) ? kNames[type] : nullptr;
}

struct AutoDevice {
    int group; // 0 UART, 1 ttyUSB, 2 ttyACM: the numbering order
    int number;
    std::string name;
};

} // namespace

ComPortMap::ComPortMap(std::string programFolder, ComPortRoots roots)
    : portsFolder_((fs::path(programFolder) / "ports").string()), roots_(std::move(roots)) {}

bool ComPortMap::DevicePresent(const std::string& path) {
    struct stat st {};
    // stat() follows links, so a remembered link whose adapter is unplugged counts as absent; a
    // directory is never taken as a port.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

namespace {

// The USB device (its sysfs folder, the one with idVendor) above a tty.
std::optional<fs::path> UsbDeviceOf(const fs::path& sysTty) {
    std::error_code ec;
    // Resolving the sysfs device link gives the bus path, whose ancestors include the USB device
    // folder.
    fs::path dir = fs::canonical(sysTty / "device", ec);
    if (ec)
        return std::nullopt;
    // Checks the resolved folder and at most four of its ancestors; a tty with no idVendor within
    // that range is not treated as USB.
    for (int up = 0; up < 5 && !dir.empty(); ++up, dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", ec))
            return dir;
    }
    return std::nullopt;
}

class DeviceDescriber {
public:
    DeviceDescriber(const ComPortRoots& roots) : roots_(roots) {}

    // "UART 16550A", "USB serial: FTDI FT232R USB UART (0403:6001)", ...
    std::string Describe(const std::string& devicePath) const {
        const fs::path path(devicePath);
        const std::string name = path.filename().string();
        // Decided from the parent folder name alone, so a pts path needs no sysfs entry.
        if (path.parent_path().filename() == "pts")
            return "pseudo-terminal";
        // Only the file name is used, so a canonical /dev/ttyUSB0 is looked up as ttyUSB0; a name
        // unknown to sysfs gives an empty description.
        const fs::path sys = fs::path(roots_.sysClassTty) / name;
        std::error_code ec;
        if (!fs::exists(sys, ec))
            return {};
        if (SuffixNumber(name, "ttyS")) {
            // atoi gives 0 for a missing or non-numeric type, which yields a bare "UART".
            const auto type = std::atoi(ReadAttribute(sys / "type").c_str());
            const char* typeName = UartTypeName(type);
            return typeName ? std::string("UART ") + typeName : "UART";
        }
        if (SuffixNumber(name, "ttyUSB"))
            return "USB serial" + UsbDetails(sys);
        if (SuffixNumber(name, "ttyACM"))
            return "USB CDC-ACM" + UsbDetails(sys);
        return "serial device";
    }

private:
    // ": maker product (vendor:product)" from the USB device above the tty.
    static std::string UsbDetails(const fs::path& sysTty) {
        const auto usb = UsbDeviceOf(sysTty);
        if (!usb)
            return {};
        const fs::path& dir = *usb;
        std::string text;
        for (const char* attribute : {"manufacturer", "product"}) {
            const std::string value = ReadAttribute(dir / attribute);
            if (value.empty())
                continue;
            // Separates the two texts with one space only when both are present.
            text += text.empty() ? "" : " ";
            text += value;
        }
        const std::string ids =
            ReadAttribute(dir / "idVendor") + ":" + ReadAttribute(dir / "idProduct");
        // Both present give ": maker product (vid:pid)"; neither gives just ": vid:pid", the ids
        // being appended even when empty.
        return ": " + (text.empty() ? ids : text + " (" + ids + ")");
    }

    const ComPortRoots& roots_;
};

// The first entry of `folder` that leads to the same node as `device`.
std::optional<std::string> LinkTo(const fs::path& folder, const std::string& device) {
    const auto id = IdOf(device);
    if (!id)
        return std::nullopt;
    std::error_code ec;
    std::vector<std::string> names;
    // A missing folder sets ec and yields no entries, so the result is nullopt.
    for (const auto& item : fs::directory_iterator(folder, ec))
        if (IdOf(item.path().string()) == id)
            names.push_back(item.path().string());
    if (names.empty())
        return std::nullopt;
    // Several links may reach the same node; sorting makes every call pick the same one.
    std::sort(names.begin(), names.end());
    return names.front();
}

bool IsSystemConsole(const fs::path& sysClassTty, const std::string& name) {
    // The tty's own console flag, or a whole word of the space-separated active list equal to the
    // name, marks it; "ttyS1" does not match "ttyS10".
    if (ReadAttribute(sysClassTty / name / "console") == "Y")
        return true;
    const std::string active = ReadAttribute(sysClassTty / "console" / "active");
    std::size_t pos = 0;
    while (pos < active.size()) {
        const std::size_t end = std::min(active.find(' ', pos), active.size());
        if (active.compare(pos, end - pos, name) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

} // namespace

std::vector<ComPortEntry> ComPortMap::Entries() const {
    const DeviceDescriber describer(roots_);
    std::vector<ComPortEntry> entries;
    // Node ids of remembered ports, so the automatic pass never gives the same device a second
    // number.
    std::vector<FileId> claimed;
    std::error_code ec;

    for (const auto& item : fs::directory_iterator(portsFolder_, ec)) {
        const std::string name = item.path().filename().string();
        const auto number = ParseComName(name);
        // ParseComName ignores case, but only the uppercase COM prefix that Remember writes is
        // taken, and numbers above kProbedPorts are skipped.
        if (!number || *number > kProbedPorts || name.compare(0, 3, "COM") != 0)
            continue;
        ComPortEntry entry;
        entry.number = *number;
        entry.path = item.path().string();
        entry.source = ComPortSource::PortsFolder;
        std::error_code linkError;
        // device is the fully resolved target; a dangling link falls back to its own target text,
        // and a plain file to its path, so Describe still has a name.
        const fs::path resolved = fs::canonical(item.path(), linkError);
        if (!linkError) {
            entry.device = resolved.string();
        } else if (fs::is_symlink(item.symlink_status(linkError))) {
            entry.device = fs::read_symlink(item.path(), linkError).string();
        } else {
            entry.device = entry.path;
        }
        const std::string what = describer.Describe(entry.device);
        entry.description = "ports/" + name + (what.empty() ? "" : ", " + what);
        // twins counts distinct adapters sharing the link's by-id identity; it is 0 when the link
        // does not lead straight to a by-id name.
        const auto [byIdName, twins] = SharedById(item.path());
        if (twins > 1) {
            entry.conflict = "the name it was remembered by, " + byIdName + ", now fits " +
                             std::to_string(twins) +
                             " adapters of the same make and serial number, so it could be any "
                             "of them. Unplug the others, or delete ports/" +
                             name + " and choose the port again in Preferences";
            entry.description += "; refused: its name fits " + std::to_string(twins) + " adapters";
        }
        // A dangling link gives no id and claims nothing.
        if (auto id = IdOf(entry.path))
            claimed.push_back(*id);
        entries.push_back(std::move(entry));
    }

    std::vector<AutoDevice> devices;
    const fs::path sysClassTty(roots_.sysClassTty);
    // Devices are gathered first and numbered only after sorting, so directory order does not
    // affect the numbers.
    for (const auto& item : fs::directory_iterator(sysClassTty, ec)) {
        const std::string name = item.path().filename().string();
        if (auto n = SuffixNumber(name, "ttyS")) {
            // A ttyS node exists for every possible 8250 slot; only a known
            // UART type means hardware answers behind it. The system console
            // is never a unit's port.
            if (std::atoi(ReadAttribute(item.path() / "type").c_str()) == 0)
                continue;
            if (IsSystemConsole(sysClassTty, name))
                continue;
            devices.push_back({0, *n, name});
        } else if (auto n = SuffixNumber(name, "ttyUSB")) {
            devices.push_back({1, *n, name});
        } else if (auto n = SuffixNumber(name, "ttyACM")) {
            devices.push_back({2, *n, name});
        }
    }
    // UARTs come first, then ttyUSB, then ttyACM, each by kernel number: ttyUSB2 sorts after
    // ttyUSB1 and after every ttyS.
    std::sort(devices.begin(), devices.end(), [](const AutoDevice& a, const AutoDevice& b) {
        return a.group != b.group ? a.group < b.group : a.number < b.number;
    });

    // Sees every entry pushed so far, automatic ones included, so each number is handed out once.
    auto taken = [&](int number) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const ComPortEntry& e) { return e.number == number; });
    };
    // With ports/COM1 leading to ttyUSB0 and devices ttyS0, ttyUSB0 and ttyUSB1, ttyS0 gets 2,
    // ttyUSB0 is skipped as claimed, and ttyUSB1 gets 3.
    int next = 1;
    for (const auto& device : devices) {
        const std::string path = (fs::path(roots_.dev) / device.name).string();
        const auto id = IdOf(path);
        if (!id)
            continue; // listed by the kernel but no device node (yet)
        if (std::find(claimed.begin(), claimed.end(), *id) != claimed.end())
            continue;
        while (taken(next))
            ++next;
        ComPortEntry entry;
        entry.number = next;
        entry.path = path;
        entry.device = path;
        entry.description = describer.Describe(path);
        entry.source = device.group == 0   ? ComPortSource::Uart
                       : device.group == 1 ? ComPortSource::UsbSerial
                                           : ComPortSource::UsbAcm;
        entries.push_back(std::move(entry));
    }

    std::sort(entries.begin(), entries.end(),
              [](const ComPortEntry& a, const ComPortEntry& b) { return a.number < b.number; });
    return entries;
}

std::optional<ComPortEntry> ComPortMap::Find(int number) const {
    // Rebuilds the whole list on each call, so the answer reflects the devices present now.
    for (auto& entry : Entries()) {
        if (entry.number == number)
            return entry;
    }
    return std::nullopt;
}

int ComPortMap::UsbTwins(const std::string& ttyName) const {
    const fs::path sysClassTty(roots_.sysClassTty);
    // Adapters are twins when vendor, product and serial all match; adapters with no serial
    // therefore match on vendor and product alone.
    const auto identity = [](const fs::path& usb) {
        return ReadAttribute(usb / "idVendor") + ":" + ReadAttribute(usb / "idProduct") + ":" +
               ReadAttribute(usb / "serial");
    };
    const auto usb = UsbDeviceOf(sysClassTty / ttyName);
    // A tty with no USB device above it gives 0.
    if (!usb)
        return 0;
    const std::string wanted = identity(*usb);
    // One adapter may have several ttys (one per interface); it counts once.
    std::set<fs::path> devices;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(sysClassTty, ec)) {
        const std::string name = item.path().filename().string();
        if (!SuffixNumber(name, "ttyUSB") && !SuffixNumber(name, "ttyACM"))
            continue;
        if (const auto other = UsbDeviceOf(item.path()); other && identity(*other) == wanted)
            devices.insert(*other);
    }
    // Includes the adapter itself, so 1 means no twin is present.
    return static_cast<int>(devices.size());
}

std::pair<std::string, int> ComPortMap::SharedById(const fs::path& entry) const {
    // The entry's own link must lead straight to a by-id name: only then does
    // the number rest on a name that udev may give to another adapter.
    std::error_code ec;
    // Reads a single level of link: a ports link that reaches a by-id name only through another
    // link is not checked.
    const fs::path first = fs::read_symlink(entry, ec);
    if (ec)
        return {};
    const fs::path byId = (fs::path(roots_.dev) / "serial" / "by-id").lexically_normal();
    const fs::path name =
        (first.is_absolute() ? first : entry.parent_path() / first).lexically_normal();
    // Both sides are normalised, so the comparison holds however the link text spells the folder.
    if (name.parent_path() != byId)
        return {};
    // The tty whose device node the name leads to now.
    const auto id = IdOf(name.string());
    if (!id)
        return {};
    // Finds the tty whose /dev node the by-id name reaches; when none matches, the result is an
    // empty name with 0 twins.
    for (const auto& item : fs::directory_iterator(roots_.sysClassTty, ec)) {
        const std::string tty = item.path().filename().string();
        if (IdOf((fs::path(roots_.dev) / tty).string()) == id)
            return {name.string(), UsbTwins(tty)};
    }
    return {};
}

std::optional<std::string> ComPortMap::StableName(const ComPortEntry& entry) const {
    if (entry.source == ComPortSource::Uart)
        return entry.path; // built in: its name does not move
    const std::string tty = fs::path(entry.path).filename().string();
    const auto usb = UsbDeviceOf(fs::path(roots_.sysClassTty) / tty);
    if (!usb)
        return std::nullopt;
    // A by-id name leads to whichever adapter of that make, model and serial
    // number came last; only an adapter with no twin present keeps it for
    // sure. The USB path (the socket) tells twins apart.
    const bool ownName = !ReadAttribute(*usb / "serial").empty() && UsbTwins(tty) == 1;
    const fs::path serial = fs::path(roots_.dev) / "serial";
    // nullopt when no link in the chosen folder reaches the tty's node.
    return LinkTo(serial / (ownName ? "by-id" : "by-path"), entry.path);
}

std::optional<std::string> ComPortMap::Remember(const ComPortEntry& opened) const {
    // Entries that already come from a link are left as they are.
    if (opened.source == ComPortSource::PortsFolder)
        return std::nullopt;
    const auto stable = StableName(opened);
    if (!stable)
        return std::nullopt;
    std::error_code ec;
    // Errors are ignored here; if the folder cannot be made, symlink() fails below and nothing is
    // remembered.
    fs::create_directories(portsFolder_, ec);
    // The link holds the stable name as text, and Entries reads it back on its first pass under
    // the same number.
    const fs::path link = fs::path(portsFolder_) / ("COM" + std::to_string(opened.number));
    // Fails when another copy of the program remembered the number
    // meanwhile; its entry decides from then on.
    if (::symlink(stable->c_str(), link.c_str()) != 0)
        return std::nullopt;
    return link.string();
}

bool ComPortMap::IsPresent(int number) const {
    const auto entry = Find(number);
    // False when the number maps to nothing or its path no longer reaches a node.
    return entry && DevicePresent(entry->path);
}

std::vector<ComPortEntry> ComPortMap::PresentPorts() const {
    std::vector<ComPortEntry> present;
    for (auto& entry : Entries()) {
        // Drops automatic numbers above kProbedPorts and remembered ports whose device is gone.
        if (entry.number >= 1 && entry.number <= kProbedPorts && DevicePresent(entry.path))
            present.push_back(std::move(entry));
    }
    return present;
}

} // namespace qx
