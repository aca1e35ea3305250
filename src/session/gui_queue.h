// Hands actions from any thread to the GUI thread.
//
// Workers hold the queue by shared pointer, never the window: once the window has
// closed the queue, late posts are dropped instead of touching freed objects.
// The actions wait in the queue's own list, under its own mutex, and only a bare
// wake-up crosses through the toolkit's event queue: every hand-over between
// threads is one that our code (and a thread checker) can see.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include <QObject>

namespace skorvane {

class GuiQueue {
public:
    // `receiver` lives on the GUI thread; actions run in its thread and context,
    // and end with it.
    explicit GuiQueue(QObject* receiver);
    GuiQueue(const GuiQueue&) = delete;
    GuiQueue& operator=(const GuiQueue&) = delete;

    // Runs `action` on the GUI thread once `delay_ms` have passed. Actions with
    // equal delays run in the order posted.
    void post(int delay_ms, std::function<void()> action);
    // After this, every post is dropped, also those not yet run. Called on the
    // GUI thread.
    void close();

private:
    class Relay;
    void _drain();

    std::mutex mutex_;
    std::deque<std::pair<int, std::function<void()>>> waiting_;
    Relay* relay_;  // a child of the receiver; null once closed
};

}  // namespace skorvane
