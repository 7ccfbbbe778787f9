// Which symbolic links a path is followed through: links in folders that
// others may write to are followed only when they belong to root, to the user
// who follows them, or (in such a folder reached through no other) to the
// folder's owner. The links are made as root and given to other users, and
// the paths are followed by a child process that runs as one of them.
#include "quendrix/base/PosixTrustedPath.h"

#include "quendrix/base/TrustedLinks.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qx {
namespace {

namespace fs = std::filesystem;
using posix::TrustedPlace;

// Users that need no account: the kernel takes any number.
constexpr uid_t kFollower = 4242;
constexpr uid_t kOther = 4343;
constexpr uid_t kThird = 4444;

bool SharedFolder(const fs::path& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A folder beside the test program, whose parents (unlike the system's
// temporary folder) others usually may not write to.
class Tree {
public:
    Tree()
        : base_(fs::canonical("/proc/self/exe").parent_path() /
                ("trusted-links-" + std::to_string(::getpid()))) {
        fs::remove_all(base_);
        fs::create_directories(base_);
        Folder("data", 0755, 0);
        std::ofstream(base_ / "data/file") << "data";
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    const fs::path& Base() const { return base_; }
    // Whether some folder above the tree may be written by others, so that
    // everything in it lies behind a shared folder.
    bool BehindSharedFolder() const {
        for (fs::path p = base_.parent_path(); p != p.root_path(); p = p.parent_path())
            if (SharedFolder(p))
                return true;
        return false;
    }

    void Folder(const std::string& name, mode_t mode, uid_t owner) {
        fs::create_directories(base_ / name);
        ::chown((base_ / name).c_str(), owner, owner);
        ::chmod((base_ / name).c_str(), mode);
    }
    void Link(const std::string& name, const fs::path& target, uid_t owner) {
        fs::create_symlink(target, base_ / name);
        ::lchown((base_ / name).c_str(), owner, owner);
    }

private:
    fs::path base_;
};

// Runs `body` in a child process as `uid` and returns what it returned.
template <typename Body> std::string As(uid_t uid, Body body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string result = "could not become the user";
        if (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0)
            result = body();
        [[maybe_unused]] const auto n = ::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return result;
}

// "followed" when the path leads to data/file, the refusal text otherwise.
std::string Follow(const fs::path& path, const fs::path& data) {
    const TrustedPlace place = TrustedPlace::OfFile(path.string());
    if (!place.Ok())
        return place.Refused() ? place.Reason() : "error: " + place.Reason();
    struct stat folder {};
    struct stat expected {};
    if (::fstat(place.Folder(), &folder) != 0 || ::stat(data.c_str(), &expected) != 0)
        return "cannot tell";
    const bool there = folder.st_ino == expected.st_ino && folder.st_dev == expected.st_dev;
    return there && place.Name() == "file" ? "followed" : "elsewhere: " + place.Name();
}

std::string Refusal(const fs::path& link, uid_t owner) {
    return UntrustedLinkText("symbolic link", link.string(), "user #" + std::to_string(owner),
                             "root");
}

TEST(TrustedLinks, FollowsOnlyLinksNobodyElseCouldHavePutInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give links to other users";
    Tree tree;
    const fs::path data = tree.Base() / "data";
    const fs::path file = data / "file";
    // Like the package's data folder: root's, the group's members may write.
    tree.Folder("shared", 02777, 0);
    tree.Link("shared/own", file, kFollower);
    tree.Link("shared/other", file, kOther);
    tree.Link("shared/root", file, 0);
    tree.Link("shared/folder", data, kOther);
    // A folder a member made in the shared one, with a link of their own.
    tree.Folder("shared/made", 0755, kOther);
    tree.Link("shared/made/link", file, kOther);
    // Like /tmp.
    tree.Folder("sticky", 01777, 0);
    tree.Link("sticky/other", file, kOther);
    // Shared, but another user's folder: that user's links are theirs to put.
    tree.Folder("theirs", 0777, kOther);
    tree.Link("theirs/owner", file, kOther);
    tree.Link("theirs/third", file, kThird);
    // Nobody but its owner may write it.
    tree.Folder("private", 0755, kOther);
    tree.Link("private/link", file, kOther);

    const fs::path base = tree.Base();
    const struct {
        const char* what;
        fs::path path;
        std::string expected;
        bool needsUnsharedParents = false;
    } cases[] = {
        {"no link at all", file, "followed"},
        {"the follower's own link", base / "shared/own", "followed"},
        {"another member's link", base / "shared/other", Refusal(base / "shared/other", kOther)},
        {"root's link", base / "shared/root", "followed"},
        {"another member's link to a folder on the way", base / "shared/folder/file",
         Refusal(base / "shared/folder", kOther)},
        {"a link in a folder a member made in the shared one", base / "shared/made/link",
         Refusal(base / "shared/made/link", kOther)},
        {"another user's link in a sticky folder", base / "sticky/other",
         Refusal(base / "sticky/other", kOther)},
        {"the folder owner's link", base / "theirs/owner", "followed", true},
        {"a third user's link in that folder", base / "theirs/third",
         Refusal(base / "theirs/third", kThird)},
        {"a link in a folder only its owner may write", base / "private/link", "followed", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsUnsharedParents && tree.BehindSharedFolder()) {
            std::cout << "not checked, since a folder above " << base
                      << " may be written by others: " << c.what << "\n";
            continue;
        }
        EXPECT_EQ(As(kFollower, [&] { return Follow(c.path, data); }), c.expected);
    }

    // Root follows no member's link either.
    EXPECT_EQ(Follow(base / "shared/own", data), Refusal(base / "shared/own", kFollower));
    EXPECT_EQ(Follow(base / "shared/root", data), "followed");
}

TEST(TrustedLinks, ALinkToWhatIsNotThereYetLeadsToWhereItBelongs) {
    Tree tree;
    const fs::path base = tree.Base();
    tree.Link("settings", base / "data/new.ini", ::geteuid());
    const TrustedPlace file = TrustedPlace::OfFile((base / "settings").string());
    ASSERT_TRUE(file.Ok()) << file.Reason();
    EXPECT_EQ(file.Name(), "new.ini");

    // A folder whose target was deleted is made again where the link points.
    tree.Link("TagLogs", base / "data/TagLogs", ::geteuid());
    EXPECT_FALSE(TrustedPlace::OfFolder((base / "TagLogs").string(), false).Ok());
    const TrustedPlace folder = TrustedPlace::OfFolder((base / "TagLogs/2026").string(), true);
    ASSERT_TRUE(folder.Ok()) << folder.Reason();
    EXPECT_TRUE(fs::is_directory(base / "data/TagLogs/2026"));
    EXPECT_TRUE(fs::is_symlink(base / "TagLogs"));

    // A loop of links ends as the system ends it.
    tree.Link("a", base / "b", ::geteuid());
    tree.Link("b", base / "a", ::geteuid());
    const TrustedPlace loop = TrustedPlace::OfFile((base / "a").string());
    EXPECT_EQ(loop.Error(), ELOOP);
    EXPECT_EQ(loop.Reason(), std::strerror(ELOOP));
}

} // namespace
} // namespace qx
