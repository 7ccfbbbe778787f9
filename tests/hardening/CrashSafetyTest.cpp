// A process killed (SIGKILL) at random moments while it saves the settings or
// a list file must leave a file that opens cleanly and holds, value by value,
// either what was there before or what was being saved.
#include "quendrix/config/DataFile.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/PreferenceValues.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "quendrix-crash-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `body` in a child that reports each finished save as one byte on a
    // pipe; kills it after `killAfterUs`, and returns how many saves finished.
    template <class Body> int RunAndKill(Body body, int killAfterUs) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            body([fd = fds[1]] {
                const char done = 1;
                if (write(fd, &done, 1) != 1)
                    _exit(3);
            });
            _exit(0);
        }
        close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        int finished = 0;
        char buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            finished += static_cast<int>(n);
        close(fds[0]);
        return finished;
    }

    std::string dir_;
};

std::string BaseName(int i) {
    return "Base" + std::to_string(i);
}
std::string LogPath(int i) {
    return "/srv/lab/logs/" + std::string(200 + i % 50, 'x') + std::to_string(i);
}

TEST_F(CrashSafety, SettingsHoldOldOrNewValuesAfterAKillDuringSave) {
    const std::string file = dir_ + "/Quendrix.ini";
    {
        PreferenceValues first(dir_, file);
        first.LoadPreferences();
        first.SetPortNumber(0);
        first.SetBasename(BaseName(0));
        first.SetLogPath(LogPath(0));
        first.SavePreferences();
    }
    std::int32_t prevPort = 0;
    std::string prevBase = BaseName(0), prevPath = LogPath(0);
    std::mt19937 rng(12345);
    for (int round = 1; round <= 40; ++round) {
        const int firstSave = round * 1000 + 1;
        const int finished = RunAndKill(
            [&](auto reportDone) {
                PreferenceValues prefs(dir_, file);
                prefs.LoadPreferences();
                for (int i = firstSave;; ++i) {
                    prefs.SetPortNumber(i);
                    prefs.SetBasename(BaseName(i));
                    prefs.SetLogPath(LogPath(i));
                    prefs.SavePreferences();
                    reportDone();
                }
            },
            static_cast<int>(rng() % 40000));

        TDataFile data(file); // must open without "Invalid file format."
        const std::int32_t port = data.ReadInteger("Communications", "QXComPort", -1);
        const std::string base = data.ReadString("Logs", "Basename", "<none>");
        const std::string path = data.ReadString("Logs", "LogPath", "<none>");
        // Each value is the one of the last finished save or of the save under
        // way; before any save of this round finished, possibly still the old one.
        const int last = firstSave + finished - 1;
        const bool none = finished == 0;
        EXPECT_TRUE(port == last + 1 || (none ? port == prevPort : port == last))
            << "round " << round << " port " << port << " after " << finished << " saves";
        EXPECT_TRUE(base == BaseName(last + 1) ||
                    (none ? base == prevBase : base == BaseName(last)))
            << "round " << round << " base " << base;
        EXPECT_TRUE(path == LogPath(last + 1) || (none ? path == prevPath : path == LogPath(last)))
            << "round " << round;
        int records = 0;
        data.EnumerateRecords([&](const TDataFile::Record&) { ++records; });
        EXPECT_EQ(records, 3); // the file never holds more than what was written
        prevPort = port;
        prevBase = base;
        prevPath = path;
    }
}

std::vector<ListEntry> List(int size, const std::string& prefix) {
    std::vector<ListEntry> out;
    for (int i = 0; i < size; ++i)
        out.push_back({std::to_string(i), prefix + " entry " + std::to_string(i), i % 7 == 0});
    return out;
}

TEST_F(CrashSafety, ListFileIsTheOldOrTheNewOneNeverCut) {
    const std::string file = dir_ + "/tagmethods.txt";
    const auto small = List(5, "small");
    const auto large = List(3000, "large");
    ASSERT_TRUE(WriteListFile(file, small).ok);
    std::mt19937 rng(777);
    for (int round = 0; round < 40; ++round) {
        RunAndKill(
            [&](auto reportDone) {
                for (int i = 0;; ++i) {
                    if (!WriteListFile(file, i % 2 ? small : large).ok)
                        _exit(4);
                    reportDone();
                }
            },
            static_cast<int>(rng() % 30000));
        const ListReadResult read = ReadListFile(file);
        ASSERT_FALSE(read.failed) << read.error;
        EXPECT_TRUE(read.entries == small || read.entries == large)
            << "round " << round << ": " << read.entries.size() << " entries";
    }
}

} // namespace
} // namespace qx
