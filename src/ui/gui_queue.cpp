#include "ui/gui_queue.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

namespace skorvane {

GuiQueue::GuiQueue(QObject* receiver) : receiver_(receiver) {}

void GuiQueue::post(int delay_ms, std::function<void()> action) {
    // Held while posting, so that close() cannot complete, and the receiver be
    // destroyed, between the check and the post.
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    QObject* receiver = receiver_;
    QMetaObject::invokeMethod(
        receiver,
        [receiver, delay_ms, action = std::move(action)]() mutable {
            if (delay_ms <= 0) {
                action();
            } else {
                QTimer::singleShot(delay_ms, Qt::PreciseTimer, receiver, std::move(action));
            }
        },
        Qt::QueuedConnection);
}

void GuiQueue::close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

}  // namespace skorvane
