// A process killed (SIGKILL) at random moments while it saves the settings or
// a list file must leave a file that opens cleanly and holds, value by value,
// either what was there before or what was being saved.
#include "TempFolder.h"
#include "quendrix/config/DataFile.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/PreferenceValues.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// How one child ended: how many saves it finished before the kill, and
// whether the kill ended it (not a save that failed, not a crash).
struct Killed {
    int saves = 0;
    bool ready = false;     // it got through its start and began saving
    bool byTheKill = false; // it was still saving when killed
    int status = 0;
};

class CrashSafety : public ::testing::Test {
protected:
    // Runs `body` in a child that says on a pipe when it starts saving and
    // after each finished save. The kill comes `killAfterUs` after the start,
    // so it lands among the saves rather than in the child's start-up.
    template <class Body> Killed RunAndKill(Body body, int killAfterUs) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            auto say = [fd = fds[1]](char what) {
                if (write(fd, &what, 1) != 1)
                    _exit(3);
            };
            body([&] { say('s'); }, [&] { say('d'); });
            _exit(0); // the body saves until killed: returning is a fault
        }
        close(fds[1]);
        Killed k;
        char c = 0;
        k.ready = read(fds[0], &c, 1) == 1 && c == 's';
        if (k.ready)
            std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        kill(pid, SIGKILL);
        waitpid(pid, &k.status, 0);
        k.byTheKill = WIFSIGNALED(k.status) && WTERMSIG(k.status) == SIGKILL;
        char buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            k.saves += static_cast<int>(std::count(buf, buf + n, 'd'));
        close(fds[0]);
        return k;
    }

    test::TempFolder temp_{"quendrix-crash"};
    std::string dir_ = temp_.Path();
};

// Every child must have been saving when killed, and the rounds together
// must show both outcomes, each often enough to mean something: the old
// contents kept and new contents complete in the file. Without this, a save
// path that writes nothing or a child that dies at once would pass every
// round. How often a kill lands in each part of a save depends on the
// machine (a slow disk makes the write before the rename the longer part, a
// busy one the work after it), so the rounds go on, up to a limit, until each
// outcome was seen often enough.
constexpr int kMinRounds = 40;
constexpr int kMaxRounds = 600;
constexpr int kEnoughOfEach = 5;

bool MoreRounds(int round, int kept, int changed) {
    return round < kMinRounds ||
           (round < kMaxRounds && (kept < kEnoughOfEach || changed < kEnoughOfEach));
}

void ExpectBothOutcomes(int rounds, int kept, int changed) {
    EXPECT_GE(kept, kEnoughOfEach) << "rounds that kept the old contents, of " << rounds;
    EXPECT_GE(changed, kEnoughOfEach) << "rounds that showed new contents, of " << rounds;
}

std::string BaseName(int i) {
    return "Base" + std::to_string(i);
}
std::string LogPath(int i) {
    return "/srv/lab/logs/" + std::string(200 + i % 50, 'x') + std::to_string(i);
}

TEST_F(CrashSafety, SettingsHoldOldOrNewValuesAfterAKillDuringSave) {
    const std::string file = dir_ + "/Quendrix.ini";
    {
        PreferenceValues first(dir_, file, CodePage(1252));
        first.LoadPreferences();
        first.SetPortNumber(0);
        first.SetBasename(BaseName(0));
        first.SetLogPath(LogPath(0));
        first.SavePreferences();
    }
    std::int32_t prevPort = 0;
    std::string prevBase = BaseName(0), prevPath = LogPath(0);
    std::mt19937 rng(12345);
    int kept = 0, changed = 0, saves = 0;
    int round = 0;
    while (MoreRounds(round, kept, changed)) {
        ++round;
        const int firstSave = round * 1000 + 1;
        const Killed k = RunAndKill(
            [&](auto started, auto reportDone) {
                PreferenceValues prefs(dir_, file, CodePage(1252));
                prefs.LoadPreferences();
                started();
                for (int i = firstSave;; ++i) {
                    prefs.SetPortNumber(i);
                    prefs.SetBasename(BaseName(i));
                    prefs.SetLogPath(LogPath(i));
                    prefs.SavePreferences();
                    reportDone();
                }
            },
            static_cast<int>(rng() % 40000));
        ASSERT_TRUE(k.ready) << "round " << round << ": the child never began saving";
        ASSERT_TRUE(k.byTheKill) << "round " << round << ": the child ended by itself, status "
                                 << k.status << ", after " << k.saves << " saves";
        saves += k.saves;

        TDataFile data(file, CodePage(1252)); // must open without "Invalid file format."
        const std::int32_t port = data.ReadInteger("Communications", "QXComPort", -1);
        const std::string base = data.ReadString("Logs", "Basename", "<none>");
        const std::string path = data.ReadString("Logs", "LogPath", "<none>");
        // Each value is the one of the last finished save (before any save of
        // this round finished: the old one) or of the save under way.
        const int underWay = firstSave + k.saves;
        const bool none = k.saves == 0;
        const std::int32_t lastPort = none ? prevPort : underWay - 1;
        const std::string lastBase = none ? prevBase : BaseName(underWay - 1);
        const std::string lastPath = none ? prevPath : LogPath(underWay - 1);
        EXPECT_TRUE(port == underWay || port == lastPort)
            << "round " << round << " port " << port << " after " << k.saves << " saves";
        EXPECT_TRUE(base == BaseName(underWay) || base == lastBase)
            << "round " << round << " base " << base;
        EXPECT_TRUE(path == LogPath(underWay) || path == lastPath) << "round " << round;
        if (port == lastPort && base == lastBase && path == lastPath)
            ++kept;
        else
            ++changed;
        int records = 0;
        data.EnumerateRecords([&](const TDataFile::Record&) { ++records; });
        EXPECT_EQ(records, 3); // the file never holds more than what was written
        prevPort = port;
        prevBase = base;
        prevPath = path;
    }
    ExpectBothOutcomes(round, kept, changed);
    std::printf("%d rounds: %d kept the last finished save, %d showed the cut one; %d saves "
                "finished\n",
                round, kept, changed, saves);
}

