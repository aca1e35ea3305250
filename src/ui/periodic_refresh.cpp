/*
 * Calls tick on a detached background thread, first one interval after start and then at each
 * deadline until stop. stop raises the generation, so a loop begun under an older number ends even
 * if start follows at once. It does not wait: a tick already under way may finish after stop
 * returns.
 */
#include "ui/periodic_refresh.h"

#include <thread>

namespace skorvane {

PeriodicRefresh::PeriodicRefresh(std::chrono::milliseconds interval) : interval_(interval) {}

void PeriodicRefresh::start(std::function<void()> tick) {
    unsigned generation;
    {
        std::lock_guard lock(state_->mutex);
        // A start while already running is ignored, and its tick is dropped.
        if (state_->running.exchange(true)) return;
        generation = state_->generation;
    }
    // The thread shares ownership of the state, so it can outlive this object.
    std::thread(_auto_update_loop, state_, generation, interval_, std::move(tick)).detach();
}

void PeriodicRefresh::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->running = false;
        ++state_->generation;
    }
    state_->wake.notify_all();
}

void PeriodicRefresh::_auto_update_loop(std::shared_ptr<State> state, unsigned generation,
                                        std::chrono::milliseconds interval, std::function<void()> tick) {
    // Ticks keep the rhythm of the start: each deadline is one interval after
    // the previous deadline, whatever the tick itself costs.
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
        // With a 10 s interval, a tick lasting from 10 to 35 s is followed at once by those due at
        // 20 and 30.
        deadline += interval;
        {
            std::unique_lock lock(state->mutex);
            const bool stopped =
                state->wake.wait_until(lock, deadline, [&] { return state->generation != generation; });
            if (stopped) return;
        }
        tick();
    }
}

}  // namespace skorvane
