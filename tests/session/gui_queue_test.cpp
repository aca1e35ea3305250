// The queue that hands actions from worker threads to the GUI thread: order,
// thread, and nothing after it is closed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QThread>

#include "session/gui_queue.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

void pump(std::chrono::milliseconds duration) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
}

TEST(GuiQueueTest, RunsPostsFromAnotherThreadInOrderOnTheGuiThread) {
    QObject receiver;
    auto queue = std::make_shared<GuiQueue>(&receiver);
    std::vector<int> order;
    std::atomic<bool> wrong_thread{false};
    QThread* gui_thread = QThread::currentThread();
    std::thread poster([&, gui = queue] {
        for (int i = 0; i < 50; ++i)
            gui->post(i % 2 == 0 ? 0 : 10, [&, i] {
                if (QThread::currentThread() != gui_thread) wrong_thread = true;
                order.push_back(i);
            });
    });
    poster.join();
    ASSERT_TRUE(wait_until([&] { return order.size() == 50; }));
    EXPECT_FALSE(wrong_thread);
    std::vector<int> immediate, delayed;
    for (int i : order) (i % 2 == 0 ? immediate : delayed).push_back(i);
    EXPECT_EQ(immediate.size(), 25u);
    EXPECT_TRUE(std::is_sorted(immediate.begin(), immediate.end()));
    EXPECT_TRUE(std::is_sorted(delayed.begin(), delayed.end()));
    queue->close();
}

// As the window goes: the queue is closed, then its receiver destroyed, while
// workers still hold the queue.
TEST(GuiQueueTest, DropsWhatIsPostedBeforeAndAfterItIsClosed) {
    auto receiver = std::make_unique<QObject>();
    auto queue = std::make_shared<GuiQueue>(receiver.get());
    bool ran = false;
    queue->post(0, [&] { ran = true; });   // waiting when it closes
    queue->post(30, [&] { ran = true; });  // likewise, with a delay
    queue->close();
    receiver.reset();
    queue->post(0, [&] { ran = true; });  // after it is gone
    std::thread late([gui = queue, &ran] { gui->post(0, [&ran] { ran = true; }); });
    late.join();
    pump(80ms);
    EXPECT_FALSE(ran);
}

// A delayed action already handed to its timer when the queue closes does not
// outlive the receiver either.
TEST(GuiQueueTest, ADelayedActionEndsWithItsReceiver) {
    auto receiver = std::make_unique<QObject>();
    auto queue = std::make_shared<GuiQueue>(receiver.get());
    bool ran = false, first = false;
    queue->post(0, [&] { first = true; });
    queue->post(50, [&] { ran = true; });
    ASSERT_TRUE(wait_until([&] { return first; }));  // the delayed one is on its timer now
    queue->close();
    receiver.reset();
    pump(120ms);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace skorvane::testing
