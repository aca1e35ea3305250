// Kept mailboxes: "Сохранить" and the label, the kept ones back after a start,
// how full a mailbox is, "Забыть" and "Удалить ящик".
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include "session/gui_queue.h"
#include "session/kept_mailboxes.h"
#include "session/mailboxes.h"
#include "text/message_age.h"
#include "ui/elided_label.h"
#include "ui/failure_words.h"
#include "ui/inbox_view.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/rounded_frame.h"
#include "ui/status_line.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

const QString gone_words = QStringLiteral("Ящик удалён сервисом");

// Why "Сохранить" cannot be used, or what it does when it can.
QString keep_tip(const KeptMailboxes* kept) {
    if (kept == nullptr) return QStringLiteral("Сохранение ящиков выключено");
    switch (kept->store()) {
        case KeptMailboxes::Store::available:
            return QStringLiteral(
                "Сохранить ящик: адрес, пароль, номер ящика на сервисе, подпись и время создания хранятся "
                "только в хранилище паролей рабочего стола (Secret Service), и после перезапуска ящик "
                "открывается снова. Без отметки ящик забывается при выходе");
        case KeptMailboxes::Store::no_service:
            return QStringLiteral(
                "Сохранить нельзя: на шине сеанса нет хранилища паролей (Secret Service, например "
                "gnome-keyring). Ящик забудется при выходе, и нигде ничего не хранится");
        case KeptMailboxes::Store::no_backend:
            return QStringLiteral(
                "Сохранить нельзя: для этого рабочего стола нет хранилища паролей. Ящик забудется при "
                "выходе, и нигде ничего не хранится");
        case KeptMailboxes::Store::locked:
            return QStringLiteral(
                "Сохранить нельзя, пока хранилище паролей заперто. Когда оно будет открыто, нажмите "
                "«Повторить»; до тех пор ящик забудется при выходе");
        case KeptMailboxes::Store::failed:
            return QStringLiteral(
                "Сохранить нельзя: хранилище паролей ответило ошибкой. «Повторить» спросит его снова; до "
                "тех пор ящик забудется при выходе");
        case KeptMailboxes::Store::damaged:
            return QStringLiteral(
                "Сохранить нельзя: список сохранённых ящиков в хранилище паролей не читается, и программа "
                "его не перезаписывает. Ящик забудется при выходе");
        case KeptMailboxes::Store::unknown:
            break;
    }
    return QStringLiteral("Хранилище паролей ещё не проверено");
}

// Why a kept mailbox is not open, or a change of it was not written.
QString problem_words(KeptMailboxes::Problem problem, const std::string& provider = {}) {
    switch (problem) {
        case KeptMailboxes::Problem::locked:
            return QStringLiteral("хранилище заперто");
        case KeptMailboxes::Problem::failed:
            break;
        case KeptMailboxes::Problem::damaged:
            return QStringLiteral("запись в хранилище повреждена");
        case KeptMailboxes::Problem::missing:
            return QStringLiteral("записи нет в хранилище");
        case KeptMailboxes::Problem::unknown_provider:
            return QStringLiteral("ящик сервиса «") + field_text(qs(provider)) +
                   QStringLiteral("», которого программа не знает");
        case KeptMailboxes::Problem::too_many:
            return QStringLiteral("открыто столько ящиков, сколько можно");
    }
    return QStringLiteral("хранилище паролей ответило ошибкой");
}

}  // namespace

