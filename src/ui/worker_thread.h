// One owned thread for work that would hold up the GUI thread, such as turning
// a large HTML body into text. Jobs run one after another in the order posted;
// stop() drops the jobs not yet started, waits for the one running and joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace skorvane {

class WorkerThread {
public:
    WorkerThread();
    // Stops, as stop() does.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Callable from any thread; dropped once stopped.
    void post(std::function<void()> job);
    // Never from a job of this worker.
    void stop();

private:
    void _run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace skorvane
