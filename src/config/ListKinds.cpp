/*
 * Finds a list kind's row in kListDescriptions and joins its file name to the program folder.
 */
#include "quendrix/config/ListKinds.h"

namespace qx {

const ListDescription& DescribeList(ListKind kind) {
    for (const ListDescription& d : kListDescriptions)
        if (d.kind == kind)
            return d;
    return kListDescriptions.front(); // unreachable: every kind has a row
}

std::string ListFilePath(std::string_view programDir, ListKind kind) {
    std::string path(programDir);
    // An empty folder leaves the bare file name.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += DescribeList(kind).fileName;
    return path;
}

} // namespace qx