void MailWindow::_build_keep_row(QGridLayout* email_grid) {
    keep_row_ = new QWidget(email_frame_);
    keep_row_->setObjectName(QStringLiteral("keep_row"));
    auto* row = new QHBoxLayout(keep_row_);
    row->setContentsMargins(16, 0, 16, 10);
    row->setSpacing(8);

    keep_toggle_ = new QCheckBox(QStringLiteral("Сохранить"), keep_row_);
    keep_toggle_->setObjectName(QStringLiteral("keep_toggle"));
    keep_toggle_->setFont(style::font(style::text_family, 13));
    keep_toggle_->setAccessibleName(QStringLiteral("Сохранить ящик"));
    connect(keep_toggle_, &QCheckBox::clicked, this, &MailWindow::_toggle_keep);
    row->addWidget(keep_toggle_);

    label_edit_ = new QLineEdit(keep_row_);
    label_edit_->setObjectName(QStringLiteral("label_edit"));
    label_edit_->setPlaceholderText(QStringLiteral("Подпись, например сайт"));
    label_edit_->setAccessibleName(QStringLiteral("Подпись ящика"));
    label_edit_->setToolTip(QStringLiteral("Подпись сохранённого ящика, видна в списке ящиков"));
    label_edit_->setMaxLength(80);
    connect(label_edit_, &QLineEdit::editingFinished, this, &MailWindow::_edit_label);
    // An edit belongs to the mailbox it was begun for, whatever is shown when it ends.
    connect(label_edit_, &QLineEdit::textEdited, this, [this] {
        if (!label_for_) label_for_ = current_;
    });
    row->addWidget(label_edit_, 1);

    usage_label_ = style::make_label(QString(), keep_row_, style::font(style::text_family, 13), style::muted);
    usage_label_->setObjectName(QStringLiteral("usage_label"));
    usage_label_->setTextFormat(Qt::PlainText);
    row->addWidget(usage_label_);

    auto small_button = [this](const char* name, const QString& text, const QString& spoken,
                               void (MailWindow::*action)()) {
        QPushButton* made = style::make_button(text, keep_row_, 120, 30, 13, 10, style::disabled_button,
                                               style::card_hover);
        made->setObjectName(QString::fromLatin1(name));
        made->setAccessibleName(spoken);
        made->setToolTip(spoken);
        connect(made, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        return made;
    };
    forget_btn_ = small_button("forget_btn", QStringLiteral("Забыть"),
                               QStringLiteral("Забыть ящик: убрать его из хранилища паролей и из окна, на "
                                              "сервисе он остаётся"),
                               &MailWindow::_forget_mailbox);
    row->addWidget(forget_btn_);
    delete_mailbox_btn_ = small_button("delete_mailbox_btn", QStringLiteral("Удалить ящик"),
                                       QStringLiteral("Удалить ящик на сервисе вместе с письмами"),
                                       &MailWindow::_delete_mailbox);
    row->addWidget(delete_mailbox_btn_);
    email_grid->addWidget(keep_row_, 1, 0, 1, 4);

    // Kept mailboxes that did not open stay kept, and are offered again.
    unopened_row_ = new QWidget(email_frame_);
    unopened_row_->setObjectName(QStringLiteral("unopened_row"));
    auto* problems = new QHBoxLayout(unopened_row_);
    problems->setContentsMargins(16, 0, 16, 10);
    problems->setSpacing(8);
    unopened_label_ =
        style::make_label(QString(), unopened_row_, style::font(style::text_family, 13), style::danger);
    unopened_label_->setObjectName(QStringLiteral("unopened_label"));
    unopened_label_->setTextFormat(Qt::PlainText);
    unopened_label_->setWordWrap(true);
    problems->addWidget(unopened_label_, 1);
    kept_retry_btn_ = small_button("kept_retry_btn", QStringLiteral("Повторить"),
                                   QStringLiteral("Снова открыть хранилище паролей и сохранённые ящики"),
                                   &MailWindow::_retry_kept);
    kept_retry_btn_->setParent(unopened_row_);
    kept_retry_btn_->show();
    problems->addWidget(kept_retry_btn_);
    unopened_row_->hide();
    email_grid->addWidget(unopened_row_, 2, 0, 1, 4);
}

void MailWindow::_connect_keeping() {
    connect(kept_, &KeptMailboxes::store_changed, this, &MailWindow::_show_unopened);
    connect(kept_, &KeptMailboxes::unopened_changed, this, &MailWindow::_show_unopened);
    connect(kept_, &KeptMailboxes::keep_done, this, [this](MailboxSession* session, bool kept) {
        if (_if_current(session)) _show_keeping();
        status_->succeeded({StatusLine::Of::store, {}},
                           kept ? QStringLiteral("Ящик сохранён в хранилище паролей")
                                : QStringLiteral("Ящик больше не сохраняется и забудется при выходе"));
    });
    connect(kept_, &KeptMailboxes::keep_failed, this,
            [this](MailboxSession* session, bool kept, KeptMailboxes::Problem problem) {
                if (_if_current(session)) _show_keeping();
                status_->fail({StatusLine::Of::store, {}},
                              (kept ? QStringLiteral("Ящик не сохранён: ")
                                    : QStringLiteral("Ящик остаётся сохранённым: ")) +
                                  problem_words(problem));
            });
}

void MailWindow::_show_unopened() {
    QStringList lines;
    const KeptMailboxes::Store store = kept_ != nullptr ? kept_->store() : KeptMailboxes::Store::unknown;
    if (store == KeptMailboxes::Store::locked) {
        lines << QStringLiteral("Не удалось открыть: ") + problem_words(KeptMailboxes::Problem::locked);
    } else if (store == KeptMailboxes::Store::damaged) {
        lines << QStringLiteral("Не удалось открыть: ") + problem_words(KeptMailboxes::Problem::damaged);
    } else if (store == KeptMailboxes::Store::failed) {
        lines << QStringLiteral("Не удалось открыть: ") + problem_words(KeptMailboxes::Problem::failed);
    } else if (kept_ != nullptr) {
        for (const KeptMailboxes::Unopened& left : kept_->unopened())
            lines << QStringLiteral("Не удалось открыть: ") + problem_words(left.problem, left.provider) +
                         QStringLiteral(" — ") + field_text(qs(left.address));
    }
    unopened_label_->setText(lines.join(QLatin1Char('\n')));
    unopened_label_->setToolTip(tip_text(
        QStringLiteral("Сохранённые ящики остаются в хранилище паролей. «Повторить» снова спросит хранилище, "
                       "например когда оно открыто")));
    kept_retry_btn_->setEnabled(true);
    unopened_row_->setVisible(!lines.isEmpty());
}

void MailWindow::_retry_kept() {
    if (kept_ == nullptr) return;
    kept_retry_btn_->setEnabled(false);
    kept_->retry();
}

void MailWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The kept mailboxes open once the window is on screen: the start-up waits
    // for no secret store and no login.
    if (restore_started_ || kept_ == nullptr) return;
    restore_started_ = true;
    _connect_keeping();
    _when_on_screen([this] { kept_->start(); });
}

