#include "session/gui_queue.h"

#include <QMetaObject>
#include <QTimer>

namespace skorvane {

// The GUI-thread end of the queue: a child of the receiver that takes the
// wake-ups and runs what is waiting.
class GuiQueue::Relay : public QObject {
    Q_OBJECT

public:
    Relay(GuiQueue* queue, QObject* receiver) : QObject(receiver), queue_(queue) {}

    Q_INVOKABLE void drain() { queue_->_drain(); }

private:
    GuiQueue* queue_;
};

GuiQueue::GuiQueue(QObject* receiver) : relay_(new Relay(this, receiver)) {}

void GuiQueue::post(int delay_ms, std::function<void()> action) {
    // Held while posting, so that close() cannot complete, and the receiver be
    // destroyed, between the check and the wake-up.
    std::lock_guard lock(mutex_);
    if (relay_ == nullptr) return;
    waiting_.emplace_back(delay_ms, std::move(action));
    QMetaObject::invokeMethod(relay_, "drain", Qt::QueuedConnection);
}

void GuiQueue::_drain() {
    // One at a time: an action that runs a nested event loop (a modal box) lets
    // the actions after it run there, still in order.
    for (;;) {
        std::pair<int, std::function<void()>> next;
        {
            std::lock_guard lock(mutex_);
            if (relay_ == nullptr || waiting_.empty()) return;
            next = std::move(waiting_.front());
            waiting_.pop_front();
        }
        auto& [delay_ms, action] = next;
        if (delay_ms <= 0) {
            action();
        } else {
            QTimer::singleShot(delay_ms, Qt::PreciseTimer, relay_, std::move(action));
        }
    }
}

void GuiQueue::close() {
    std::lock_guard lock(mutex_);
    relay_ = nullptr;
    waiting_.clear();
}

}  // namespace skorvane

#include "gui_queue.moc"
