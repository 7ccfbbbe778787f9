// Files in a folder shared by a group: what the program creates there is
// writable by the group, a save that replaces a file keeps its group and
// mode, and the installed layout's links (into a data folder, their files
// perhaps not made yet) lead every save to the data folder.
#include "quendrix/config/SharedFiles.h"

#include "TestSupport.h"
#include "quendrix/config/DataFile.h"
#include "quendrix/config/ListFile.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// The modes a file and a folder get when made after ShareNewFilesWithGroup
// under `mask`, found in a child process so that this one's mask stays.
std::pair<mode_t, mode_t> ModesCreatedUnder(mode_t mask, const TempFolder& dir) {
    const std::string file = dir.File("file-" + std::to_string(mask));
    const std::string folder = dir.File("folder-" + std::to_string(mask));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::umask(mask);
        ShareNewFilesWithGroup();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        const bool ok = fd >= 0 && ::close(fd) == 0 && ::mkdir(folder.c_str(), 0777) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 1;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {07777, 07777};
    return {ModeOf(file), ModeOf(folder)};
}

TEST(SharedFiles, TheGroupGetsWhatTheOwnerGetsUnderEveryMask) {
    struct Case {
        mode_t mask;
        mode_t file;
        mode_t folder;
    };
    const std::vector<Case> cases = {
        {022, 0664, 0775}, // Debian's usual mask: the group could not write
        {002, 0664, 0775}, // already shared: unchanged
        {077, 0660, 0770}, // private: the group now reads and writes, others still nothing
        {027, 0660, 0770}, // the group could read only, others nothing
        {007, 0660, 0770},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        const auto [file, folder] = ModesCreatedUnder(c.mask, dir);
        EXPECT_EQ(file, c.file) << "mask " << std::oct << c.mask;
        EXPECT_EQ(folder, c.folder) << "mask " << std::oct << c.mask;
    }
}

// A group other than the process's own that this process may give a file:
// any group for root, otherwise one of its supplementary groups.
std::optional<gid_t> AnotherGroup() {
    if (::geteuid() == 0)
        return ::getegid() + 4321;
    std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    for (gid_t g : groups)
        if (g != ::getegid())
            return g;
    return std::nullopt;
}

TEST(SharedFiles, SavesThatReplaceAFileKeepItsGroupAndMode) {
    const auto group = AnotherGroup();
    if (!group)
        GTEST_SKIP() << "this user belongs to no second group to give a file";
    TempFolder dir;
    const std::string list = dir.File("tagmethods.txt");
    const std::string settings = dir.File("Quendrix.ini");
    test::WriteText(list, "0,Old,N\r\n");
    test::WriteText(settings, "");
    for (const std::string& path : {list, settings}) {
        ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), *group), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
    }

    ASSERT_TRUE(WriteListFile(list, {ListEntry{"0", "New", false}}).ok);
    {
        TDataFile file(settings, CodePage(1252));
        file.WriteString("Logs", "Basename", "Lab");
    }
    for (const std::string& path : {list, settings}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, *group) << path;
        EXPECT_EQ(st.st_mode & 07777, 0660u) << path;
    }
    EXPECT_EQ(test::FolderEntries(dir.Path()),
              (std::vector<std::string>{"Quendrix.ini", "tagmethods.txt"}));
}

