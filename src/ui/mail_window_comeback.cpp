// Coming back to a mailbox: its password on the clipboard, and «Войти в ящик»
// for one made before, by its address and password.
#include "session/mailboxes.h"
#include "ui/failure_words.h"
#include "ui/login_form.h"
#include "ui/mail_window.h"
#include "ui/outside_text.h"
#include "ui/secret_clipboard.h"
#include "ui/status_line.h"
#include "ui/std_text.h"

namespace skorvane {

void MailWindow::_copy_password() {
    if (!current_) return;
    const std::string password = current_->kept_account().password;
    if (password.empty()) {
        status_->fail({StatusLine::Of::action, {}}, QStringLiteral("Пароль этого ящика неизвестен"));
        return;
    }
    secret_clipboard_->put(QString::fromStdString(password));
    status_->confirm(QStringLiteral("✅ Пароль скопирован, через 45 с он уйдёт из буфера обмена"));
}

void MailWindow::_open_login_form() {
    if (closed_) return;
    if (login_form_ == nullptr) {
        login_form_ = new LoginForm(mailboxes_, this);
        connect(login_form_, &LoginForm::wanted, this, &MailWindow::_log_in_existing);
        connect(login_form_, &QDialog::rejected, this, [this] { joining_ = {}; });
    }
    login_form_->open_form();
}

void MailWindow::_log_in_existing(const QString& address, const QString& password,
                                  const std::vector<std::size_t>& providers) {
    // An address already open is switched to.
    for (MailboxSession* session : mailboxes_->all()) {
        if (qs(session->address()).compare(address, Qt::CaseInsensitive) != 0) continue;
        mailboxes_->set_current(session);
        login_form_->made();
        status_->note(QStringLiteral("Ящик ") + field_text(address) + QStringLiteral(" уже открыт"));
        return;
    }
    joining_ = Joining{address, password, providers, 0};
    _try_existing();
}

void MailWindow::_try_existing() {
    if (joining_.providers.empty() || joining_.next >= joining_.providers.size()) return;
    const std::size_t provider = joining_.providers[joining_.next];
    if (!mailboxes_->open_existing(provider, joining_.address.toStdString(), joining_.password.toStdString())) {
        const QString why = mailboxes_->full()
                                ? QStringLiteral("Открыто ящиков: %1 — больше нельзя")
                                      .arg(static_cast<qulonglong>(mailboxes_->most_open()))
                                : QStringLiteral("Вход уже идёт");
        login_form_->refused(why);
        joining_ = {};
    }
}

bool MailWindow::_joined(MailboxSession* session) {
    if (joining_.providers.empty() ||
        qs(session->address()).compare(joining_.address, Qt::CaseInsensitive) != 0)
        return false;
    joining_ = {};
    if (login_form_) login_form_->made();
    return true;
}

void MailWindow::_on_existing_failed(const Failure& failure, std::size_t provider) {
    if (joining_.providers.empty()) return;
    // The address may live at the next provider, where neither lists its domain.
    if (failure.kind == FailureKind::unauthorized && ++joining_.next < joining_.providers.size()) {
        _try_existing();
        return;
    }
    const auto& providers = mailboxes_->providers();
    const QString here = provider < providers.size() ? field_text(qs(providers[provider].name)) : QString();
    QString words;
    switch (failure.kind) {
        case FailureKind::unauthorized:
            words = QStringLiteral("Неверный адрес или пароль");
            break;
        case FailureKind::rate_limited:
            words = QStringLiteral("Сервис просит подождать %1 перед новым входом").arg(wait_words(failure.retry_after));
            break;
        default:
            words = QStringLiteral("Не удалось войти: ") + failure_words(failure, here);
    }
    joining_ = {};
    if (login_form_) login_form_->refused(words);
}

}  // namespace skorvane
