#include "session/worker_thread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace skorvane {

namespace {

// Jobs still running on abandoned threads, in the whole process.
std::atomic<unsigned> abandoned_busy{0};

// At the process's end, before the objects made so far are destroyed: a job
// still running on an abandoned thread might use one of them, so the process
// ends here, at once, as it was about to (streams flushed, nothing else left
// to do for a closed program).
void end_before_teardown() {
    if (abandoned_busy.load() == 0) return;
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

}  // namespace

WorkerThread::WorkerThread(unsigned threads) : state_(std::make_shared<State>()) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i) threads_.emplace_back(_run, state_);
}

WorkerThread::~WorkerThread() {
    stop();
}

void WorkerThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void WorkerThread::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->jobs.clear();
    }
    state_->wake.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void WorkerThread::abandon() {
    unsigned busy;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        state_->jobs.clear();
        busy = state_->busy;
    }
    state_->wake.notify_all();
    if (busy == 0) {
        // Every thread is idle or ending: joining them takes no time.
        stop();
        return;
    }
    // Some are in a job: which ones is not known from here, so none is
    // waited for. Each holds the shared state itself and ends after its job.
    {
        std::lock_guard lock(state_->mutex);
        state_->abandoned = true;
        abandoned_busy += state_->busy;
    }
    static const bool registered = std::atexit(end_before_teardown) == 0;
    (void)registered;
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.detach();
}

void WorkerThread::_run(std::shared_ptr<State> state) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
            if (state->stopping) return;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
            ++state->busy;
        }
        // A job that throws ends only itself.
        try {
            job();
        } catch (...) {
        }
        // Dropped here, before the count goes down: what it held goes with it.
        job = nullptr;
        std::lock_guard lock(state->mutex);
        --state->busy;
        if (state->abandoned) --abandoned_busy;
    }
}

}  // namespace skorvane
