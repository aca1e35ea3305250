// One card of the inbox list: a rounded frame that carries its message's id and
// shows the subject, age and sender in an inner row.
//
// Only the card's own surface reacts: a primary-button press, the pointer
// entering and the pointer leaving call the handlers the list gives it. The
// labels have no handlers of their own; presses on them reach the card.
#pragma once

#include <functional>
#include <string>

#include "ui/rounded_frame.h"

class QLabel;

namespace skorvane {

class MessageCard : public RoundedFrame {
    Q_OBJECT

public:
    struct Content {
        QString subject;
        QString age;
        QString sender_line;  // "От: " + sender
        bool read = false;
    };

    MessageCard(std::string msg_id, const Content& content, QWidget* parent);

    // Card colour "#2C2C2E" and every label of the inner row in the 15-pixel
    // regular font; label colours stay.
    void show_as_read();

    const std::string msg_id;
    QWidget* row = nullptr;
    QLabel* subject_label = nullptr;
    QLabel* age_label = nullptr;
    QLabel* from_label = nullptr;

    std::function<void()> on_click;
    std::function<void()> on_enter;
    std::function<void()> on_leave;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace skorvane
