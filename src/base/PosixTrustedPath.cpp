/*
 * Resolves a path one component at a time from the root with descriptor-relative calls, following
 * symbolic links itself rather than leaving that to the kernel, so each link's owner is judged
 * before its target is used. TrustedWalk stands in one folder held as an O_PATH descriptor, with
 * its stat, a text path for messages and whether a group- or other-writable folder was passed;
 * Once walks and Run repeats it when a name changed underneath. The resulting TrustedPlace keeps
 * the last folder open with the remaining name, or an errno and a refusal text, and
 * OpenTrustedFile opens that name relative to the held folder.
 */
#include "quendrix/base/PosixTrustedPath.h"

#include "quendrix/base/TrustedLinks.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qx::posix {

namespace {

// As many links as the kernel follows in one path before ELOOP.
constexpr int kMaxLinks = 40;
// How often a walk starts again when a name changed under it.
constexpr int kAttempts = 3;

// Splits on '/' and drops empty pieces, so "/a//b/" gives {"a", "b"}; "." and ".." are kept for
// the walk to handle.
std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.emplace_back(path, start, end - start);
        start = end + 1;
    }
    return parts;
}

// Others than its owner may add or replace names in it.
bool Shared(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string Join(const std::string& folder, const std::string& name) {
    // Keeps the root from doubling its slash: Join("/", "a") is "/a", while Join("/x", "a") is
    // "/x/a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// File accepts a missing last name, Folder needs every part to exist as a folder, and
// CreatedFolder makes the missing ones.
enum class Want { File, Folder, CreatedFolder };

} // namespace

// One walk down a path, folder by folder.
class TrustedWalk {
public:
    explicit TrustedWalk(PathOrigin origin) : origin_(origin) {}

    // Only an ELOOP result is retried, and not once links_ has passed kMaxLinks, because then the
    // ELOOP came from the link limit rather than from a name that changed.
    TrustedPlace Run(const std::string& path, Want want) {
        for (int attempt = 1;; ++attempt) {
            TrustedPlace place = Once(path, want);
            // A folder became a link (or went) between the look and the
            // open: look again.
            if (place.error_ != ELOOP || attempt == kAttempts || links_ > kMaxLinks)
                return place;
            // Drops the descriptor and link count left by the failed pass, so the next Once starts
            // afresh.
            Close();
            links_ = 0;
        }
    }

    // Closes whatever folder descriptor Found did not hand over.
    ~TrustedWalk() { Close(); }

private:
    // One pass: a relative path gets the working directory in front, then each part is looked at
    // without following links before it is entered, so a link is followed only after Trusted
    // accepts its owner.
    TrustedPlace Once(const std::string& path, Want want) {
        std::string full = path;
        if (full.empty())
            return Failed(ENOENT);
        if (full.front() != '/') {
            // getcwd fails when the working directory is longer than PATH_MAX; the pass then fails
            // with that errno.
            std::vector<char> cwd(PATH_MAX);
            if (!::getcwd(cwd.data(), cwd.size()))
                return Failed(errno);
            full = Join(cwd.data(), full);
        }
        std::deque<std::string> parts = Components(full);
        if (!StartAtRoot())
            return Failed(errno);
        // Cleared only here: an absolute link target restarts at the root without clearing it, so
        // links reached through a shared folder stay judged as behind one.
        behindShared_ = false;
        // Caps the folders one pass may create; each creation puts the name back to be looked at
        // again, so a name that keeps vanishing cannot loop forever.
        int creations = 0;
        while (!parts.empty()) {
            const std::string name = std::move(parts.front());
            parts.pop_front();
            const bool last = parts.empty();
            if (name == ".")
                continue;
            // ".." opens the real parent of the folder held, not a textual trim, so after a link
            // has been followed it leads to the parent of where the target took the walk.
            if (name == "..") {
                if (last && want == Want::File)
                    return Failed(EISDIR);
                if (!Enter(".."))
                    return Failed(errno);
                continue;
            }
            struct stat st {};
            // AT_SYMLINK_NOFOLLOW reports on the name itself, so a link is seen as a link and
            // judged before anything behind it is touched.
            if (::fstatat(folder_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    return Failed(errno);
                // A missing last name is a valid File result: the caller may be about to create
                // it.
                if (last && want == Want::File)
                    return Found(name);
                if (want != Want::CreatedFolder || ++creations > kMaxLinks)
                    return Failed(ENOENT);
                // EEXIST is accepted because another process may have made the folder in between;
                // either way the name is looked at again.
                if (::mkdirat(folder_, name.c_str(), 0777) != 0 && errno != EEXIST)
                    return Failed(errno);
                parts.push_front(name); // look at what is there now
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                if (!Trusted(st))
                    return Refused(Join(shown_, name), st.st_uid);
                // With SharedData the last name is returned as the link itself, unfollowed, once
                // its owner has passed Trusted.
                if (last && want == Want::File && origin_ == PathOrigin::SharedData)
                    return Found(name);
                if (++links_ > kMaxLinks)
                    return Failed(ELOOP);
                std::string target(PATH_MAX, '\0');
                const ssize_t n = ::readlinkat(folder_, name.c_str(), target.data(), target.size());
                if (n < 0)
                    return Failed(errno == EINVAL ? ELOOP : errno); // no longer a link
                // readlinkat does not say whether it cut the target, so a result filling the whole
                // PATH_MAX buffer counts as too long; an empty target counts as missing.
                if (n == 0 || static_cast<std::size_t>(n) >= target.size())
                    return Failed(n == 0 ? ENOENT : ENAMETOOLONG);
                target.resize(static_cast<std::size_t>(n));
                std::deque<std::string> more = Components(target);
                // The target's parts go in front of what is left, so "/a/l/b" with l pointing to
                // "x/y" continues with x, y, b from the folder holding l.
                parts.insert(parts.begin(), more.begin(), more.end());
                // An absolute target restarts at the root; target is not empty here because a zero
                // length was refused above.
                if (target.front() == '/' && !StartAtRoot())
                    return Failed(errno);
                continue;
            }
            if (last && want == Want::File)
                return Found(name);
            if (!S_ISDIR(st.st_mode))
                return Failed(ENOTDIR);
            if (!Enter(name))
                return Failed(errno);
        }
        // Reached when the path ends in a folder, ".", ".." or is just "/"; a File request then
        // has no name to give back.
        if (want == Want::File)
            return Failed(EISDIR);
        // A folder result carries an empty name; the held descriptor is the folder itself.
        return Found({});
    }

    // A link others could have put in place is followed only when it is
    // root's or this user's, or, in a shared folder reached through no other
    // one, the folder owner's.
    bool Trusted(const struct stat& link) const {
        if (link.st_uid == 0 || link.st_uid == ::geteuid())
            return true;
        if (behindShared_ || origin_ == PathOrigin::SharedData)
            return false;
        // folderStat_ is the folder holding the link, since links are judged before being entered;
        // in a folder only its owner may write, a link of any owner passes.
        return !Shared(folderStat_) || link.st_uid == folderStat_.st_uid;
    }

    bool StartAtRoot() {
        // An O_PATH descriptor serves only as a base for openat and fstatat, so the folder needs
        // no read permission.
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0)
            return false;
        Close();
        folder_ = root;
        shown_ = "/";
        // The previous folder is closed only once the root has opened, so a failed open leaves the
        // walk where it was.
        return ::fstat(folder_, &folderStat_) == 0;
    }

    // Moves into `name` (a folder, or ".."), never through a link.
    bool Enter(const std::string& name) {
        // The new descriptor is checked with fstat before the old folder is closed, so any failure
        // leaves the walk in its current folder, with errno kept across the close.
        const int next =
            ::openat(folder_, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return false;
        struct stat st {};
        if (::fstat(next, &st) != 0) {
            const int error = errno;
            ::close(next);
            errno = error;
            return false;
        }
        // Whatever lies behind a shared folder may have been put there by
        // anyone who can write it, the folder itself included.
        if (name != "..")
            behindShared_ = behindShared_ || Shared(folderStat_);
        Close();
        folder_ = next;
        folderStat_ = st;
        // shown_ only names places in refusal texts; ".." drops its last part, and both "/a" and
        // "/" become "/".
        if (name != "..")
            shown_ = Join(shown_, name);
        else if (const auto slash = shown_.rfind('/'); slash != std::string::npos)
            shown_ = slash == 0 ? "/" : shown_.substr(0, slash);
        return true;
    }

    void Close() {
        if (folder_ >= 0)
            ::close(folder_);
        folder_ = -1;
    }

    // Hands the held folder descriptor to the result, so the walk's destructor no longer closes
    // it.
    TrustedPlace Found(std::string name) {
        TrustedPlace place;
        place.folder_ = std::exchange(folder_, -1);
        place.name_ = std::move(name);
        return place;
    }
    static TrustedPlace Failed(int error) {
        TrustedPlace place;
        place.error_ = error;
        return place;
    }
    TrustedPlace Refused(const std::string& link, uid_t owner) const {
        TrustedPlace place;
        place.error_ = EPERM;
        // A link in a folder nobody else may change, refused only because
        // the path was not the program's choice.
        const bool chosen = origin_ == PathOrigin::SharedData && !behindShared_ &&
                            (!Shared(folderStat_) || owner == folderStat_.st_uid);
        // chosen holds exactly when the link fails Trusted only because of the SharedData origin,
        // i.e. the same link would pass for any other origin.
        place.refusal_ = chosen ? ChosenPathLinkText(link, UserName(owner), "root")
                                : UntrustedLinkText("symbolic link", link, UserName(owner), "root");
        return place;
    }

    const PathOrigin origin_;
    // Descriptor of the folder the walk stands in, -1 when none; the walk owns it until Found
    // hands it over.
    int folder_ = -1;
    // fstat of folder_, used to judge links found in it.
    struct stat folderStat_ {};
    std::string shown_;
    // Set once a folder entered by name was group- or other-writable; it stays set for the rest of
    // the pass.
    bool behindShared_ = false;
    // Links followed so far; kept across absolute restarts within a pass, cleared by Run between
    // attempts.
    int links_ = 0;
};

// Builds the owner's name for messages with a fixed 16 KiB buffer; an unknown uid or a failed
// lookup falls back to "user #" and the number.
std::string UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return std::string("user ") + found->pw_name;
    return "user #" + std::to_string(uid);
}

TrustedPlace TrustedPlace::OfFile(const std::string& path, PathOrigin origin) {
    return TrustedWalk(origin).Run(path, Want::File);
}

// create picks CreatedFolder, which makes each missing part with mode 0777 as narrowed by the
// process umask.
TrustedPlace TrustedPlace::OfFolder(const std::string& path, bool create, PathOrigin origin) {
    return TrustedWalk(origin).Run(path, create ? Want::CreatedFolder : Want::Folder);
}

// A move leaves the source with folder_ at -1, so only one object closes the descriptor.
TrustedPlace::TrustedPlace(TrustedPlace&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), name_(std::move(other.name_)),
      error_(other.error_), refusal_(std::move(other.refusal_)) {}

// Closes its own descriptor before taking the other's; a self-move is skipped so it does not close
// what it keeps.
TrustedPlace& TrustedPlace::operator=(TrustedPlace&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0)
            ::close(folder_);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        error_ = other.error_;
        refusal_ = std::move(other.refusal_);
    }
    return *this;
}

TrustedPlace::~TrustedPlace() {
    if (folder_ >= 0)
        ::close(folder_);
}

// The refusal text wins; otherwise the errno of the failed walk is described by strerror.
std::string TrustedPlace::Reason() const {
    if (!refusal_.empty())
        return refusal_;
    return std::strerror(error_);
}

// Opens the walked name with openat relative to the held folder, so it lands in the folder the
// walk checked even if that folder's path was renamed since; O_NOFOLLOW keeps a link put there
// meanwhile from being followed.
int OpenTrustedFile(const std::string& path, int flags, mode_t mode, std::string& reason) {
    for (int attempt = 1;; ++attempt) {
        const TrustedPlace place = TrustedPlace::OfFile(path);
        if (!place.Ok()) {
            reason = place.Reason();
            errno = place.Error();
            return -1;
        }
        const int fd =
            ::openat(place.Folder(), place.Name().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        // ELOOP: a link took the name's place since the walk looked at it;
        // the next walk judges it.
        if (errno != ELOOP || attempt == kAttempts) {
            reason = std::strerror(errno);
            return -1;
        }
    }
}

} // namespace qx::posix
