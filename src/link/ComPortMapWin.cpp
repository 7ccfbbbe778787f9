// COM port names on Windows: "COM" + N is the port itself, so the map only
// says which numbers are there and what the system calls them.
#include "quendrix/base/WinText.h"
#include "quendrix/link/ComName.h"
#include "quendrix/link/ComPortMap.h"

#include <map>
#include <windows.h>
// After windows.h:
#include <devguid.h>
#include <setupapi.h>

namespace qx {

namespace {

std::wstring DevicePath(int number) {
    return L"\\\\.\\COM" + std::to_wstring(number);
}

// The probe: an open attempt as the port would be opened, for reading and
// writing, not shared, existing devices only. Access denied means another
// program holds the port, which is there all the same.
bool OpenablePort(const std::wstring& device) {
    const HANDLE h = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return true;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

std::wstring RegistryText(HKEY key, const wchar_t* name) {
    wchar_t value[256] = {};
    DWORD type = 0;
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return value;
}

// The friendly names of the ports the system knows ("USB Serial Port
// (COM3)"), by number.
std::map<int, std::string> FriendlyNames() {
    std::map<int, std::string> names;
    const HDEVINFO devices =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return names;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key =
            ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const std::wstring portName = RegistryText(key, L"PortName");
        ::RegCloseKey(key);
        const auto number = ParseComName(WideToUtf8(portName));
        if (!number)
            continue;
        wchar_t friendly[256] = {};
        if (::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                reinterpret_cast<BYTE*>(friendly),
                                                sizeof friendly - sizeof(wchar_t), nullptr))
            names[*number] = WideToUtf8(friendly);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

ComPortEntry EntryFor(int number, const std::map<int, std::string>& names) {
    ComPortEntry entry;
    entry.number = number;
    entry.path = ComName(number);
    entry.device = WideToUtf8(DevicePath(number));
    if (const auto name = names.find(number); name != names.end())
        entry.description = name->second;
    entry.source = ComPortSource::System;
    return entry;
}

} // namespace

ComPortMap::ComPortMap(std::string, ComPortRoots roots) : roots_(std::move(roots)) {}

bool ComPortMap::DevicePresent(const std::string& path) {
    return OpenablePort(Utf8ToWide(path));
}

std::vector<ComPortEntry> ComPortMap::Entries() const {
    // The numbers the system names, and those the probe finds (a port that
    // no driver lists, such as a redirected one).
    const auto names = FriendlyNames();
    std::map<int, ComPortEntry> entries;
    for (const auto& [number, name] : names)
        entries.emplace(number, EntryFor(number, names));
    for (int number = 1; number <= kProbedPorts; ++number)
        if (!entries.contains(number) && IsPresent(number))
            entries.emplace(number, EntryFor(number, names));
    std::vector<ComPortEntry> list;
    for (auto& [number, entry] : entries)
        list.push_back(std::move(entry));
    return list;
}

std::optional<ComPortEntry> ComPortMap::Find(int number) const {
    if (number < 1)
        return std::nullopt;
    const auto names = FriendlyNames();
    if (!names.contains(number) && !IsPresent(number))
        return std::nullopt;
    return EntryFor(number, names);
}

std::optional<std::string> ComPortMap::Remember(const ComPortEntry&) const {
    return std::nullopt; // the system's own numbers need no remembering
}

bool ComPortMap::IsPresent(int number) const {
    return number >= 1 && OpenablePort(DevicePath(number));
}

std::vector<ComPortEntry> ComPortMap::PresentPorts() const {
    const auto names = FriendlyNames();
    std::vector<ComPortEntry> present;
    for (int number = 1; number <= kProbedPorts; ++number)
        if (IsPresent(number))
            present.push_back(EntryFor(number, names));
    return present;
}

} // namespace qx
