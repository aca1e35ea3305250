// Below the open message's text: the switch to its formatted view, its files
// and the whole message to save.
#include <QGridLayout>
#include <QUrl>

#include "ui/attachments_bar.h"
#include "ui/formatted_view.h"
#include "ui/mail_window.h"
#include "ui/outside_text_view.h"
#include "ui/rounded_frame.h"

namespace skorvane {

void MailWindow::_build_message_extras(QGridLayout* card_grid) {
    formatted_switch_ = new FormattedSwitch(detail_text_, message_card_);
    // The formatted view takes the text's place in the card.
    card_grid->addWidget(formatted_switch_->view(), 1, 0);
    card_grid->addWidget(formatted_switch_, 3, 0);
    connect(formatted_switch_->view(), &FormattedView::link_clicked, this,
            [this](const QUrl& url) { _open_address(url.toString()); });
    attachments_bar_ = new AttachmentsBar(message_card_);
    card_grid->addWidget(attachments_bar_, 4, 0);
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
