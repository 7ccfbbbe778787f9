// Windows file names ignore case: compared in upper case, by the system's
// own mapping that does not depend on the user's language.
#include "LogNameCase.h"
#include "quendrix/base/WinText.h"

#include <windows.h>

namespace qx::detail {

std::string LogNameKey(std::string_view name) {
    const std::wstring wide = Utf8ToWide(name);
    if (wide.empty())
        return std::string(name);
    const int length = static_cast<int>(wide.size());
    const int needed = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length,
                                       nullptr, 0, nullptr, nullptr, 0);
    if (needed <= 0)
        return std::string(name);
    std::wstring upper(static_cast<std::size_t>(needed), L'\0');
    if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(),
                        needed, nullptr, nullptr, 0) != needed)
        return std::string(name);
    return WideToUtf8(upper);
}

} // namespace qx::detail
