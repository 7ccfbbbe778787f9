// On a lab PC the settings file, the list files and the logs lie in a folder
// shared by the group of the unit's users. Whoever creates a file or folder
// there must leave it writable for the others, or the next user can no
// longer save preferences or append a log row.
#pragma once

namespace qx {

// From now on, files and folders this process creates give their group the
// access their owner gets (the group is the folder's where the folder says
// so, as a set-group-ID folder does). Call it first thing in a program's
// main.
void ShareNewFilesWithGroup();

} // namespace qx
