// The data folder of a per-machine Windows install (ProgramData\Quendrix),
// laid out as the program expects it: the program folder in Program Files
// holds symbolic links, under the names the program looks for beside itself,
// that lead into the data folder, and the PC's Users may change what is in
// it. The Windows Installer package has these done by quendrix-datafolder.exe,
// running as LocalSystem, because its own tables can make neither links nor
// inheritable rights.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qx {

// A name the program looks for beside itself that holds a lab's data.
struct DataFolderName {
    std::string name; // UTF-8
    bool folder;      // the default log folder; the settings and list files are files
};

// The settings file, the four list files and the default log folder.
std::vector<DataFolderName> DataFolderNames();

struct DataFolderOutcome {
    bool ok = true;
    std::vector<std::string> lines; // what was done, kept or refused (UTF-8)
};

// What PrepareDataFolder's walk shows a test and lets it do: every entry it
// opens (the path the system gives the open entry, and whether it was opened
// relative to its folder's open handle rather than by a path), and a call
// between a folder's listing and the opening of what it holds, where a test
// swaps an entry for another.
struct DataFolderWalkHooks {
    std::function<void(const std::wstring& openedPath, bool relative)> opened;
    std::function<void(const std::filesystem::path& folder)> betweenLevels;
};

// Makes the data folder the Administrators' and lets the PC's Users
// (S-1-5-32-545) change everything in it, in this order:
// 1. opens dataDir itself, never through a link (a data folder that is a
//    link or junction is refused), and holds it open, sharing no deletion;
// 2. makes the Administrators its owner, so that a user who made the folder
//    beforehand keeps no right to change its rights;
// 3. gives it a protected list of rights, inherited by what is made in it:
//    SYSTEM and the Administrators all, the Users change everything in it
//    but on the folder itself only read and add (not rename, delete or
//    change its rights);
// 4. walks everything below by handles: each entry opened relative to its
//    folder's open handle, never through a link, each folder held open while
//    what it holds is walked; each gets the inherited rights only.
// Refused, left as they are and said so (outcome not ok): a link, junction
// or other reparse point that neither the Administrators nor SYSTEM own (one
// they own is kept, not entered), and a file with more than one name (a hard
// link: its other name may lie anywhere on the drive). No link is followed.
DataFolderOutcome PrepareDataFolder(const std::filesystem::path& dataDir,
                                    const DataFolderWalkHooks& hooks = {});

// Makes in programDir, for every name that is not there already (a link of
// an earlier install, or a file an administrator keeps there), a symbolic
// link to dataDir's entry of that name, which need not exist yet. The
// program folder is held open while it works, and refused when it is itself
// a link or junction: it may lie where users can rename it and put a
// junction in its place.
DataFolderOutcome LinkDataFolder(const std::filesystem::path& programDir,
                                 const std::filesystem::path& dataDir);

// Removes from programDir the links of those names and nothing else: a file
// or folder of such a name that is not a link stays, and removing a folder
// link leaves what it leads to. The program folder is held as above.
DataFolderOutcome UnlinkDataFolder(const std::filesystem::path& programDir);

} // namespace qx
