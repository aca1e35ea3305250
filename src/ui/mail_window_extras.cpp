// Below the open message's text: its files and the whole message to save.
#include <QGridLayout>

#include "ui/attachments_bar.h"
#include "ui/mail_window.h"
#include "ui/rounded_frame.h"

namespace skorvane {

void MailWindow::_build_message_extras(QGridLayout* card_grid) {
    attachments_bar_ = new AttachmentsBar(message_card_);
    card_grid->addWidget(attachments_bar_, 3, 0);
    connect(attachments_bar_, &AttachmentsBar::finished, this,
            [this](const QString& words, bool is_error) { _set_status(words, is_error); });
}

void MailWindow::_show_message_extras(const ReadMessage* read) {
    if (read && current_)
        attachments_bar_->show_message(current_, read->message);
    else
        attachments_bar_->clear();
}

void MailWindow::set_save_chooser(std::function<QString(QWidget*, const QString&)> chooser) {
    attachments_bar_->set_save_chooser(std::move(chooser));
}

}  // namespace skorvane