std::vector<ListEntry> List(int size, const std::string& prefix) {
    std::vector<ListEntry> out;
    for (int i = 0; i < size; ++i)
        out.push_back({std::to_string(i), prefix + " entry " + std::to_string(i), i % 7 == 0});
    return out;
}

TEST_F(CrashSafety, ListFileIsTheOldOrTheNewOneNeverCut) {
    const std::string file = dir_ + "/tagmethods.txt";
    // Both lists take as long to save. With one short and one long, a kill
    // lands mostly in the long save, so the number of finished saves is even
    // round after round and the rounds stop changing the file: the outcome
    // would follow the machine's speed rather than the saving code.
    const auto first = List(3000, "first");
    const auto second = List(3000, "second");
    // The kill lands within the first few saves whatever the machine's speed:
    // a fixed window would hold dozens of saves on a fast disk and none on a
    // busy one, and either way one outcome would hardly ever show.
    const auto saveStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(WriteListFile(file, i % 2 == 0 ? second : first).ok);
    const auto saveUs = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - saveStart)
                            .count() /
                        3;
    const auto killWindowUs = static_cast<unsigned>(std::max<long long>(1000, 4 * saveUs));
    ASSERT_TRUE(WriteListFile(file, first).ok);
    std::vector<ListEntry> previous = first;
    std::mt19937 rng(777);
    int kept = 0, changed = 0, saves = 0;
    int round = 0;
    for (; MoreRounds(round, kept, changed); ++round) {
        // Each round starts with the list the file does not hold, so every
        // save changes it.
        const bool secondFirst = previous == first;
        const Killed k = RunAndKill(
            [&](auto started, auto reportDone) {
                started();
                for (int i = 0;; ++i) {
                    if (!WriteListFile(file, (i % 2 == 0) == secondFirst ? second : first).ok)
                        _exit(4);
                    reportDone();
                }
            },
            static_cast<int>(rng() % killWindowUs));
        ASSERT_TRUE(k.ready) << "round " << round;
        ASSERT_TRUE(k.byTheKill) << "round " << round << ": the child ended by itself, status "
                                 << k.status << ", after " << k.saves << " saves";
        saves += k.saves;
        const ListReadResult read = ReadListFile(file);
        ASSERT_FALSE(read.failed) << read.error;
        ASSERT_TRUE(read.entries == first || read.entries == second)
            << "round " << round << ": " << read.entries.size() << " entries";
        // The list of the last finished save, or of the one cut short, which
        // is the other one.
        const auto& underWay = (k.saves % 2 == 0) == secondFirst ? second : first;
        const auto& last = k.saves == 0 ? previous : (underWay == second ? first : second);
        EXPECT_TRUE(read.entries == last || read.entries == underWay) << "round " << round;
        // A list is replaced whole, so the cut save itself almost never shows;
        // what the rounds must show is the file left as the round found it
        // and the file changed by the round's saves.
        if (read.entries == previous)
            ++kept;
        else
            ++changed;
        previous = read.entries;
    }
    ExpectBothOutcomes(round, kept, changed);
    std::printf("%d rounds: %d left the list as they found it, %d changed it; %d saves finished; "
                "a save took %lld us\n",
                round, kept, changed, saves, static_cast<long long>(saveUs));
}

} // namespace
} // namespace qx
