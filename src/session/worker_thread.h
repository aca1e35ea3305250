// Owned threads for work that would hold up the GUI thread, such as turning a
// large HTML body into text. Jobs start in the order posted, each on the first
// thread that is free; with one thread they run one after another. cancel()
// makes the jobs not yet started never start and a parse under way give up
// (see ParseStop); stop() cancels and joins.
//
// Plain threads rather than Qt's pool: the thread sanitizer sees every
// hand-over here (Qt's own locks are not instrumented), as it does the GUI
// queue's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QThread;

namespace skorvane {

class WorkerThread {
public:
    explicit WorkerThread(unsigned threads = 1);
    // Stops. From a job of its own (the job held the last owner) it cannot
    // wait for itself: its threads are joined on the thread that made it, on
    // that thread's next turn of the event loop.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Callable from any thread; dropped once cancelled. A job must own (or
    // share) everything it touches: it may outlive whoever posted it.
    void post(std::function<void()> job);
    // Every job posted so far that has not started is dropped, a parse under
    // way gives up, and later ones are dropped; returns at once.
    void cancel();
    // Cancels, and waits for the jobs still running. Never from a job of its own.
    void stop();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        std::atomic<bool> cancelled{false};
    };
    static void _run(const std::shared_ptr<State>& state, const WorkerThread* owner);

    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<std::thread> threads_;
    QThread* const made_on_;
};

}  // namespace skorvane