QString MailWindow::_title_of(const MailboxSession& session) const {
    QString title = QStringLiteral("📧 ");
    if (!session.label().empty()) title += field_text(qs(session.label())) + QStringLiteral(" — ");
    title += field_text(qs(session.address()));
    switch (session.access()) {
        case MailboxSession::Access::gone:
            title += QStringLiteral(" — ") + gone_words;
            break;
        case MailboxSession::Access::logging_in:
        case MailboxSession::Access::waiting:
            title += QStringLiteral(" — вход...");
            break;
        case MailboxSession::Access::refused:
            title += QStringLiteral(" — не открылся");
            break;
        default:
            break;
    }
    return title;
}

void MailWindow::_connect_account(MailboxSession* session) {
    connect(session, &MailboxSession::logged_in, this, [this, session] {
        _update_switcher();
        if (_if_current(session)) {
            _show_current(session);
            status_->succeeded({StatusLine::Of::login, QString::number(session->serial())},
                               QStringLiteral("Сохранённый ящик ") + field_text(qs(session->address())) +
                                   QStringLiteral(" открыт"));
        }
    });
    connect(session, &MailboxSession::login_failed, this,
            [this, session](const Failure& failure, std::chrono::milliseconds retry_in) {
                _update_switcher();
                if (!_if_current(session)) return;
                email_label_->setText(_title_of(*session));
                QString text = QStringLiteral("Вход в ящик не удался: ") + failure_words(failure);
                if (retry_in.count() > 0)
                    text += QStringLiteral(" — новая попытка через %1 с")
                                .arg(static_cast<qlonglong>((retry_in.count() + 999) / 1000));
                status_->fail({StatusLine::Of::login, QString::number(session->serial())}, text);
            });
    connect(session, &MailboxSession::gone, this, [this, session] {
        _update_switcher();
        if (!_if_current(session)) return;
        email_label_->setText(_title_of(*session));
        _show_keeping();
        status_->fail({StatusLine::Of::mailbox, QString::number(session->serial())},
                      gone_words + QStringLiteral(": адрес больше не работает. «Забыть» уберёт его"));
    });
    connect(session, &MailboxSession::keeping_changed, this, [this, session] {
        _update_switcher();
        if (_if_current(session)) {
            email_label_->setText(_title_of(*session));
            _show_keeping();
        }
    });
    connect(session, &MailboxSession::usage_changed, this, [this, session] {
        if (_if_current(session)) _show_keeping();
    });
    connect(session, &MailboxSession::account_deleted, this, [this, session] {
        const QString address = field_text(qs(session->address()));
        // Gone on the service: out of the window even when the store refuses.
        if (kept_)
            kept_->forget(session, {}, true);
        else
            mailboxes_->close(session);
        status_->note(QStringLiteral("Ящик ") + address + QStringLiteral(" удалён на сервисе"));
    });
    connect(session, &MailboxSession::delete_failed, this, [this, session](const Failure& failure) {
        if (_if_current(session)) _show_keeping();
        status_->fail({StatusLine::Of::mailbox, QString::number(session->serial())},
                      QStringLiteral("Ящик не удалён: ") + failure_words(failure));
    });
}

