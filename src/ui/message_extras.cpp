// Below the open message's text: its files, the switch to its formatted view,
// and the whole message to save.
#include "ui/message_extras.h"

#include <vector>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QUrl>

#include "ui/formatted_view.h"
#include "ui/link_target.h"
#include "ui/message_boxes.h"
#include "ui/outside_text.h"
#include "ui/rounded_frame.h"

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

MessageExtras::MessageExtras(RoundedFrame* card, QGridLayout* card_grid, QWidget* text_view,
                             QHBoxLayout* tools_row, QWidget* first_tool,
                             std::function<int(int width)> aids_height, QObject* parent)
    : QObject(parent), card_(card) {
    // Under the text, on rows of their own that wrap: the message's files,
    // then its tools (the links' fold, the switch to the formatted view with
    // its pictures, "Сохранить письмо"), so that nothing is cut however
    // narrow the pane.
    attachments_bar_ = new AttachmentsBar(card_);
    formatted_switch_ = new FormattedSwitch(text_view, card_);
    // The formatted view takes the text's place in the card.
    card_grid->addWidget(formatted_switch_->view(), 1, 0);
    // The line under the text is the bar's, the links' fold among its tools.
    while (QLayoutItem* item = tools_row->takeAt(0)) delete item;
    std::vector<QWidget*> tools{first_tool};
    for (QWidget* control : formatted_switch_->controls()) tools.push_back(control);
    attachments_bar_->put_first_in_tools(tools);
    // Held by the row now; the switch itself takes no room.
    formatted_switch_->setFixedSize(0, 0);
    // The pictures the formatted view holds back are in its note.
    connect(formatted_switch_, &FormattedSwitch::formatted_shown, attachments_bar_,
            [this](bool formatted) { attachments_bar_->count_pictures(!formatted); });
    tools_row->setContentsMargins(4, 2, 2, 0);
    tools_row->addWidget(attachments_bar_, 1);
    // The open list of files leaves the text nearly half of the card.
    attachments_bar_->keep_list_within(card_, [this, aids_height = std::move(aids_height)] {
        const int width = card_->contentsRect().width() - 8;
        return card_->height() * 55 / 100 - 20 - aids_height(width) - attachments_bar_->tools_height();
    });
    connect(formatted_switch_->view(), &FormattedView::link_clicked, this,
            [this](const QUrl& url, const QString& text) {
                // A link that names one address and leads to another asks first.
                const QString warning = misnamed_warning(link_target(url.toString()), text);
                if (!warning.isEmpty() && !ask_yes_no(card_->window(), QStringLiteral("Ссылка"),
                                                      warning + QStringLiteral(".\nОткрыть её?"))) {
                    emit link_declined();
                    return;
                }
                emit open_address_requested(url.toString());
            });
    // Where the link under the pointer leads, while it is there.
    connect(formatted_switch_->view(), &FormattedView::link_hovered, this,
            [this](const QUrl& url, const QString& text) {
                if (url.isEmpty()) {
                    emit link_hovered(QString());
                    return;
                }
                const LinkTarget target = link_target(url.toString());
                QString where = misnamed_warning(target, text);
                if (where.isEmpty())
                    where = target.valid()
                                ? QStringLiteral("Ведёт на ") + target.text()
                                : QStringLiteral("Такие ссылки не открываются: ") + field_text(url.scheme());
                emit link_hovered(field_text(where));
            });
    connect(attachments_bar_, &AttachmentsBar::finished, this, &MessageExtras::save_finished);
}

void MessageExtras::show_message(MailboxSession* session, const Message& message) {
    formatted_switch_->show_message(session, message);
    attachments_bar_->show_message(session, message);
}

void MessageExtras::clear() {
    formatted_switch_->clear();
    attachments_bar_->clear();
}

void MessageExtras::set_shown(bool shown) {
    attachments_bar_->setVisible(shown);
}

void MessageExtras::set_save_chooser(AttachmentsBar::SaveChooser chooser) {
    attachments_bar_->set_save_chooser(std::move(chooser));
}

}  // namespace skorvane
