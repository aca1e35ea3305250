// The inbox pane on the left of the window: the heading with the count of
// messages and of new ones, «Обновить», «Прочитано» and «Очистить», and the list
// of message cards. It shows what the window tells it of the current mailbox
// and turns the user's clicks into requests; the mailbox itself is the
// window's to act on.
#pragma once

#include <string>

#include <QString>

#include "session/mailbox_session.h"
#include "ui/rounded_frame.h"

class QPushButton;

namespace skorvane {

class ElidedLabel;
class InboxModel;
class InboxView;

class InboxPane : public RoundedFrame {
    Q_OBJECT

public:
    explicit InboxPane(QWidget* parent = nullptr);

    // The list, heading and selection of `session`. Once the list is on
    // screen, near_end() comes when it does not fill the view.
    void show_list(const MailboxSession& session);
    // No mailbox: an empty list that says how to get one.
    void show_no_mailbox();
    // The read marks of `session` changed without its list.
    void show_read_marks(const MailboxSession& session);
    // Every message of `session` was marked read by the user.
    void show_all_as_read(const MailboxSession& session);
    // Marks the card of `id` as the selected one (none when it is not listed),
    // without scrolling.
    void select(const std::string& id);
    // The card of `id`, when listed, as a read one.
    void show_as_read(const std::string& id);

    // A refresh the user asked for is under way: «Обновить» shows it and waits.
    void show_refreshing();
    // The refresh shown is over: «Обновить» again, pressable unless the job
    // `running` deletes everything. False when none was shown.
    bool end_refreshing(MailboxSession::Job running);
    // The refresh shown belonged to the mailbox shown until now.
    void forget_refreshing();
    // Which buttons can be pressed while the current mailbox's job `running`
    // runs. Without a mailbox (or mail) they stay pressable, and pressing them
    // says why nothing happens.
    void show_job_buttons(MailboxSession::Job running);

    // The keyboard goes to the list.
    void focus_list();

signals:
    void refresh_requested();
    void mark_all_read_requested();
    void clear_all_requested();
    // The user chose the message `id` in the list.
    void open_requested(const std::string& id);
    // The list is scrolled (or short enough to be) within about two cards of
    // its end: the next page is due, if there is one.
    void near_end();

private:
    void _show_heading(const MailboxSession* session);
    // The words in the empty list ("" for none), also told to screen readers.
    void _show_empty(const QString& words);
    void _tell_if_near_end();

    QWidget* header_ = nullptr;
    ElidedLabel* heading_ = nullptr;
    QPushButton* refresh_btn_ = nullptr;
    QPushButton* mark_read_btn_ = nullptr;
    QPushButton* clear_all_btn_ = nullptr;
    InboxView* list_ = nullptr;
    InboxModel* model_ = nullptr;
    bool refreshing_ = false;  // «Обновить» shows the user's refresh under way
};

}  // namespace skorvane
