// The reading pane: showing one loaded message, copying its text and opening
// its raw HTML.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/failure_words.h"
#include "ui/html_window.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"
#include "ui/std_text.h"

namespace skorvane {

namespace {

const QString no_text_hint = QStringLiteral("(Не удалось извлечь текст. Нажмите «HTML» для просмотра кода.)");
const QString empty_body = QStringLiteral("(Письмо пустое)");

}  // namespace

void MailWindow::clear_message_view() {
    detail_text->setReadOnly(false);
    detail_text->clear();
    detail_text->setReadOnly(true);
}

void MailWindow::_empty_reading_pane(const QString& subject) {
    detail_subject->setText(subject);
    detail_from->setText(QString());
    clear_message_view();
    current_message_text.clear();
    raw_html.reset();
    copy_text_btn->setEnabled(false);
    show_html_btn->setEnabled(false);
    _show_reading_aids(ShownMessage{});
}

void MailWindow::_display_message(std::uint64_t for_generation, const std::string& msg_id,
                                  Result<Message> loaded, MessageReading reading) {
    if (for_generation != generation) return;
    if (!loaded.ok()) {
        // Only the selection's own failure is shown; "Копировать" and "HTML"
        // then have nothing to act on.
        if (msg_id != selected_id) return;
        _empty_reading_pane(QStringLiteral("Ошибка загрузки"));
        set_status(QStringLiteral("Ошибка загрузки: ") + failure_words(loaded.failure()), true);
        return;
    }

    const Message& message = loaded.value();
    ShownMessage shown;
    shown.subject = field_text(qs(message.subject.value_or("(без темы)")));
    shown.sender = field_text(qs(message.sender.value_or("")));
    shown.html = qs(message.html);
    if (!message.text.empty()) {
        shown.body = qs(message.text);
    } else if (!message.html.empty()) {
        const std::string extracted = reading.html_text.value_or(std::string{});
        shown.body = extracted.empty() ? no_text_hint : qs(extracted);
    } else {
        shown.body = empty_body;
    }
    shown.code = qs(reading.verification.code);
    shown.link = qs(reading.verification.link);
    shown.links = std::move(reading.links);
    // Kept for the mailbox's life, also when the user has moved on meanwhile:
    // coming back to it costs nothing.
    const ShownMessage& kept = shown_messages.insert_or_assign(msg_id, std::move(shown)).first->second;
    if (msg_id == selected_id) _show_message(kept);
}

void MailWindow::_show_message(const ShownMessage& shown) {
    raw_html = shown.html;
    current_message_text = shown.body;
    detail_subject->setText(shown.subject);
    detail_from->setText(QStringLiteral("От: ") + shown.sender);
    copy_text_btn->setEnabled(true);
    show_html_btn->setEnabled(true);
    _show_reading_aids(shown);

    run_on_gui(10, [this, body = shown.body, asked_for = generation, msg_id = selected_id] {
        // A later selection has its own fill.
        if (asked_for != generation || msg_id != selected_id) return;
        // The view is made an OutsideTextView where the window is built.
        static_cast<OutsideTextView*>(detail_text)
            ->show_text(body, QStringLiteral(" — «Копировать» копирует письмо целиком"));
    });

    set_status(QStringLiteral("Письмо загружено: ") + shown.subject);
}

void MailWindow::copy_message_text() {
    if (current_message_text.isEmpty()) {
        set_status(QStringLiteral("Нет текста для копирования"), true);
        return;
    }
    QGuiApplication::clipboard()->setText(current_message_text);
    set_status(QStringLiteral("✅ Текст письма скопирован"));
}

void MailWindow::show_html() {
    if (raw_html && !raw_html->isEmpty()) {
        auto* window = new HtmlWindow(*raw_html, this);
        window->show();
        return;
    }
    show_info_box(this, QStringLiteral("Нет HTML"), QStringLiteral("В этом письме нет HTML-части"));
}

}  // namespace skorvane
