// Owned threads for work that would hold up the GUI thread, such as turning a
// large HTML body into text: a pool of its own (Qt's), whose jobs start in the
// order posted, each on the first thread that is free; with one thread they
// run one after another. Every job is a cancellable task: cancel() makes the
// jobs not yet started never start and a parse under way give up (see
// ParseStop), and the pool's end waits for what still runs, which is then no
// more than the rest of a job that was told to stop.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QFuture>
#include <QList>
#include <QThreadPool>

namespace skorvane {

class WorkerThread {
public:
    explicit WorkerThread(unsigned threads = 1);
    // Cancels, and waits for the jobs still running. From a job of its own (the
    // job held the last owner), it cannot wait for itself: the pool goes once
    // the thread that made it gets back to its event loop.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Callable from any thread; dropped once cancelled. A job must own (or
    // share) everything it touches: it may outlive whoever posted it.
    void post(std::function<void()> job);
    // Every job posted so far is cancelled and later ones are dropped; returns
    // at once.
    void cancel();
    // Cancels and waits for the jobs still running.
    void stop();

private:
    std::mutex mutex_;
    bool cancelled_ = false;
    QList<QFuture<void>> running_;  // the jobs posted and not known to be over
    std::unique_ptr<QThreadPool> pool_ = std::make_unique<QThreadPool>();
};

}  // namespace skorvane
