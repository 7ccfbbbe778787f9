// Paths resolved on POSIX systems by the rule of TrustedLinks.h, without a
// gap for a link to slip in: the walk holds each folder open and looks at
// each name without following it, so a link put in place while it runs is
// seen as a link; the caller then opens, creates, renames or links the last
// name relative to the folder the walk ended in and never follows a link
// there (O_NOFOLLOW, renameat, linkat), resolving again when one appeared.
#pragma once

#include <string>
#include <sys/types.h>

namespace qx::posix {

// Who chose where a path leads.
enum class PathOrigin {
    // The program or the package (the data folder, the links beside the
    // program): links are followed by the rule of TrustedLinks.h.
    Program,
    // Data that other users may change (the log folder the shared settings
    // file names): whoever wrote it may have pointed it into a folder of
    // their own, so only links of root and of the user running the program
    // are followed, whoever owns the folder they lie in, and a link as the
    // last name is not followed at all but handed back as it is, for the
    // caller's O_NOFOLLOW open to refuse.
    SharedData,
};

class TrustedPlace {
public:
    // The folder that holds the last part of `path` (UTF-8; taken from the
    // current folder when not absolute) and that part's name. A last part
    // that is a link is followed too (not from SharedData), so the name was
    // no link when looked at; it need not exist, but the folders before it
    // must.
    static TrustedPlace OfFile(const std::string& path, PathOrigin origin = PathOrigin::Program);
    // `path` as a folder; Name() is empty. With `create`, every folder that
    // is missing is made, also the one that a link leading nowhere yet points
    // to (the link stays).
    static TrustedPlace OfFolder(const std::string& path, bool create,
                                 PathOrigin origin = PathOrigin::Program);

    TrustedPlace(TrustedPlace&& other) noexcept;
    TrustedPlace& operator=(TrustedPlace&& other) noexcept;
    TrustedPlace(const TrustedPlace&) = delete;
    TrustedPlace& operator=(const TrustedPlace&) = delete;
    ~TrustedPlace();

    bool Ok() const { return error_ == 0; }
    // The folder, open for the *at() calls (O_PATH); -1 unless Ok().
    int Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    // The errno value that stopped the walk; EPERM for a link not followed.
    int Error() const { return error_; }
    // A link on the way was not followed.
    bool Refused() const { return !refusal_.empty(); }
    // Why the walk stopped, in the system's words or UntrustedLinkText.
    std::string Reason() const;

private:
    TrustedPlace() = default;
    friend class TrustedWalk;

    int folder_ = -1;
    std::string name_;
    int error_ = 0;
    std::string refusal_;
};

// Opens the file at `path` as open(2) would with `flags` and `mode`, through
// the links the rule allows only; returns the descriptor, or -1 with errno set
// (ENOENT or ENOTDIR when the file or a folder before it is missing, EPERM
// when a link was refused) and `reason` saying why.
int OpenTrustedFile(const std::string& path, int flags, mode_t mode, std::string& reason);

// "user NAME", or "user #UID" for an account the system does not know.
std::string UserName(uid_t uid);

} // namespace qx::posix
