// COM numbers on a machine made of files: a fake sysfs tty class, a fake /dev
// and a program folder with or without ports/.
#include "quendrix/link/ComPortMap.h"

#include "Pty.h"
#include "TempFolder.h"
#include "quendrix/link/ComName.h"
#include "quendrix/link/EComPort.h"
#include "quendrix/link/PosixComPort.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

class FakeMachine {
public:
    FakeMachine() {
        fs::create_directories(SysTty());
        fs::create_directories(Dev());
        fs::create_directories(Program());
    }

    fs::path SysTty() const { return root_ / "sys/class/tty"; }
    fs::path Dev() const { return root_ / "dev"; }
    fs::path Program() const { return root_ / "program"; }
    fs::path Ports() const { return Program() / "ports"; }
    ComPortMap Map() const { return ComPortMap(Program().string(), {SysTty(), Dev()}); }

    // A tty the kernel lists; with a device node unless told otherwise.
    void Tty(const std::string& name, bool node = true) {
        fs::create_directories(SysTty() / name);
        if (node)
            WriteFile(Dev() / name, "");
    }
    void Uart(const std::string& name, int type, bool console = false) {
        Tty(name);
        WriteFile(SysTty() / name / "type", std::to_string(type));
        WriteFile(SysTty() / name / "console", console ? "Y" : "N");
    }
    void UsbAdapter(const std::string& name) {
        Tty(name);
        const fs::path usb = root_ / "sys/devices/usb1/1-1";
        const fs::path port = usb / "1-1:1.0" / name;
        fs::create_directories(port);
        WriteFile(usb / "idVendor", "0403");
        WriteFile(usb / "idProduct", "6001");
        WriteFile(usb / "manufacturer", "FTDI");
        WriteFile(usb / "product", "FT232R USB UART");
        fs::create_directory_symlink(port, SysTty() / name / "device");
    }
    // A make of USB serial adapter: its ids and the start of udev's by-id name.
    struct Model {
        const char* vendor;
        const char* product;
        const char* idName;
    };
    static constexpr Model kFtdi{"0403", "6001", "usb-FTDI_FT232R_USB_UART_"};
    static constexpr Model kCp2102{"10c4", "ea60",
                                   "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_"};

    // A USB adapter plugged in as `name`, its node leading to `node` (a pty
    // standing in for it), at USB port `usbPort`, with udev's links to it:
    // by-id only when it has a serial number, by-path always. As udev does,
    // a by-id name that another adapter had leads to this one now.
    void PlugAdapter(const std::string& name, const std::string& node, const std::string& usbPort,
                     const std::string& serial, const Model& model = kFtdi) {
        fs::create_directories(SysTty() / name);
        fs::create_symlink(node, Dev() / name);
        const fs::path usb = root_ / "sys/devices/usb1" / usbPort;
        const fs::path port = usb / (usbPort + ":1.0") / name;
        fs::create_directories(port);
        WriteFile(usb / "idVendor", model.vendor);
        WriteFile(usb / "idProduct", model.product);
        fs::create_directory_symlink(port, SysTty() / name / "device");
        fs::create_directories(Dev() / "serial/by-id");
        fs::create_directories(Dev() / "serial/by-path");
        if (!serial.empty()) {
            WriteFile(usb / "serial", serial);
            fs::remove(ById(serial, model));
            fs::create_symlink("../../" + name, ById(serial, model));
        }
        fs::create_symlink("../../" + name, ByPath(usbPort));
    }
    fs::path ById(const std::string& serial, const Model& model = kFtdi) const {
        return Dev() / "serial/by-id" / (model.idName + serial + "-if00-port0");
    }
    fs::path ByPath(const std::string& usbPort) const {
        return Dev() / "serial/by-path" / ("pci-0000:00:14.0-usb-0:" + usbPort + ":1.0-port0");
    }
    void Unplug(const std::string& name) {
        fs::remove_all(SysTty() / name);
        fs::remove(Dev() / name);
        // The adapter's USB device goes too.
        std::error_code ec;
        std::vector<fs::path> gone;
        for (const auto& usb : fs::directory_iterator(root_ / "sys/devices/usb1", ec))
            if (fs::exists(usb.path() / (usb.path().filename().string() + ":1.0") / name))
                gone.push_back(usb.path());
        for (const auto& usb : gone)
            fs::remove_all(usb);
        for (const char* kind : {"serial/by-id", "serial/by-path"}) {
            std::error_code ec;
            for (const auto& link : fs::directory_iterator(Dev() / kind, ec))
                if (fs::read_symlink(link.path()) == "../../" + name)
                    fs::remove(link.path());
        }
    }

