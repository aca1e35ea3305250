// Mailbox creation behind "Создать" and the address copy behind "Копировать".
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include "ui/gui_queue.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/worker_text.h"

namespace skorvane {

void MailWindow::create_email() {
    create_btn->setEnabled(false);
    create_btn->setText(QStringLiteral("⏳"));
    set_status(QStringLiteral("Создаётся почта..."));
    run_in_background([mail = mail, gui = gui_, window = this] {
        std::optional<std::string> email, error;
        try {
            email = mail->create_account();
        } catch (...) {
            error = failure_text(std::current_exception());
        }
        gui->post(0, [window, email = std::move(email), error = std::move(error)] {
            window->_on_email_created(email, error);
        });
    });
}

void MailWindow::_on_email_created(std::optional<std::string> email, std::optional<std::string> error) {
    create_btn->setEnabled(true);
    create_btn->setText(QStringLiteral("Создать"));
    if (error) {
        const QString text = QString::fromStdString(*error);
        set_status(QStringLiteral("Ошибка: ") + text, true);
        show_error_box(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось создать почту:\n") + text);
        return;
    }
    const QString address = QString::fromStdString(email.value_or(std::string()));
    email_label->setText(QStringLiteral("📧 ") + address);
    copy_btn->setEnabled(true);
    set_status(QStringLiteral("Почта ") + address + QStringLiteral(" создана"));
    read_status.clear();
    refresh_inbox();
    start_auto_update();
}

void MailWindow::copy_email() {
    // The address of the mailbox that the token belongs to, i.e. the one shown:
    // a later creation that failed may have generated an address that was never
    // registered or has no token.
    const std::optional<std::string> address = mail->mailbox_address();
    if (!address || address->empty()) return;
    QGuiApplication::clipboard()->setText(QString::fromStdString(*address));
    set_status(QStringLiteral("✅ Адрес скопирован"));
    copy_btn->setText(QStringLiteral("✅"));
    run_on_gui(2000, [this] { copy_btn->setText(QStringLiteral("Копировать")); });
}

}  // namespace skorvane
