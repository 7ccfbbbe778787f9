// The names in the lab's four list files, which tell where an earlier
// version's log row put a list name that holds a comma.
#pragma once

#include "quendrix/records/LogScan.h"

#include <string>

namespace qx {

// The names in the list files of `programDir`; a list that cannot be read
// gives none. Reads files: call it where a stalled read may wait (a scan's
// own thread).
KnownListNames ListNamesIn(const std::string& programDir);

} // namespace qx
