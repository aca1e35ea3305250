// Mailbox creation behind "Создать" and the address copy behind "Копировать".
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include "ui/failure_words.h"
#include "session/gui_queue.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

void MailWindow::create_email() {
    create_btn->setEnabled(false);
    style::show_button_state(create_btn, QStringLiteral("⏳"), QStringLiteral("Идёт создание почты"));
    set_status(QStringLiteral("Создаётся почта..."));
    // A creation is never stale: it starts the next mailbox.
    mail->create_account([gui = gui_, window = this](Result<Account> created) {
        gui->post(0, [window, created = std::move(created)] { window->_on_email_created(created); });
    });
}

void MailWindow::_on_email_created(Result<Account> created) {
    create_btn->setEnabled(true);
    style::show_button_state(create_btn, QStringLiteral("Создать"), QString());
    if (!created.ok()) {
        const QString text = failure_words(created.failure());
        set_status(QStringLiteral("Ошибка: ") + text, true);
        show_error_box(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось создать почту:\n") + text);
        return;
    }
    // A new mailbox: whatever is still on its way for the previous one is
    // dropped when it arrives, and nothing of it stays on screen.
    ++generation;
    refresh_in_flight_ = false;
    refresh_again_ = false;
    selected_id.clear();
    shown_messages.clear();
    known_ids.clear();
    messages.clear();
    _clear_inbox_list();
    inbox_label->setText(QStringLiteral("Входящие (0)"));
    _empty_reading_pane(QStringLiteral("Выберите письмо"));
    clear_all_btn->setEnabled(true);

    const QString address = field_text(qs(created.value().address));
    email_label->setText(QStringLiteral("📧 ") + address);
    copy_btn->setEnabled(true);
    // The next thing to do with a new address is to copy it.
    copy_btn->setFocus(Qt::OtherFocusReason);
    set_status(QStringLiteral("Почта ") + address + QStringLiteral(" создана"));
    read_status.clear();
    refresh_inbox();
    start_auto_update();
    if (settings.live_push) {
        // The stream of the previous mailbox ends here.
        mail->watch_mailbox([gui = gui_, window = this, asked_for = generation] {
            gui->post(0, [window, asked_for] {
                if (window->generation == asked_for) window->_on_mailbox_news();
            });
        });
    }
}

void MailWindow::copy_email() {
    // The address of the mailbox that the token belongs to, i.e. the one shown:
    // a later creation that failed may have generated an address that was never
    // registered or has no token.
    const std::optional<std::string> address = mail->mailbox_address();
    if (!address || address->empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(*address));
    set_status(QStringLiteral("✅ Адрес скопирован"));
    style::show_button_state(copy_btn, QStringLiteral("✅"), QStringLiteral("Адрес скопирован"));
    run_on_gui(2000, [this] { style::show_button_state(copy_btn, QStringLiteral("Копировать"), QString()); });
}

}  // namespace skorvane
