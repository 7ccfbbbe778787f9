// Runs a scan of files (the tube history's read of the log folder, and the
// like) on a thread of its own, for a window whose thread must never wait for
// it: the log may lie on a network share, where one read can stall for tens
// of seconds, or for ever on a hard mount.
//
// The owner (a window, on the GUI thread) starts a scan; the scan hands its
// results back, partial ones as they come and the last one at its end, as
// tasks that `Post` queues to run on the owner's thread. The owner abandons a
// scan at any time without waiting for it: from then on nothing the scan
// posts runs, and the scan's thread finishes on its own, or stays blocked in
// its read until the process ends. So a scan must own (or share) everything it
// uses and never touch its owner: it may outlive it. Its thread is detached,
// so that neither the owner's end nor the program's exit waits for it (a
// joinable thread left running would end the program, and a toolkit's thread
// object would wait for it). Whatever a scan uses must therefore stay valid
// while the process exits around it: its own objects and constants, no
// objects with static lifetime that exit destroys.
//
// Every member of ScanRunner is called on the owner's thread; a ScanRunner is
// neither copied nor moved.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>

namespace qx {

class ScanRunner {
public:
    using Task = std::function<void()>;
    // Queues `task` to run later on the owner's thread (a window: a queued
    // call to itself). It is called on the scan's thread and must not wait
    // for the owner's thread. It is never called once the scan is abandoned,
    // so it may name the owner.
    using Post = std::function<void(Task task)>;

    // What a running scan sees of its runner; used on the scan's thread.
    class Scan {
    public:
        // The scan was abandoned: stop at the next chance.
        bool Abandoned() const;
        // The same, for code that takes a flag to stop on.
        const std::atomic<bool>* AbandonedFlag() const;
        // Runs `task` on the owner's thread, unless the scan is abandoned
        // before it gets there.
        void Post(Task task);

    private:
        friend class ScanRunner;
        struct State;
        explicit Scan(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    // A scan, run on its own thread. What it returns runs on the owner's
    // thread when it has ended (nothing when empty). An exception it throws
    // is thrown again there instead.
    using Job = std::function<Task(Scan& scan)>;

    explicit ScanRunner(Post post);
    // Abandons the scan under way.
    ~ScanRunner();
    ScanRunner(const ScanRunner&) = delete;
    ScanRunner& operator=(const ScanRunner&) = delete;

    // Abandons the scan under way, if any, and starts `job`. The future is
    // ready once the job has returned and let go of what it holds; the owner
    // never needs to wait for it (a test or a command-line tool may).
    std::shared_future<void> Start(Job job);
    // Lets the scan under way go, at once: its results are dropped.
    void Abandon();
    // A scan was started and neither abandoned nor ended on the owner's
    // thread yet.
    bool Running() const;

private:
    Post post_;
    std::shared_ptr<Scan::State> current_;
};

} // namespace qx
