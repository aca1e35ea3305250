// Hands actions from any thread to the GUI thread.
//
// Workers hold the queue by shared pointer, never the window: once the window has
// closed the queue, late posts are dropped instead of touching freed objects.
#pragma once

#include <functional>
#include <mutex>

class QObject;

namespace skorvane {

class GuiQueue {
public:
    // `receiver` lives on the GUI thread; actions run in its thread and context.
    explicit GuiQueue(QObject* receiver);

    // Runs `action` on the GUI thread once `delay_ms` have passed. Actions with
    // equal delays run in the order posted.
    void post(int delay_ms, std::function<void()> action);
    // After this, every post is dropped. Called on the GUI thread.
    void close();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

}  // namespace skorvane