    void PortsEntry(const std::string& name, const fs::path& target) {
        fs::create_directories(Ports());
        fs::create_symlink(target, Ports() / name);
    }

    // The machine of most tests: a console UART, a UART slot without
    // hardware, a real UART, one without a node, an FTDI adapter, a second
    // adapter numbered 10, a CDC-ACM device, and a UART listed as console.
    void Typical() {
        Uart("ttyS0", 4, true);
        Uart("ttyS1", 0);
        Uart("ttyS2", 4);
        Tty("ttyS3", false);
        WriteFile(SysTty() / "ttyS3" / "type", "4");
        Uart("ttyS4", 4);
        WriteFile(SysTty() / "console" / "active", "tty0 ttyS4");
        UsbAdapter("ttyUSB2");
        Tty("ttyUSB10");
        Tty("ttyACM0");
        Tty("tty0");
        Tty("ptmx");
    }

private:
    qx::test::TempFolder folder_{"quendrix-map"};
    fs::path root_ = folder_.Path();
};

std::vector<std::string> Summary(const std::vector<ComPortEntry>& entries, const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        std::string device = e.device;
        if (device.rfind(root.string(), 0) == 0)
            device = device.substr(root.string().size() + 1);
        lines.push_back("COM" + std::to_string(e.number) + " " + device + " | " + e.description);
    }
    return lines;
}

TEST(ComPortMap, NumbersUartsThenUsbThenAcmFromComOne) {
    FakeMachine machine;
    machine.Typical();
    EXPECT_EQ(Summary(machine.Map().Entries(), machine.Dev().parent_path()),
              (std::vector<std::string>{
                  "COM1 dev/ttyS2 | UART 16550A",
                  "COM2 dev/ttyUSB2 | USB serial: FTDI FT232R USB UART (0403:6001)",
                  "COM3 dev/ttyUSB10 | USB serial",
                  "COM4 dev/ttyACM0 | USB CDC-ACM",
              }));
}

TEST(ComPortMap, PortsFolderEntriesWinAndTheRestFillTheGaps) {
    FakeMachine machine;
    machine.Typical();
    machine.PortsEntry("COM1", machine.Dev() / "ttyUSB2");
    machine.PortsEntry("COM3", machine.Dev() / "gone");
    machine.PortsEntry("COM65", machine.Dev() / "ttyS2");
    machine.PortsEntry("COM01", machine.Dev() / "ttyS2");
    machine.PortsEntry("com5", machine.Dev() / "ttyS2");
    WriteFile(machine.Ports() / "README", "notes");

    const ComPortMap map = machine.Map();
    EXPECT_EQ(Summary(map.Entries(), machine.Dev().parent_path()),
              (std::vector<std::string>{
                  "COM1 dev/ttyUSB2 | ports/COM1, USB serial: FTDI FT232R USB UART (0403:6001)",
                  "COM2 dev/ttyS2 | UART 16550A",
                  "COM3 dev/gone | ports/COM3",
                  "COM4 dev/ttyUSB10 | USB serial",
                  "COM5 dev/ttyACM0 | USB CDC-ACM",
              }));
    EXPECT_EQ(map.Find(1)->path, (machine.Ports() / "COM1").string());
    EXPECT_EQ(map.Find(1)->source, ComPortSource::PortsFolder);
    EXPECT_EQ(map.Find(2)->source, ComPortSource::Uart);
    EXPECT_FALSE(map.Find(6));

    std::vector<int> present;
    for (const auto& e : map.PresentPorts())
        present.push_back(e.number);
    EXPECT_EQ(present, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_FALSE(map.IsPresent(3)); // its link leads nowhere, and nothing replaces it
    EXPECT_TRUE(map.IsPresent(5));
}

TEST(ComPortMap, ASingleUsbAdapterIsComOne) {
    FakeMachine machine;
    machine.Uart("ttyS0", 0);
    machine.Uart("ttyS1", 0);
    machine.UsbAdapter("ttyUSB0");
    const auto entries = machine.Map().Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_EQ(entries[0].path, (machine.Dev() / "ttyUSB0").string());
}

TEST(ComPortMap, AnEmptyMachineHasNoPorts) {
    FakeMachine machine;
    EXPECT_TRUE(machine.Map().Entries().empty());
    EXPECT_FALSE(machine.Map().IsPresent(1));
    const ComPortMap nowhere("/nonexistent-folder", {"/nonexistent-sys", "/nonexistent-dev"});
    EXPECT_TRUE(nowhere.PresentPorts().empty());
}

TEST(ComPortMap, APortHeldElsewhereOrForbiddenStillCounts) {
    FakeMachine machine;
    qx::testing::Pty pty;
    machine.PortsEntry("COM1", pty.SlavePath());
    machine.PortsEntry("COM2", machine.Dev() / "locked");
    WriteFile(machine.Dev() / "locked", "");
    ::chmod((machine.Dev() / "locked").c_str(), 0);
    machine.PortsEntry("COM3", machine.Dev()); // a folder: not a device
    if (::geteuid() == 0) {                    // the ordinary user below must be able to open it
        ASSERT_EQ(::chown(pty.SlavePath().c_str(), 65534, 65534), 0);
    }

    PosixComPort holder; // another program holds COM1
    holder.SetPort(pty.SlavePath());
    holder.Open();
    const ComPortMap map = machine.Map();
    auto probe = [&] {
        std::string result;
        for (int n = 1; n <= 3; ++n)
            result += map.IsPresent(n) ? '1' : '0';
        return result;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(probe(), "110");
        return;
    }
    // Root opens anything; probe as an ordinary user, as the program runs.
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(1);
        const std::string result = probe();
        _exit(::write(pipeFd[1], result.data(), result.size()) == 3 ? 0 : 2);
    }
    ::close(pipeFd[1]);
    char result[4] = {};
    EXPECT_EQ(::read(pipeFd[0], result, 3), 3);
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_STREQ(result, "110");
}

