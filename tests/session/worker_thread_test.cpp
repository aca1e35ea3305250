// The readers: jobs in order, cancelled ones never start, and a parse
// under way when the worker is cancelled gives up.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>

#include "session/worker_thread.h"
#include "text/html_document.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(WorkerThreadTest, OneThreadRunsTheJobsInTheOrderPostedAndAThrowEndsOnlyItsJob) {
    std::vector<int> ran;
    std::promise<void> last;
    {
        WorkerThread worker(1);
        worker.post([&] { ran.push_back(1); });
        worker.post([] { throw std::runtime_error("a job's own failure"); });
        worker.post([&] { ran.push_back(2); });
        worker.post([&] {
            ran.push_back(3);
            last.set_value();
        });
        ASSERT_EQ(last.get_future().wait_for(10s), std::future_status::ready);
        worker.stop();
        // Stopped: later jobs are dropped.
        worker.post([&] { ran.push_back(4); });
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(WorkerThreadTest, CancellingDropsWhatWaitsAndStopsTheParseUnderWay) {
    struct Seen {
        std::promise<void> started;
        std::promise<void> cancelled;
        bool tree_before = false;
        bool tree_after = true;
        std::atomic<int> queued_ran{0};
    };
    auto seen = std::make_shared<Seen>();
    auto cancelled = seen->cancelled.get_future().share();
    {
        WorkerThread worker(1);
        worker.post([seen, cancelled] {
            seen->tree_before = HtmlDocument("<p>before</p>").tree() != nullptr;
            seen->started.set_value();
            cancelled.wait();
            // A parse that starts (or goes on) once the job is cancelled gives up.
            seen->tree_after = HtmlDocument("<p>after</p>").tree() != nullptr;
        });
        // Behind the running one on the only thread: never starts.
        worker.post([seen] { ++seen->queued_ran; });
        ASSERT_EQ(seen->started.get_future().wait_for(10s), std::future_status::ready);
        worker.cancel();
        worker.post([seen] { ++seen->queued_ran; });
        seen->cancelled.set_value();
        worker.stop();
    }
    EXPECT_TRUE(seen->tree_before);
    EXPECT_FALSE(seen->tree_after) << "the parse went on after the cancel";
    EXPECT_EQ(seen->queued_ran.load(), 0);
    // Outside a job, nothing stops a parse.
    EXPECT_NE(HtmlDocument("<p>here</p>").tree(), nullptr);
}

TEST(WorkerThreadTest, AJobHoldingTheLastOwnerEndsWithoutWaitingForItself) {
    std::promise<void> done;
    auto ended = done.get_future();
    auto worker = std::make_shared<WorkerThread>(1);
    std::promise<void> go;
    auto released = go.get_future().share();
    worker->post([owner = worker, released, &done]() mutable {
        released.wait();
        owner.reset();
        done.set_value();
    });
    worker.reset();
    go.set_value();
    EXPECT_EQ(ended.wait_for(10s), std::future_status::ready);
    // Its thread is joined on this thread's next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace skorvane::testing
