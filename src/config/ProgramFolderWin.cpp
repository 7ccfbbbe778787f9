#include "quendrix/base/Utf8Path.h"
#include "quendrix/config/ProgramFolder.h"

#include <filesystem>
#include <windows.h>

namespace qx {

std::string ProgramFolder() {
    // The name may be longer than MAX_PATH: grow the buffer until it fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(name.size());
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), size);
        if (length == 0)
            return ".";
        if (length < size) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return PathUtf8(std::filesystem::path(name).parent_path());
}

} // namespace qx
