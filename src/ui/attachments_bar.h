// Under the text of the open message: its attachments, each with "Сохранить",
// and "Сохранить письмо (.eml)" for the whole message as it was sent. A file
// is fetched only on the user's click, by the mailbox (see Transfers): it goes
// on while other messages or mailboxes are shown, and the line with its
// progress and "Отмена" shows again with its mailbox. It streams to a
// temporary file beside the one chosen, and takes that name only once it is
// whole; a failed or cancelled one leaves nothing. Nothing saved is ever opened.
//
// Each file is a row of its own (its name cut in the middle where the row is
// short, its button under it once the name would be cut to nothing); more
// files than a few fold into one button, and open into a list of bounded
// height (in the room of the tools, while it is open). The tools under them (the window's own ones first,
// then the message's pictures and "Сохранить письмо") go on as many lines as they need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "mailbox/mailbox_types.h"
#include "session/transfers.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace skorvane {

class FlowLayout;
class MailboxSession;

class AttachmentsBar : public QWidget {
    Q_OBJECT

public:
    // Asks where to save a file; "" when the user changed their mind.
    using SaveChooser = std::function<QString(QWidget* parent, const QString& suggested_name)>;

    explicit AttachmentsBar(QWidget* parent = nullptr);

    // Tests answer the dialog themselves. A name that is there when the
    // chooser gives it is one the user agreed to replace (the desktop's
    // dialog asks); a plain file only is ever replaced.
    void set_save_chooser(SaveChooser chooser);

    // Shows `message` of `session`'s mailbox, and the save that mailbox runs.
    void show_message(MailboxSession* session, const Message& message);
    // Nothing shown; the saves go on.
    void clear();

    // Whether the mailbox shown runs a save.
    bool saving() const;

    // `tools` go first on the row of tools, in that order.
    void put_first_in_tools(const std::vector<QWidget*>& tools);
    // The open list of files is no taller than `room` says, asked again
    // whenever `card` changes its size.
    void keep_list_within(QWidget* card, std::function<int()> room);
    // Whether the row says how many pictures the message holds ("+2
    // картинки в письме"); it does unless something else on screen says it.
    void count_pictures(bool shown);
    // The height of the row of tools (or the open list's head) at its
    // present width.
    int tools_height() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A save ended: `words` say how, for the status line.
    void finished(const QString& words, bool is_error);

private:
    // The whole message shown when `whole`, else its file at `where`.
    void _save(const std::string& where, const QString& suggested, std::uint64_t size, bool whole);
    void _cancel();
    // Hears the saves of `session`'s mailbox, once.
    void _watch(MailboxSession* session);
    void _ended(Transfers* transfers, const TransferEnd& end, const std::string& name);
    void _show_progress(std::uint64_t written, std::uint64_t size);
    // The line of the save the shown mailbox runs, or none; the keyboard
    // goes to "Отмена" when the user `just_started` it.
    void _show_running(bool just_started = false);
    void _set_busy(bool busy, bool move_focus);
    void _fold_files(bool folded);

    SaveChooser choose_;
    QPointer<MailboxSession> session_;
    std::string message_id_;
    QString subject_;
    std::vector<QPointer<Transfers>> watched_;

    QVBoxLayout* list_ = nullptr;
    QWidget* rows_ = nullptr;
    QScrollArea* files_scroll_ = nullptr;
    QPushButton* files_toggle_ = nullptr;
    QWidget* files_head_ = nullptr;
    std::size_t files_ = 0;  // listed
    FlowLayout* tools_ = nullptr;
    QWidget* tools_row_ = nullptr;
    QPointer<QWidget> card_;
    bool count_pictures_ = true;
    QLabel* inline_label_ = nullptr;
    QPushButton* save_eml_btn_ = nullptr;
    QWidget* progress_row_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    std::vector<QPushButton*> save_buttons_;
    QPointer<QPushButton> started_by_;  // the button of the save running or last run
};

}  // namespace skorvane
