// Owned threads for work that would hold up the GUI thread, such as turning a
// large HTML body into text. Jobs start in the order posted, each on the first
// thread that is free; with one thread they run one after another. stop()
// drops the jobs not yet started, waits for those running and joins;
// abandon() drops them too but does not wait.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace skorvane {

class WorkerThread {
public:
    explicit WorkerThread(unsigned threads = 1);
    // Stops, as stop() does, unless abandoned before.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Callable from any thread; dropped once stopped. A job must own (or
    // share) everything it touches: after abandon() it may outlive whoever
    // posted it.
    void post(std::function<void()> job);
    // Never from a job of this worker.
    void stop();
    // Drops the jobs not yet started and joins the threads that are idle;
    // a thread still running a job finishes it on its own and ends, touching
    // nothing but its job and the state it shares with this object, so that
    // neither waits for the other. Returns at once. A process that ends while
    // such a job runs ends without destroying its static objects (which the
    // job may be using), with exit code 0.
    void abandon();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
        unsigned busy = 0;  // threads running a job
        bool abandoned = false;
    };
    static void _run(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::vector<std::thread> threads_;  // last: start once everything above exists
};

}  // namespace skorvane
