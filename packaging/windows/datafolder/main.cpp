// quendrix-datafolder: what the Windows Installer package does to the data
// folder of a per-machine install that its own tables cannot (see
// quendrix/datafolder/DataFolder.h). It works on the folder it lies in,
// the program folder:
//   quendrix-datafolder link DATADIR   the Users' right to change DATADIR,
//                                      then the links into it
//   quendrix-datafolder unlink         removes those links again
// An administrator may run it by hand to see what it does or why it failed.
// Exit code 0: done; 1: failed or refused (the lines say why); 2: usage.
#include "quendrix/base/WinText.h"
#include "quendrix/config/ProgramFolder.h"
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
    const std::string program = qx::ProgramFolder();
    const fs::path programDir(qx::Utf8ToWide(program));
    if (args.size() == 2 && args[0] == L"link") {
        const fs::path dataDir = Folder(args[1]);
        if (Report(qx::PrepareDataFolder(dataDir)) != 0)
            return 1;
        return Report(qx::LinkDataFolder(programDir, dataDir));
    }
    if (args.size() == 1 && args[0] == L"unlink")
        return Report(qx::UnlinkDataFolder(programDir));
    std::fprintf(stderr, "usage: quendrix-datafolder link DATADIR\n"
                         "       quendrix-datafolder unlink\n");
    return 2;
}
