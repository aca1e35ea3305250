// The window's top bar: its title, «Создать» (Ctrl+N) and «▾» (Ctrl+Shift+N),
// the same with a chosen address. It says when a creation may be asked for.
#pragma once

#include "ui/rounded_frame.h"

class QLabel;
class QPushButton;

namespace skorvane {

class TopBar : public RoundedFrame {
    Q_OBJECT

public:
    explicit TopBar(QWidget* parent);

    // A creation is under way: «Создать» waits for it.
    void show_creating();
    // No creation is under way; `may_create`: «Создать» may be pressed again
    // now (the service may ask for a wait first).
    void show_idle(bool may_create);
    // The service's wait before a new mailbox is over.
    void allow_creation();

signals:
    void create_requested();
    void create_with_form_requested();

private:
    QLabel* title_label_ = nullptr;
    QPushButton* create_btn_ = nullptr;
    QPushButton* create_more_btn_ = nullptr;
};

}  // namespace skorvane
