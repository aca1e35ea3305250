// Below the open message's text: its files, the switch to its formatted view,
// and the whole message to save.
#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPushButton>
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
#include "ui/status_line.h"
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
    // Under the text, on rows of their own that wrap: the message's files,
    // then its tools (the links' fold, the switch to the formatted view with
    // its pictures, "Сохранить письмо"), so that nothing is cut however
    // narrow the pane.
    attachments_bar_ = new AttachmentsBar(message_card_);
    formatted_switch_ = new FormattedSwitch(detail_text_, message_card_);
    // The formatted view takes the text's place in the card.
    card_grid->addWidget(formatted_switch_->view(), 1, 0);
    // The line under the text is the bar's, the links' fold among its tools.
    while (QLayoutItem* item = links_row_->takeAt(0)) delete item;
    std::vector<QWidget*> tools{links_toggle_};
    for (QWidget* control : formatted_switch_->controls()) tools.push_back(control);
    attachments_bar_->put_first_in_tools(tools);
    // Held by the row now; the switch itself takes no room.
    formatted_switch_->setFixedSize(0, 0);
    // The pictures the formatted view holds back are in its note.
    connect(formatted_switch_, &FormattedSwitch::formatted_shown, attachments_bar_,
            [this](bool formatted) { attachments_bar_->count_pictures(!formatted); });
    links_row_->setContentsMargins(4, 2, 2, 0);
    links_row_->addWidget(attachments_bar_, 1);
    // The open list of files leaves the text nearly half of the card.
    attachments_bar_->keep_list_within(message_card_, [this] {
        const int width = message_card_->contentsRect().width() - 8;
        const int bar =
            verification_bar_->isVisibleTo(message_card_) ? verification_bar_->heightForWidth(width) : 0;
        return message_card_->height() * 55 / 100 - 20 - bar - attachments_bar_->tools_height();
    });
    connect(formatted_switch_->view(), &FormattedView::link_clicked, this,
            [this](const QUrl& url, const QString& text) {
                // A link that names one address and leads to another asks first.
                const QString warning = misnamed_warning(link_target(url.toString()), text);
                if (!warning.isEmpty() &&
                    !ask_yes_no(this, QStringLiteral("Ссылка"), warning + QStringLiteral(".\nОткрыть её?"))) {
                    status_->note(QStringLiteral("Ссылка не открыта"));
                    return;
                }
                _open_address(url.toString());
            });
    // Where the link under the pointer leads, on the status line while it is
    // there; what the line said before comes back after, unless it changed.
    connect(formatted_switch_->view(), &FormattedView::link_hovered, this,
            [this](const QUrl& url, const QString& text) {
                if (url.isEmpty()) {
                    status_->hover_ended();
                    return;
                }
                const LinkTarget target = link_target(url.toString());
                QString where = misnamed_warning(target, text);
                if (where.isEmpty())
                    where = target.valid()
                                ? QStringLiteral("Ведёт на ") + target.text()
                                : QStringLiteral("Такие ссылки не открываются: ") + field_text(url.scheme());
                status_->hover(where);
            });
    connect(attachments_bar_, &AttachmentsBar::finished, this, [this](const QString& words, bool is_error) {
        if (is_error)
            status_->fail({StatusLine::Of::file, {}}, words);
        else
            status_->succeeded({StatusLine::Of::file, {}}, words);
    });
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
