// Below the open message's text: its files, the switch to its formatted view
// (which takes the text's place in the card), and the whole message to save.
// The pieces live in the message card; this holds them and shows a message
// in them.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "ui/attachments_bar.h"

class QGridLayout;
class QHBoxLayout;
class QWidget;

namespace skorvane {

class FormattedSwitch;
class MailboxSession;
struct Message;
class RoundedFrame;

class MessageExtras : public QObject {
    Q_OBJECT

public:
    // Builds the extras into `card`, laid out by `card_grid`: the formatted
    // view in the cell of `text_view`, the files and tools on `tools_row`
    // after `first_tool` (the links' fold). `aids_height` says how tall the
    // aids above the text are at the card's width.
    MessageExtras(RoundedFrame* card, QGridLayout* card_grid, QWidget* text_view, QHBoxLayout* tools_row,
                  QWidget* first_tool, std::function<int(int width)> aids_height, QObject* parent);

    // Shows what `message` of `session`'s mailbox has under its text.
    void show_message(MailboxSession* session, const Message& message);
    // Nothing shown; the saves go on.
    void clear();
    // Whether the rows under the text are there at all: with no message there
    // is nothing under it, not even an empty row.
    void set_shown(bool shown);
    void set_save_chooser(AttachmentsBar::SaveChooser chooser);

signals:
    // The user chose a link of the formatted view (and, where its text names
    // another address, said yes to opening it).
    void open_address_requested(const QString& url);
    // The user said no to opening a link whose text names another address.
    void link_declined();
    // Where the link under the pointer leads, as words to show; "" once the
    // pointer has left it.
    void link_hovered(const QString& words);
    // A save ended: `words` say how.
    void save_finished(const QString& words, bool is_error);

private:
    RoundedFrame* card_;
    AttachmentsBar* attachments_bar_ = nullptr;
    FormattedSwitch* formatted_switch_ = nullptr;
};

}  // namespace skorvane
