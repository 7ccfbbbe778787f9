// The data folder of a per-machine Windows install (ProgramData\Quendrix),
// laid out as the program expects it: the program folder in Program Files
// holds symbolic links, under the names the program looks for beside itself,
// that lead into the data folder, and the PC's Users may change what is in
// it. The Windows Installer package has these done by quendrix-datafolder.exe,
// running as LocalSystem, because its own tables can make neither links nor
// inheritable rights.
#pragma once

#include <filesystem>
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

// Refuses a data folder that is itself a link (or junction), or that holds
// one anywhere below it: the rights given here, as LocalSystem, and later
// the program's saves would follow it elsewhere. Otherwise gives the PC's
// Users (S-1-5-32-545) the right to change (create, write, delete)
// everything in the folder and below it, inherited by what is made there
// later, unless the folder grants them that already. The folder is held
// open, and so in place, from the check to the change.
DataFolderOutcome PrepareDataFolder(const std::filesystem::path& dataDir);

// Makes in programDir, for every name that is not there already (a link of
// an earlier install, or a file an administrator keeps there), a symbolic
// link to dataDir's entry of that name, which need not exist yet.
DataFolderOutcome LinkDataFolder(const std::filesystem::path& programDir,
                                 const std::filesystem::path& dataDir);

// Removes from programDir the links of those names and nothing else: a file
// or folder of such a name that is not a link stays, and removing a folder
// link leaves what it leads to.
DataFolderOutcome UnlinkDataFolder(const std::filesystem::path& programDir);

} // namespace qx