void MailWindow::_show_keeping() {
    const bool store_ok = kept_ != nullptr && kept_->store() == KeptMailboxes::Store::available;
    MailboxSession* session = current_;
    const bool kept = session != nullptr && session->kept();
    // What the store holds: a change shows once the store has taken it.
    const bool busy = store_ok && kept_->busy(session);
    keep_toggle_->setChecked(kept);
    keep_toggle_->setEnabled(store_ok && !busy && session != nullptr &&
                             session->access() != MailboxSession::Access::gone);
    keep_toggle_->setToolTip(tip_text(keep_tip(kept_)));
    label_edit_->setVisible(kept);
    if (kept && (!label_edit_->hasFocus() || label_for_.isNull())) label_edit_->setText(qs(session->label()));
    forget_btn_->setVisible(kept || (session != nullptr && session->access() == MailboxSession::Access::gone));
    forget_btn_->setEnabled(!busy);
    delete_mailbox_btn_->setEnabled(session != nullptr && session->ready());
    QString usage;
    if (session != nullptr && session->usage())
        usage = qs(format_fullness(session->usage()->used, session->usage()->quota));
    usage_label_->setText(usage);
}

void MailWindow::_toggle_keep(bool kept) {
    if (!current_ || kept_ == nullptr) return;
    kept_->keep(current_, kept);
    _show_keeping();
    if (kept_->busy(current_))
        status_->progress(kept ? QStringLiteral("Ящик сохраняется в хранилище паролей...")
                               : QStringLiteral("Ящик убирается из хранилища паролей..."));
}

void MailWindow::_edit_label() {
    const QPointer<MailboxSession> edited = label_for_ ? label_for_ : current_;
    label_for_ = nullptr;
    if (!edited || !edited->kept()) return;
    edited->set_label(label_edit_->text().trimmed().toStdString());
}

void MailWindow::_forget_mailbox() {
    if (!current_) return;
    const QString address = field_text(qs(current_->address()));
    QPointer<MailboxSession> asked = current_;
    const bool sure = ask_yes_no(
        this, QStringLiteral("Забыть ящик"),
        QStringLiteral("Забыть ящик ") + address +
            QStringLiteral("? Он останется на сервисе, но программа больше не откроет его сама; "
                           "войти в него снова можно только с его паролем."));
    // The keyboard stays on something harmless, never on «Удалить ящик».
    messages_list_->setFocus(Qt::OtherFocusReason);
    if (!sure || !asked || asked != current_) return;
    const QString forgotten =
        QStringLiteral("Ящик ") + address + QStringLiteral(" забыт, на сервисе он остаётся");
    if (kept_ == nullptr) {
        mailboxes_->close(current_);
        status_->note(forgotten);
        return;
    }
    // Closed once the store has let go of it; keep_failed() says otherwise.
    kept_->forget(current_, [this, forgotten](bool closed) {
        if (closed) status_->note(forgotten);
    });
    if (current_ && kept_->busy(current_)) _show_keeping();
}

void MailWindow::_delete_mailbox() {
    if (!current_ || !current_->ready()) return;
    const QString question = QStringLiteral("Удалить ящик ") + field_text(qs(current_->address())) +
                             QStringLiteral(" на сервисе? Письма пропадут.");
    QPointer<MailboxSession> asked = current_;
    if (!ask_yes_no(this, QStringLiteral("Удалить ящик"), question) || !asked) return;
    delete_mailbox_btn_->setEnabled(false);
    status_->progress(QStringLiteral("Удаление ящика на сервисе..."));
    asked->delete_account();
}

}  // namespace skorvane
