/*
 * Reads the tube type, adsorbent, method and status list files from the program's folder and
 * returns their names in that order.
 */
#include "quendrix/app/LogListNames.h"

#include "quendrix/config/ListFile.h"
#include "quendrix/config/ListKinds.h"

namespace qx {

KnownListNames ListNamesIn(const std::string& programDir) {
    auto names = [&](ListKind kind) {
        return ListNames(ReadListFile(ListFilePath(programDir, kind)).entries);
    };
    return {names(ListKind::TubeTypes), names(ListKind::Adsorbents), names(ListKind::Methods),
            names(ListKind::Statuses)};
}

} // namespace qx
