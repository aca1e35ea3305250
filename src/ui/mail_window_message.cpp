// The reading pane: showing one loaded message, copying its text and opening
// its raw HTML.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "mailbox/message_fields.h"
#include "text/html_text.h"
#include "ui/html_window.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/worker_text.h"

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

void MailWindow::_display_message(std::optional<nlohmann::json> full, std::optional<std::string> html_text) {
    if (!full || !full->is_object() || full->empty()) {
        detail_subject->setText(QStringLiteral("Ошибка загрузки"));
        detail_from->setText(QString());
        clear_message_view();
        set_status(QStringLiteral("Не удалось загрузить письмо"), true);
        return;
    }

    const QString subject = qs(fields::subject(*full).value_or("(без темы)"));
    const QString sender = qs(fields::sender(*full).value_or(""));
    const std::string text = fields::text(*full);
    const std::string html = fields::html(*full);

    raw_html = qs(html);

    QString body;
    if (!text.empty()) {
        body = qs(text);
    } else if (!html.empty()) {
        const std::string extracted = html_text ? *html_text : extract_text_from_html(html);
        body = extracted.empty() ? no_text_hint : qs(extracted);
    } else {
        body = empty_body;
    }
    current_message_text = body;

    detail_subject->setText(subject);
    detail_from->setText(QStringLiteral("От: ") + sender);

    run_on_gui(10, [this, body] {
        detail_text->setReadOnly(false);
        detail_text->clear();
        detail_text->moveCursor(QTextCursor::Start);
        detail_text->insertPlainText(body);
        detail_text->moveCursor(QTextCursor::Start);
        detail_text->setReadOnly(true);
        QCoreApplication::processEvents();
    });

    set_status(QStringLiteral("Письмо загружено: ") + subject);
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
