// The runner of scans off the owner's thread: results reach the owner in
// order and on its own thread, and the owner lets a scan go at once, even one
// held in a read, without ever seeing its results. The owner's thread is the
// test's own, running what the scans posted when the test says so.
#include "quendrix/records/ScanRunner.h"

#include "Gate.h"
#include "ParamName.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qx {
namespace {

using namespace std::chrono_literals;

// The owner's queue of posted tasks.
class OwnerQueue {
public:
    ScanRunner::Post Poster() {
        return [this](ScanRunner::Task task) {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        };
    }
    // Runs what was posted so far, on the calling thread.
    void RunPosted() {
        std::deque<ScanRunner::Task> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (ScanRunner::Task& task : tasks)
            task();
    }

private:
    std::mutex mutex_;
    std::deque<ScanRunner::Task> tasks_;
};

// Whether the scan has returned. The wait only turns a scan that never
// returns into a failure rather than a hang: it measures nothing, so it is
// long enough for a thread to start and throw on a busy machine under Wine,
// where one such wait once ran out at 10 s.
bool Ready(const std::shared_future<void>& returned) {
    return returned.wait_for(60s) == std::future_status::ready;
}

TEST(ScanRunner, PartialResultsAndTheEndRunInOrderOnTheOwnersThread) {
    OwnerQueue owner;
    ScanRunner runner(owner.Poster());
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    auto record = [&](std::string what) {
        seen.push_back(std::move(what));
        threads.push_back(std::this_thread::get_id());
    };
    std::thread::id scanThread;
    const std::shared_future<void> returned = runner.Start([&](ScanRunner::Scan& scan) {
        scanThread = std::this_thread::get_id();
        for (const char* part : {"day 1", "day 2", "day 3"})
            scan.Post([&record, part] { record(part); });
        return ScanRunner::Task([&] {
            EXPECT_FALSE(runner.Running()) << "the end counts as ended";
            record("end");
        });
    });
    ASSERT_TRUE(Ready(returned));
    EXPECT_TRUE(seen.empty()) << "nothing runs before the owner runs its queue";
    EXPECT_TRUE(runner.Running());
    owner.RunPosted();
    EXPECT_EQ(seen, (std::vector<std::string>{"day 1", "day 2", "day 3", "end"}));
    for (const std::thread::id id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_NE(scanThread, std::this_thread::get_id());
    EXPECT_FALSE(runner.Running());

    // A scan that throws: its exception reaches the owner at its end.
    const std::shared_future<void> failed = runner.Start(
        [](ScanRunner::Scan&) -> ScanRunner::Task { throw std::runtime_error("disk gone"); });
    ASSERT_TRUE(Ready(failed));
    EXPECT_THROW(owner.RunPosted(), std::runtime_error);
    EXPECT_FALSE(runner.Running());
}

// The ways an owner lets a scan go, and what the owner sees in the end.
struct LetGo {
    const char* name;
    std::function<void(std::unique_ptr<ScanRunner>& runner, std::vector<std::string>& seen)> act;
    std::vector<std::string> seen;
};

void PrintTo(const LetGo& way, std::ostream* out) {
    *out << way.name;
}

class ScanRunnerLetGo : public ::testing::TestWithParam<LetGo> {};

TEST_P(ScanRunnerLetGo, AHeldScanIsLetGoAtOnceAndNothingOfItRuns) {
    OwnerQueue owner;
    auto runner = std::make_unique<ScanRunner>(owner.Poster());
    std::vector<std::string> seen;
    test::Gate read;
    // What the scan holds; it must let go of it when it ends.
    auto held = std::make_shared<int>(0);
    bool sawAbandoned = false;
    const std::shared_future<void> returned =
        runner->Start([&, held](ScanRunner::Scan& scan) -> ScanRunner::Task {
            scan.Post([&] { seen.push_back("before the read"); });
            read.Pass();
            sawAbandoned = scan.Abandoned() && scan.AbandonedFlag()->load();
            scan.Post([&] { seen.push_back("after the read"); });
            return [&] { seen.push_back("old end"); };
        });
    ASSERT_TRUE(read.WaitUntilHeld(1));

    GetParam().act(runner, seen);
    // Let go while the read is still held: nothing waited for it.
    EXPECT_EQ(read.Held(), 1);
    EXPECT_FALSE(read.OpenedByDeadline());
    owner.RunPosted(); // "before the read" was queued before the scan was let go

    read.Open();
    ASSERT_TRUE(Ready(returned));
    EXPECT_TRUE(sawAbandoned);
    EXPECT_EQ(held.use_count(), 1) << "the scan let go of what it held";
    owner.RunPosted();
    EXPECT_EQ(seen, GetParam().seen);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScanRunnerLetGo,
    ::testing::Values(LetGo{"Abandon",
                            [](auto& runner, auto&) {
                                runner->Abandon();
                                EXPECT_FALSE(runner->Running());
                            },
                            {}},
                      LetGo{"DestroyTheRunner", [](auto& runner, auto&) { runner.reset(); }, {}},
                      LetGo{"StartAnother",
                            [](auto& runner, auto& seen) {
                                const std::shared_future<void> next =
                                    runner->Start([&seen](ScanRunner::Scan&) -> ScanRunner::Task {
                                        return [&seen] { seen.push_back("new end"); };
                                    });
                                ASSERT_TRUE(Ready(next));
                                EXPECT_TRUE(runner->Running());
                            },
                            {"new end"}}),
    test::ByCaseName());

// The program may end while a scan is held in a read that never returns:
// neither the runner's end nor the exit waits for it, and nothing aborts.
TEST(ScanRunnerDeathTest, TheProgramEndsWhileAScanIsHeld) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::Gate read(5s);
            OwnerQueue owner;
            {
                ScanRunner runner(owner.Poster());
                runner.Start([&read](ScanRunner::Scan&) -> ScanRunner::Task {
                    read.Pass();
                    return {};
                });
                if (!read.WaitUntilHeld(1))
                    std::exit(5);
            }
            std::exit(read.OpenedByDeadline() ? 4 : 3);
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace qx