TEST(ComPortMap, TheProbeOpensNoDevice) {
    // Opening a serial device raises DTR and RTS, which resets some devices:
    // the presence probe must judge from the device nodes alone.
    FakeMachine machine;
    machine.Typical();
    qx::testing::Pty pty;
    machine.PortsEntry("COM9", pty.SlavePath());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, machine.Dev().c_str(), IN_OPEN), 0);
    ASSERT_GE(::inotify_add_watch(watch, pty.SlavePath().c_str(), IN_OPEN), 0);

    const ComPortMap map = machine.Map();
    std::vector<int> present;
    for (const auto& e : map.PresentPorts())
        present.push_back(e.number);
    EXPECT_EQ(present, (std::vector<int>{1, 2, 3, 4, 9}));
    EXPECT_TRUE(map.IsPresent(9));

    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    std::vector<std::string> opened;
    for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        opened.push_back(e->len > 0 ? e->name : "the pty");
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    EXPECT_TRUE(opened.empty()) << "opened " << ::testing::PrintToString(opened);
    ::close(watch);
}

TEST(ComPortMap, ANumberOnceOpenedKeepsMeaningItsAdapter) {
    FakeMachine machine;
    qx::testing::Pty a;
    qx::testing::Pty b;
    machine.PlugAdapter("ttyUSB0", a.SlavePath(), "1-1", "A1B2C3");
    PosixComPort port{machine.Map()};
    port.SetPort("COM1");
    port.Open();
    port.Close();
    EXPECT_EQ(fs::read_symlink(machine.Ports() / "COM1"), machine.ById("A1B2C3"));

    // Another adapter comes first in the order now: it is ttyUSB0, and the
    // first one came back as ttyUSB1.
    machine.Unplug("ttyUSB0");
    machine.PlugAdapter("ttyUSB0", b.SlavePath(), "1-2", "D4E5F6");
    machine.PlugAdapter("ttyUSB1", a.SlavePath(), "1-1", "A1B2C3");
    port.Open();
    port.WriteText(":x\n");
    EXPECT_EQ(a.Read(5000, 3), ":x\n");
    EXPECT_EQ(b.Read(50), "");
    port.Close();
    EXPECT_EQ(machine.Map().Find(2)->path, (machine.Dev() / "ttyUSB0").string());

    // Without it, COM1 is absent: never the other adapter.
    machine.Unplug("ttyUSB1");
    EXPECT_FALSE(machine.Map().IsPresent(1));
    EXPECT_THROW(port.Open(), EComPort);
    EXPECT_EQ(b.Read(50), "");
    EXPECT_EQ(machine.Map().Find(2)->path, (machine.Dev() / "ttyUSB0").string());
}