// The installed layout: the program's folder holds links into a data folder,
// whose files do not exist until the program first saves them.
TEST(SharedFiles, LinksWhoseFilesDoNotExistYetLeadEverySaveToTheDataFolder) {
    TempFolder dir;
    const std::string data = dir.File("data");
    const std::string program = dir.File("program");
    fs::create_directory(data);
    fs::create_directory(program);
    for (const char* name : {"Quendrix.ini", "tagstatus.txt"})
        fs::create_symlink(data + "/" + name, program + "/" + name);
    // A relative link, as an administrator may make one.
    fs::create_symlink("../data/tagmethods.txt", program + "/tagmethods.txt");

    {
        TDataFile file(program + "/Quendrix.ini", CodePage(1252));
        file.WriteInteger("Communications", "QXComPort", 3);
    }
    ASSERT_TRUE(WriteListFile(program + "/tagstatus.txt", {ListEntry{"0", "Ready", false}}).ok);
    ASSERT_TRUE(WriteListFile(program + "/tagmethods.txt", {ListEntry{"0", "M1", true}}).ok);

    for (const char* name : {"Quendrix.ini", "tagstatus.txt", "tagmethods.txt"})
        EXPECT_TRUE(fs::is_symlink(program + "/" + name)) << name;
    EXPECT_EQ(test::FolderEntries(data),
              (std::vector<std::string>{"Quendrix.ini", "tagmethods.txt", "tagstatus.txt"}));
    TDataFile again(data + "/Quendrix.ini", CodePage(1252));
    EXPECT_EQ(again.ReadInteger("Communications", "QXComPort", 1), 3);
    EXPECT_EQ(ReadListFile(data + "/tagmethods.txt").entries,
              (std::vector<ListEntry>{ListEntry{"0", "M1", true}}));
}

// What another member of the group could do in the shared data folder: put
// links there in place of the settings and list files, leading to a file
// that only root (or another user) may write. Neither reading nor saving
// follows them.
TEST(SharedFiles, LinksAnotherUserPutInTheDataFolderAreNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    constexpr uid_t kMember = 4242;
    TempFolder dir;
    const std::string data = dir.File("data");
    const std::string program = dir.File("program");
    fs::create_directory(program);
    fs::create_directory(data);
    ::chmod(data.c_str(), 02775);
    // Root's own file, which the member may not write.
    const std::string secret = dir.File("secret");
    test::WriteText(secret, "root's own\n");
    ::chmod(secret.c_str(), 0600);
    for (const char* name : {"Quendrix.ini", "tagmethods.txt"}) {
        fs::create_symlink(data + "/" + name, program + "/" + name);
        fs::create_symlink(secret, data + "/" + name);
        ASSERT_EQ(::lchown((data + "/" + name).c_str(), kMember, kMember), 0);
    }
    const auto refusal = [&](const std::string& name) {
        return "\"" + data + "/" + name +
               "\" is a symbolic link that user #4242 made where other users can change it, so it "
               "is not followed (only links of root or of the user running the program are)";
    };

    EXPECT_THAT([&] { TDataFile file(program + "/Quendrix.ini", CodePage(1252)); },
                ::testing::ThrowsMessage<EFOpenError>("Cannot open file \"" + program +
                                                      "/Quendrix.ini\". " +
                                                      refusal("Quendrix.ini")));
    const ListReadResult read = ReadListFile(program + "/tagmethods.txt");
    EXPECT_TRUE(read.failed);
    EXPECT_EQ(read.error, refusal("tagmethods.txt"));
    const ListWriteResult saved =
        WriteListFile(program + "/tagmethods.txt", {ListEntry{"0", "M1", false}});
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error, refusal("tagmethods.txt"));

    // Put in place while the program holds the settings file open.
    fs::remove(data + "/Quendrix.ini");
    TDataFile file(program + "/Quendrix.ini", CodePage(1252));
    file.WriteInteger("Communications", "QXComPort", 3);
    fs::rename(data + "/Quendrix.ini", dir.File("moved.ini"));
    fs::create_symlink(secret, data + "/Quendrix.ini");
    ASSERT_EQ(::lchown((data + "/Quendrix.ini").c_str(), kMember, kMember), 0);
    EXPECT_THROW(file.ReadInteger("Communications", "QXComPort", 1), EFOpenError);
    EXPECT_THROW(file.WriteString("Logs", "Basename", "X"), EDataFileError);

    std::ifstream in(secret);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "root's own\n");
    EXPECT_TRUE(fs::is_symlink(data + "/Quendrix.ini"));
    EXPECT_TRUE(fs::is_symlink(data + "/tagmethods.txt"));
}

} // namespace
} // namespace qx
