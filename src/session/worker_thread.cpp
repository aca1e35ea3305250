#include "session/worker_thread.h"

#include <algorithm>
#include <utility>

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "text/gumbo_arena.h"

namespace skorvane {

namespace {
// The worker whose job this thread is running, null when none.
thread_local const WorkerThread* running_on = nullptr;
}  // namespace

WorkerThread::WorkerThread(unsigned threads) {
    pool_->setMaxThreadCount(static_cast<int>(std::max(1u, threads)));
    // The threads stay for the pool's whole life: a reading never waits for
    // one to be made.
    pool_->setExpiryTimeout(-1);
}

WorkerThread::~WorkerThread() {
    if (running_on != this) {
        stop();
        return;
    }
    cancel();
    // Its own thread (the pool's object belongs to the one that made it)
    // deletes it once the job has returned.
    pool_.release()->deleteLater();
}

void WorkerThread::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    // The list keeps the jobs not over yet, for cancel().
    running_.removeIf([](const QFuture<void>& future) { return future.isFinished(); });
    running_.append(
        QtConcurrent::run(pool_.get(), [this, job = std::move(job)](QPromise<void>& promise) mutable {
            if (promise.isCanceled()) return;
            const ParseStop stop([&promise] { return promise.isCanceled(); });
            running_on = this;
            // A job that throws ends only itself.
            try {
                job();
            } catch (...) {
            }
            // Dropped here, on this thread: what it held goes with it (maybe this
            // worker's last owner, which is why `this` is not touched after).
            job = nullptr;
            running_on = nullptr;
        }));
}

void WorkerThread::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    for (QFuture<void>& future : running_) future.cancel();
    running_.clear();
    // Those not started yet are not even handed a thread.
    pool_->clear();
}

void WorkerThread::stop() {
    cancel();
    pool_->waitForDone();
}

}  // namespace skorvane
