// Text at the edge of the Win32 API, for the Windows platform files of every
// layer: the program's UTF-8 strings become the system's UTF-16 and back, so
// that no file name passes through a narrow code page on its way.
#pragma once

#include <string>
#include <string_view>

namespace qx {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// The system's text for a GetLastError() code, in UTF-8, without the line end
// FormatMessage leaves; "error N" when the system has none.
std::string WinErrorText(unsigned long error);

} // namespace qx
