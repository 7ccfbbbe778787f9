#include "quendrix/config/SharedFiles.h"

#include <sys/stat.h>

namespace qx {

void ShareNewFilesWithGroup() {
    // The user's mask still decides what the owner and everybody else get;
    // only the group's part of it follows the owner's.
    const mode_t mask = ::umask(0);
    ::umask((mask & ~S_IRWXG) | ((mask & S_IRWXU) >> 3));
}

} // namespace qx
