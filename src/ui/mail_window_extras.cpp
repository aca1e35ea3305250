// Below the open message's text: the switch to its formatted view, its files
// and the whole message to save.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QUrl>

#include "ui/attachments_bar.h"
#include "ui/formatted_view.h"
#include "ui/mail_window.h"
#include "ui/outside_text_view.h"
#include "ui/rounded_frame.h"

namespace skorvane {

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
            [this](const QUrl& url) { _open_address(url.toString()); });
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
