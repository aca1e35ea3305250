// Owned threads for work that would hold up the GUI thread, such as turning a
// large HTML body into text. Jobs start in the order posted, each on the first
// thread that is free; with one thread they run one after another. stop()
// drops the jobs not yet started, waits for those running and joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace skorvane {

class WorkerThread {
public:
    explicit WorkerThread(unsigned threads = 1);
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
    std::vector<std::thread> threads_;  // last: start once everything above exists
};

}  // namespace skorvane
