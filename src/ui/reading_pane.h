// The reading pane: the open message's subject with "Копировать" and "HTML",
// its sender, and the message card with the code and link buttons above the
// text, the text (or its formatted view), and its links, files and tools
// under it. It shows what it is told to and says what the user asked for;
// what that does is the window's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "text/message_links.h"
#include "ui/attachments_bar.h"
#include "ui/rounded_frame.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace skorvane {

class ElidedLabel;
class MailboxSession;
class MessageExtras;
class OutsideTextView;
struct MessageSummary;
struct ReadMessage;

// A message's subject as the pane and the status line show it.
QString subject_words(const std::optional<std::string>& subject);

class ReadingPane : public RoundedFrame {
    Q_OBJECT

public:
    explicit ReadingPane(QWidget* parent);

    // `read`, a message of `session`'s mailbox (null when there is none: then
    // without its files and formatted view).
    void show_message(const ReadMessage& read, MailboxSession* session);
    // Nothing to act on: heading `subject`, no text, "Копировать" and "HTML" off.
    void show_empty(const QString& subject);
    // What the list knows of a message while its own text is on the way.
    void show_loading(const MessageSummary* summary);

    // The text shown, as "Копировать" copies it ("" for none).
    const QString& text() const { return shown_text_; }
    // The confirmation link of the message shown ("" for none).
    const QString& link() const { return current_link_; }
    // Puts the message's text on the clipboard; false when it has none.
    bool copy_text();
    // Puts the message's code on the clipboard, and the code's button says so
    // a while; false when it has none.
    bool copy_code();
    // The message's HTML in a window of its own, or a word that it has none.
    void show_html();

    void set_save_chooser(AttachmentsBar::SaveChooser chooser);
    // Builds what only a message shows (its aids and extras, hidden until
    // then): once the window is on screen, or with the first message.
    void finish_building();

signals:
    void copy_text_requested();
    void show_html_requested();
    void copy_code_requested();
    void open_link_requested();
    // The user chose a link of the message (one of its list, or of its
    // formatted view): `url` is to be opened.
    void open_address_requested(const QString& url);
    // The user said no to opening a link whose text names another address.
    void link_declined();
    // Where the link of the formatted view under the pointer leads, as words
    // to show; "" once the pointer has left it.
    void link_hovered(const QString& words);
    // A save ended: `words` say how.
    void save_finished(const QString& words, bool is_error);

private:
    // Inside the message card: the code and link buttons above the text and the
    // message's links under it, hidden while there is nothing to show.
    void _build_reading_aids(QGridLayout* card_grid);
    void _show_reading_aids(const QString& code, const QString& link, std::vector<MessageLink> links);
    void _fold_links(bool folded);
    // The open list of links takes what the text leaves it: the text keeps
    // 60 % of the card.
    void _fit_links_list();
    void _show_whole_subject();

    // What the open message's buttons act on.
    QString shown_text_;
    QString shown_html_;
    QString current_code_;
    QString current_link_;
    std::vector<MessageLink> current_links_;

    QWidget* detail_header_ = nullptr;
    ElidedLabel* detail_subject_ = nullptr;
    QPushButton* copy_text_btn_ = nullptr;
    QPushButton* show_html_btn_ = nullptr;
    ElidedLabel* detail_from_ = nullptr;
    RoundedFrame* message_card_ = nullptr;
    OutsideTextView* detail_text_ = nullptr;
    QWidget* verification_bar_ = nullptr;
    QPushButton* copy_code_btn_ = nullptr;
    QPushButton* open_link_btn_ = nullptr;
    QPushButton* links_toggle_ = nullptr;
    QHBoxLayout* links_row_ = nullptr;
    QScrollArea* links_scroll_ = nullptr;
    QLabel* links_label_ = nullptr;
    MessageExtras* extras_ = nullptr;  // null until finish_building()
    QGridLayout* card_grid_ = nullptr;
    AttachmentsBar::SaveChooser save_chooser_;
};

}  // namespace skorvane
