// The reading pane: showing the open message of the current mailbox, copying
// its text and opening its raw HTML.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "text/message_age.h"
#include "ui/code_strip.h"
#include "ui/elided_label.h"
#include "ui/failure_line.h"
#include "ui/html_window.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"
#include "ui/status_line.h"
#include "ui/std_text.h"

namespace skorvane {

namespace {

const QString no_text_hint = QStringLiteral("(Не удалось извлечь текст. Нажмите «HTML» для просмотра кода.)");
const QString empty_body = QStringLiteral("(Письмо пустое)");

// Who sent it as a mail program says it: "Имя <адрес>", or the address alone.
QString sender_words(const Message& message) {
    const QString address = field_text(qs(message.sender.value_or("")));
    const QString name = field_text(qs(message.sender_name)).trimmed();
    if (name.isEmpty() || name == address) return address;
    if (address.isEmpty()) return name;
    return name + QStringLiteral(" <") + address + u'>';
}

QString subject_of(const std::optional<std::string>& subject) {
    return field_text(qs(subject.value_or("(без темы)")));
}

// What the text view shows and "Копировать" copies: the plain-text body, or
// the text read out of the HTML one.
QString body_of(const ReadMessage& read) {
    const Message& message = read.message;
    if (!message.text.empty()) return qs(message.text);
    if (message.html.empty()) return empty_body;
    const std::string& extracted = read.reading.html_text.value_or(std::string{});
    return extracted.empty() ? no_text_hint : qs(extracted);
}

}  // namespace

void MailWindow::_empty_reading_pane(const QString& subject) {
    detail_subject_->setText(subject);
    detail_from_->setText(QString());
    detail_text_->clear();
    shown_text_.clear();
    shown_html_.clear();
    copy_text_btn_->setEnabled(false);
    show_html_btn_->setEnabled(false);
    _show_reading_aids({}, {}, {});
    _show_message_extras(nullptr);
}

void MailWindow::_on_message_loading(MailboxSession* session, const std::string& msg_id) {
    if (!_if_current(session) || msg_id != session->selected()) return;
    // Until its own text is in, the pane shows what the list knows of the
    // message, and its buttons have nothing to act on.
    const MessageSummary* summary = session->summary(msg_id);
    _empty_reading_pane(summary ? subject_of(summary->subject) : QString());
    if (summary) detail_from_->setText(QStringLiteral("От: ") + field_text(qs(summary->sender.value_or(""))));
    // A message that opened by itself does not push a failure off the line.
    status_->progress(QStringLiteral("Загрузка письма..."), StatusLine::Say::unless_held);
}

void MailWindow::_on_message_ready(MailboxSession* session, const std::string& msg_id) {
    if (!_if_current(session) || msg_id != session->selected()) return;
    if (const auto read = session->read_message(msg_id)) {
        _show_message(*read);
        // Its code is in the reading pane now.
        code_strip_->let_go(QString::number(session->serial()), qs(msg_id));
        status_->succeeded({StatusLine::Of::message, QString::number(session->serial()) + u':' + qs(msg_id)},
                           QStringLiteral("Письмо загружено: ") + subject_of(read->message.subject),
                           StatusLine::Say::unless_held);
    }
}

void MailWindow::_on_message_failed(MailboxSession* session, const std::string& msg_id, const Failure& failure) {
    if (!_if_current(session) || msg_id != session->selected()) return;
    // Only the selection's own failure is shown; "Копировать" and "HTML" then
    // have nothing to act on.
    _empty_reading_pane(QStringLiteral("Ошибка загрузки"));
    status_->fail({StatusLine::Of::message, QString::number(session->serial()) + u':' + qs(msg_id)},
                  QStringLiteral("Письмо не загружено: ") + failure_words_alone(failure),
                  failure_detail(failure));
}

void MailWindow::_show_message(const ReadMessage& read) {
    shown_html_ = qs(read.message.html);
    shown_text_ = body_of(read);
    detail_subject_->setText(subject_of(read.message.subject));
    QString from = QStringLiteral("От: ") + sender_words(read.message);
    if (read.message.retention_date) {
        if (const QString deletion = qs(format_deletion(*read.message.retention_date)); !deletion.isEmpty())
            from += QStringLiteral(" · ") + deletion;
    }
    detail_from_->setText(from);
    copy_text_btn_->setEnabled(true);
    show_html_btn_->setEnabled(true);
    _show_reading_aids(qs(read.reading.verification.code), qs(read.reading.verification.link), read.reading.links);
    detail_text_->show_text(shown_text_, kWholeMessageHint);
    _show_message_extras(&read);
}

void MailWindow::_copy_message_text() {
    // Acting on the message reads it.
    _read_shown();
    if (shown_text_.isEmpty()) {
        status_->fail({StatusLine::Of::action, {}}, QStringLiteral("Нет текста для копирования"));
        return;
    }
    QGuiApplication::clipboard()->setText(shown_text_);
    status_->confirm(QStringLiteral("✅ Текст письма скопирован"));
}

void MailWindow::_show_html() {
    // Acting on the message reads it.
    _read_shown();
    if (!shown_html_.isEmpty()) {
        auto* window = new HtmlWindow(shown_html_, this);
        window->show();
        return;
    }
    show_info_box(this, QStringLiteral("Нет HTML"), QStringLiteral("В этом письме нет HTML-части"));
}

}  // namespace skorvane
