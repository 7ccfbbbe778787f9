// quendrix-datafolder: what the Windows Installer package does to the data
// folder of a per-machine install that its own tables cannot (see
// quendrix/datafolder/DataFolder.h):
//   quendrix-datafolder link PROGRAMDIR DATADIR
//       DATADIR made the Administrators' with the Users' right to change it,
//       then the links into it in PROGRAMDIR
//   quendrix-datafolder unlink PROGRAMDIR
//       removes those links again
// The package runs it as LocalSystem from its own Binary table, not from the
// program folder, which an administrator may have put where users can
// replace a file; so it is told the program folder. An administrator may run
// it by hand to see what it does or why it failed.
// Exit code 0: done; 1: failed or refused (the lines say why); 2: usage.
#include "quendrix/datafolder/DataFolder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <windows.h>
// After windows.h:
#include <shellapi.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::wstring> Arguments() {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> args;
    for (int i = 1; words != nullptr && i < count; ++i)
        args.emplace_back(words[i]);
    ::LocalFree(words);
    return args;
}

// The installer passes a folder as "...\." so that its closing backslash
// does not escape the quote; the folder itself, without either.
fs::path Folder(const std::wstring& text) {
    fs::path folder = fs::path(text).lexically_normal();
    while (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    return folder;
}

int Report(const qx::DataFolderOutcome& outcome) {
    for (const std::string& line : outcome.lines)
        std::printf("%s\n", line.c_str());
    return outcome.ok ? 0 : 1;
}

} // namespace

int main() {
    const std::vector<std::wstring> args = Arguments();
    if (args.size() == 3 && args[0] == L"link") {
        const fs::path dataDir = Folder(args[2]);
        if (Report(qx::PrepareDataFolder(dataDir)) != 0)
            return 1;
        return Report(qx::LinkDataFolder(Folder(args[1]), dataDir));
    }
    if (args.size() == 2 && args[0] == L"unlink")
        return Report(qx::UnlinkDataFolder(Folder(args[1])));
    std::fprintf(stderr, "usage: quendrix-datafolder link PROGRAMDIR DATADIR\n"
                         "       quendrix-datafolder unlink PROGRAMDIR\n");
    return 2;
}
