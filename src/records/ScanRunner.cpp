#include "quendrix/records/ScanRunner.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace qx {

// Shared by the owner and the scan's thread, and kept alive by whichever of
// them lets go last, so that neither waits for the other.
struct ScanRunner::Scan::State {
    // Set on the owner's thread; read there and, as a request to stop, on the
    // scan's thread.
    std::atomic<bool> abandoned{false};
    // Held while the scan hands a task to `post`, and while the owner drops
    // `post` on abandoning: once Abandon has returned, the owner is never
    // called from the scan's thread again. Nobody holds it for longer than it
    // takes to queue a task.
    std::mutex postLock;
    ScanRunner::Post post;
    // The owner's thread only: the scan's end has run there.
    bool ended = false;
    std::promise<void> returned;
};

bool ScanRunner::Scan::Abandoned() const {
    return state_->abandoned.load(std::memory_order_relaxed);
}

const std::atomic<bool>* ScanRunner::Scan::AbandonedFlag() const {
    return &state_->abandoned;
}

void ScanRunner::Scan::Post(Task task) {
    const std::lock_guard lock(state_->postLock);
    if (!state_->post)
        return;
    // Checked again on the owner's thread: a task queued before the scan was
    // abandoned must not run after it.
    state_->post([state = state_, task = std::move(task)] {
        if (!state->abandoned.load(std::memory_order_relaxed))
            task();
    });
}

ScanRunner::ScanRunner(Post post) : post_(std::move(post)) {}

ScanRunner::~ScanRunner() {
    Abandon();
}

std::shared_future<void> ScanRunner::Start(Job job) {
    Abandon();
    auto state = std::make_shared<Scan::State>();
    state->post = post_;
    std::shared_future<void> returned = state->returned.get_future().share();
    std::thread([state, job = std::move(job)]() mutable {
        Scan scan(state);
        Task end;
        try {
            end = job(scan);
        } catch (...) {
            end = [error = std::current_exception()] { std::rethrow_exception(error); };
        }
        job = nullptr;
        scan.Post([state, end = std::move(end)] {
            state->ended = true;
            if (end)
                end();
        });
        state->returned.set_value();
    }).detach();
    current_ = std::move(state);
    return returned;
}

void ScanRunner::Abandon() {
    if (!current_)
        return;
    current_->abandoned.store(true, std::memory_order_relaxed);
    Post dropped;
    {
        const std::lock_guard lock(current_->postLock);
        dropped = std::move(current_->post);
        current_->post = nullptr;
    }
    current_.reset();
}

bool ScanRunner::Running() const {
    return current_ && !current_->ended;
}

} // namespace qx
