// The periodic inbox refresh: one detached thread that wakes every interval and,
// while a mailbox exists, asks the GUI thread to refresh.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace skorvane {

class PeriodicRefresh {
public:
    explicit PeriodicRefresh(std::chrono::milliseconds interval);

    // Starts the loop unless it runs. At each tick the loop calls `tick` on its
    // own thread; `tick` must only read thread-safe state and post.
    void start(std::function<void()> tick);
    // Clears the running flag and wakes the loop, which then ends.
    void stop();
    bool running() const { return state_->running.load(); }

private:
    struct State {
        std::atomic<bool> running{false};
        std::mutex mutex;
        std::condition_variable wake;
        unsigned generation = 0;  // bumped by stop(), so a stale loop never resumes
    };
    static void _auto_update_loop(std::shared_ptr<State> state, unsigned generation,
                                  std::chrono::milliseconds interval, std::function<void()> tick);

    const std::chrono::milliseconds interval_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace skorvane
