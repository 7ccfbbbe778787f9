#include "quendrix/config/SharedFiles.h"

namespace qx {

void ShareNewFilesWithGroup() {
    // A new file or folder on Windows takes its access list from the folder
    // it is made in, so what the group may do is the folder's to say; there
    // is no mask of this process to widen.
}

} // namespace qx
