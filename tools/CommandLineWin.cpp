/*
 * The words are taken from the UTF-16 command line and turned into UTF-8; when Windows cannot
 * split that line, argv is used instead.
 */
#include "CommandLine.h"
#include "quendrix/base/WinText.h"

#include <windows.h>
// After windows.h:
#include <shellapi.h>

namespace qx::tool {

Args CommandLineWords(int argc, char** argv) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr)
        return argc > 1 ? Args(argv + 1, argv + argc) : Args{};
    Args args;
    // Starting at 1 skips the program name.
    for (int i = 1; i < count; ++i)
        args.push_back(WideToUtf8(words[i]));
    ::LocalFree(words);
    return args;
}

} // namespace qx::tool
