#include "session/worker_thread.h"

#include <algorithm>
#include <utility>

#include <QObject>
#include <QThread>

#include "text/gumbo_arena.h"

namespace skorvane {

namespace {

// The worker whose job this thread is running, null when none.
thread_local const WorkerThread* running_on = nullptr;

// Joins threads on the thread it is deleted on.
class Joiner : public QObject {
public:
    explicit Joiner(std::vector<std::thread> threads) : threads_(std::move(threads)) {}
    ~Joiner() override {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    std::vector<std::thread> threads_;
};

}  // namespace

WorkerThread::WorkerThread(unsigned threads) : made_on_(QThread::currentThread()) {
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        threads_.emplace_back([state = state_, owner = this] { _run(state, owner); });
}

WorkerThread::~WorkerThread() {
    if (running_on != this) {
        stop();
        return;
    }
    cancel();
    // This thread ends once its job returns; the one that made the worker
    // joins it then.
    auto* joiner = new Joiner(std::move(threads_));
    if (made_on_) joiner->moveToThread(made_on_);
    joiner->deleteLater();
}

void WorkerThread::_run(const std::shared_ptr<State>& state, const WorkerThread* owner) {
    const ParseStop stop([state] { return state->cancelled.load(); });
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->cancelled || !state->jobs.empty(); });
            if (state->cancelled) return;
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        running_on = owner;
        // A job that throws ends only itself.
        try {
            job();
        } catch (...) {
        }
        // Dropped here, on this thread: what it held goes with it (maybe the
        // worker's last owner, which is why the worker is not touched after).
        job = nullptr;
        running_on = nullptr;
    }
}

void WorkerThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->cancelled) return;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void WorkerThread::cancel() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        dropped.swap(state_->jobs);
    }
    state_->wake.notify_all();
    // `dropped` goes here, on the caller's thread, outside the lock.
}

void WorkerThread::stop() {
    cancel();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

}  // namespace skorvane