TEST(ComPortMap, RemembersEachKindOfDeviceByTheNameThatDoesNotMove) {
    qx::testing::Pty pty;
    const struct {
        const char* what;
        std::function<void(FakeMachine&)> plug;
        // The link ports/COM1 leads to, relative to the fake machine's root;
        // empty when nothing can be remembered.
        std::string remembered;
    } cases[] = {
        {"an adapter with a serial number: its by-id name",
         [&](FakeMachine& m) { m.PlugAdapter("ttyUSB3", pty.SlavePath(), "1-4", "XY99"); },
         "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_XY99-if00-port0"},
        {"an adapter without one: its USB path, as its by-id name may be shared",
         [&](FakeMachine& m) {
             m.PlugAdapter("ttyUSB3", pty.SlavePath(), "1-4", "");
             fs::create_symlink("../../ttyUSB3",
                                m.Dev() / "serial/by-id/usb-1a86_USB_Serial-port0");
         },
         "dev/serial/by-path/pci-0000:00:14.0-usb-0:1-4:1.0-port0"},
        {"a built-in UART: its own name", [](FakeMachine& m) { m.Uart("ttyS2", 4); }, "dev/ttyS2"},
        {"a device with no stable name: not remembered", [](FakeMachine& m) { m.Tty("ttyACM0"); },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMachine machine;
        c.plug(machine);
        const auto found = machine.Map().Find(1);
        ASSERT_TRUE(found);
        const auto link = machine.Map().Remember(*found);
        const fs::path root = machine.Dev().parent_path();
        if (c.remembered.empty()) {
            EXPECT_FALSE(link);
            EXPECT_FALSE(fs::exists(machine.Ports() / "COM1"));
            EXPECT_EQ(machine.Map().Find(1)->path, found->path);
        } else {
            EXPECT_EQ(link, (machine.Ports() / "COM1").string());
            EXPECT_EQ(fs::read_symlink(machine.Ports() / "COM1"), root / c.remembered);
            EXPECT_EQ(machine.Map().Find(1)->source, ComPortSource::PortsFolder);
            EXPECT_FALSE(machine.Map().Remember(*machine.Map().Find(1))) << "remembered already";
        }
    }

    // A program folder that cannot be written: the number stays automatic.
    FakeMachine machine;
    machine.Uart("ttyS2", 4);
    WriteFile(machine.Ports(), "not a folder");
    EXPECT_FALSE(machine.Map().Remember(*machine.Map().Find(1)));
    EXPECT_EQ(machine.Map().Find(1)->path, (machine.Dev() / "ttyS2").string());
}

// Two adapters of one make that share the serial number "0001", as many
// CP2102 modules do: udev gives their one by-id name to whichever came last.
class TwinAdapters {
public:
    static constexpr const char* kSerial = "0001";

    explicit TwinAdapters(FakeMachine& machine) : machine_(machine) {}

    // Adapter 0 sits in USB socket 1-1, adapter 1 in socket 1-2.
    void Plug(int adapter, const std::string& tty) {
        machine_.PlugAdapter(tty, pty_[adapter].SlavePath(), Socket(adapter), kSerial,
                             FakeMachine::kCp2102);
    }
    static std::string Socket(int adapter) { return adapter == 0 ? "1-1" : "1-2"; }
    qx::testing::Pty& Pty(int adapter) { return pty_[adapter]; }

    // Which adapters a reset sent through COM `number` reached ("0", "1",
    // "01" or "").
    std::string ReachedThrough(int number) {
        PosixComPort port{machine_.Map()};
        port.SetPort("COM" + std::to_string(number));
        port.Open();
        port.WriteText(":x\n");
        return Reached();
    }
    // Which adapters have received anything since the last look.
    std::string Reached() {
        std::string reached;
        for (int adapter : {0, 1})
            if (!pty_[adapter].Read(100).empty())
                reached += std::to_string(adapter);
        return reached;
    }

private:
    FakeMachine& machine_;
    qx::testing::Pty pty_[2];
};

TEST(ComPortMap, TwinAdaptersKeepTheirNumbersWhicheverEnumeratesFirst) {
    for (const int first : {0, 1}) {
        SCOPED_TRACE("adapter " + std::to_string(first) + " enumerates first");
        const int second = 1 - first;
        FakeMachine machine;
        TwinAdapters twins(machine);
        twins.Plug(first, "ttyUSB0");
        twins.Plug(second, "ttyUSB1");
        // Opened once each, under their automatic numbers.
        EXPECT_EQ(twins.ReachedThrough(1), std::to_string(first));
        EXPECT_EQ(twins.ReachedThrough(2), std::to_string(second));
        // Remembered by socket: their shared by-id name leads to one of them only.
        std::error_code none;
        EXPECT_EQ(fs::read_symlink(machine.Ports() / "COM1", none),
                  machine.ByPath(TwinAdapters::Socket(first)));
        EXPECT_EQ(fs::read_symlink(machine.Ports() / "COM2", none),
                  machine.ByPath(TwinAdapters::Socket(second)));

        // Replugged (or the PC restarted) in the other order.
        machine.Unplug("ttyUSB0");
        machine.Unplug("ttyUSB1");
        twins.Plug(second, "ttyUSB0");
        twins.Plug(first, "ttyUSB1");
        EXPECT_EQ(twins.ReachedThrough(1), std::to_string(first));
        EXPECT_EQ(twins.ReachedThrough(2), std::to_string(second));
    }
}

TEST(ComPortMap, ANumberRememberedByASharedNameIsRefusedRatherThanGuessed) {
    FakeMachine machine;
    TwinAdapters twins(machine);
    // Remembered while it was the only one of its make: by its by-id name.
    twins.Plug(0, "ttyUSB0");
    EXPECT_EQ(twins.ReachedThrough(1), "0");
    EXPECT_EQ(fs::read_symlink(machine.Ports() / "COM1"),
              machine.ById(TwinAdapters::kSerial, FakeMachine::kCp2102));
    EXPECT_TRUE(machine.Map().Find(1)->conflict.empty());

    // A twin plugged in later takes the by-id name.
    twins.Plug(1, "ttyUSB1");
    const auto entry = machine.Map().Find(1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->conflict,
              "the name it was remembered by, " +
                  machine.ById(TwinAdapters::kSerial, FakeMachine::kCp2102).string() +
                  ", now fits 2 adapters of the same make and serial number, so it could be any "
                  "of them. Unplug the others, or delete ports/COM1 and choose the port again in "
                  "Preferences");
    EXPECT_THAT(entry->description, ::testing::EndsWith("; refused: its name fits 2 adapters"));
    EXPECT_TRUE(machine.Map().IsPresent(1)) << "listed, so that the user sees why";
    PosixComPort port{machine.Map()};
    port.SetPort("COM1");
    try {
        port.Open();
        ADD_FAILURE() << "COM1 opened";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), ENOTUNIQ);
    }
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(twins.Reached(), "");

    // Once the twin is gone (udev gives the name back), COM1 works again.
    machine.Unplug("ttyUSB1");
    fs::create_symlink("../../ttyUSB0", machine.ById(TwinAdapters::kSerial, FakeMachine::kCp2102));
    EXPECT_EQ(twins.ReachedThrough(1), "0");
}

