// Which symbolic links the program follows to its settings file, list files
// and CSV logs.
//
// On a PC shared by a group (the Linux package, a Windows install for every
// user) those files lie in a folder the group's members may change. A member
// could put a symbolic link (on Windows also a junction) there in place of a
// file, leading to a file of another user's or of root's that the member may
// not write; the program run by that user would then write settings or CSV
// rows into it. So while a path is resolved, a link that others could have
// put in place is followed only when it belongs to root (on Windows the
// Administrators, one of them, or SYSTEM) or to the user running the
// program. On Linux that is a link in a folder that others than its owner
// may write to, or in any folder reached through such a folder; a link in
// such a folder that belongs to the folder's owner is followed too when the
// folder itself was not reached through another one (the kernel's rule for
// sticky folders). On Windows, where who may write a folder is not told by a
// few bits, the rule holds for every junction and symbolic link on the way.
// Links owned by root, such as those the Linux package makes in
// /opt/quendrix, are followed as before. Any other link is refused with
// UntrustedLinkText, and nothing is read or written through it. A path that
// data others may change chose (the log folder the shared settings name) may
// lead into a folder of a member's own: there the folder owner's links are
// refused too (ChosenPathLinkText; PathOrigin in PosixTrustedPath.h).
//
// PosixTrustedPath.h and WinTrustedPath.h resolve paths by this rule.
#pragma once

#include <string>
#include <string_view>

namespace qx {

// Why a link is not followed: `kind` is "symbolic link" or "junction",
// `path` the link as the program reached it, `owner` the user it belongs to,
// `administrator` whose links are always followed ("root"). In the system's
// encoding (UTF-8).
inline std::string UntrustedLinkText(std::string_view kind, const std::string& path,
                                     const std::string& owner, std::string_view administrator) {
    return "\"" + path + "\" is a " + std::string(kind) + " that " + owner +
           " made where other users can change it, so it is not followed (only links of " +
           std::string(administrator) + " or of the user running the program are)";
}

// Why a link is not followed on a path that data other users may change chose
// (see PathOrigin in PosixTrustedPath.h): it lies in a folder that only its
// owner may change, but that owner is neither root nor the user running the
// program, and may have named the folder in that data to lead others' rows
// into a file of their choosing.
inline std::string ChosenPathLinkText(const std::string& path, const std::string& owner,
                                      std::string_view administrator) {
    return "\"" + path + "\" is a symbolic link that " + owner +
           " made on a path that other users may choose, so it is not followed (only links of " +
           std::string(administrator) + " or of the user running the program are)";
}

} // namespace qx
