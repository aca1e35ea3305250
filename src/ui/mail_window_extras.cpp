// Below the open message's text: the switch to its formatted view, its files
// and the whole message to save.
#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QUrl>

#include "ui/attachments_bar.h"
#include "ui/elided_label.h"
#include "ui/formatted_view.h"
#include "ui/link_target.h"
#include "ui/mail_window.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"
#include "ui/rounded_frame.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// What a link of the formatted view warns of when its text names another
// domain than the one it leads to; "" when it does not.
QString misnamed_warning(const LinkTarget& target, const QString& text) {
    const QString named = named_domain(text);
    if (named.isEmpty() || !target.valid() || named == target.registrable) return {};
    return QStringLiteral("⚠ ведёт на другой адрес: текст ссылки называет ") + named +
           QStringLiteral(", а ведёт она на ") + target.text();
}

}  // namespace

void MailWindow::_build_message_extras(QGridLayout* card_grid) {
    // One line under the text for both: the switch to the formatted view on
    // the left, the message's files and "Сохранить письмо" on the right, so
    // that together they take one line of the text's room.
    auto* tools = new QWidget(message_card_);
    tools->setObjectName(QStringLiteral("message_tools"));
    auto* line = new QHBoxLayout(tools);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    formatted_switch_ = new FormattedSwitch(detail_text_, message_card_);
    // The formatted view takes the text's place in the card.
    card_grid->addWidget(formatted_switch_->view(), 1, 0);
    formatted_switch_->setParent(tools);
    line->addWidget(formatted_switch_, 0, Qt::AlignBottom);
    links_row_->addWidget(tools, 0, Qt::AlignBottom);
    connect(formatted_switch_->view(), &FormattedView::link_clicked, this,
            [this](const QUrl& url, const QString& text) {
                // A link that names one address and leads to another asks first.
                const QString warning = misnamed_warning(link_target(url.toString()), text);
                if (!warning.isEmpty() &&
                    !ask_yes_no(this, QStringLiteral("Ссылка"), warning + QStringLiteral(".\nОткрыть её?"))) {
                    _set_status(QStringLiteral("Ссылка не открыта"));
                    return;
                }
                _open_address(url.toString());
            });
    // Where the link under the pointer leads, on the status line while it is
    // there; what the line said before comes back after, unless it changed.
    struct Hovered {
        QString before;
        QString shown;
    };
    auto hovered = std::make_shared<Hovered>();
    connect(formatted_switch_->view(), &FormattedView::link_hovered, this,
            [this, hovered](const QUrl& url, const QString& text) {
                const bool showing = !hovered->shown.isEmpty() && status_bar_->text() == hovered->shown;
                if (url.isEmpty()) {
                    if (showing) {
                        status_bar_->setText(hovered->before);
                        style::set_text_color(status_bar_, status_is_error_ ? style::danger : style::muted);
                    }
                    hovered->shown.clear();
                    return;
                }
                if (!showing) hovered->before = status_bar_->text();
                const LinkTarget target = link_target(url.toString());
                QString where = misnamed_warning(target, text);
                if (where.isEmpty())
                    where = target.valid()
                                ? QStringLiteral("Ведёт на ") + target.text()
                                : QStringLiteral("Такие ссылки не открываются: ") + field_text(url.scheme());
                hovered->shown = field_text(where);
                status_bar_->setText(hovered->shown);
                style::set_text_color(status_bar_, style::muted);
            });
    attachments_bar_ = new AttachmentsBar(tools);
    line->addWidget(attachments_bar_, 0, Qt::AlignBottom);
    connect(attachments_bar_, &AttachmentsBar::finished, this,
            [this](const QString& words, bool is_error) { _set_status(words, is_error); });
}

void MailWindow::_show_message_extras(const ReadMessage* read) {
    if (read && current_) {
        formatted_switch_->show_message(current_, read->message);
        attachments_bar_->show_message(current_, read->message);
    } else {
        formatted_switch_->clear();
        attachments_bar_->clear();
    }
}

void MailWindow::set_save_chooser(std::function<QString(QWidget*, const QString&)> chooser) {
    attachments_bar_->set_save_chooser(std::move(chooser));
}

}  // namespace skorvane