TEST(ComPortMap, ANumberIsRememberedOnlyOnceItsPortOpened) {
    FakeMachine machine;
    qx::testing::Pty pty;
    machine.PlugAdapter("ttyUSB0", pty.SlavePath(), "1-1", "A1B2C3");
    PosixComPort holder; // another program holds the adapter
    holder.SetPort(pty.SlavePath());
    holder.Open();
    PosixComPort port{machine.Map()};
    port.SetPort("COM1");
    EXPECT_THROW(port.Open(), EComPort);
    EXPECT_FALSE(fs::is_symlink(machine.Ports() / "COM1")) << "remembered though not opened";

    holder.Close();
    port.Open();
    port.Close();
    EXPECT_EQ(fs::read_symlink(machine.Ports() / "COM1"), machine.ById("A1B2C3"));
}

TEST(ComPortMap, ParsesComNames) {
    const struct {
        const char* name;
        std::optional<int> number;
    } cases[] = {{"COM1", 1},   {"com12", 12},      {"Com64", 64}, {"COM65", 65},
                 {"COM0", {}},  {"COM01", {}},      {"COM", {}},   {"COM1x", {}},
                 {"COM-1", {}}, {"/dev/ttyS0", {}}, {"", {}},      {"COM123456789012", {}}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseComName(c.name), c.number) << c.name;
}

} // namespace
} // namespace qx
