// The address strip: the current mailbox's address, or the list to switch
// between the open ones, with «Копировать», «✕» and the «⋯» menu; under it the
// keep row («Сохранить», the label, how full the mailbox is, «Забыть»,
// «Удалить ящик»), the kept mailboxes that did not open, and the codes that came
// to other mailboxes. It shows what it is told and turns clicks into requests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "session/kept_mailboxes.h"
#include "session/mailbox_session.h"
#include "ui/rounded_frame.h"

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace skorvane {

class CodeStrip;
class ElidedLabel;

// How a mailbox the service deleted is called.
inline const QString gone_words = QStringLiteral("Ящик удалён сервисом");

// The mailbox's name in the switcher and the address row: its label, its
// address, and how its login stands.
QString mailbox_title(const MailboxSession& session);

class MailboxBar : public RoundedFrame {
    Q_OBJECT

public:
    explicit MailboxBar(QWidget* parent);

    // `session` is the current mailbox now (null for none). A label being typed
    // for the one shown until now is given to it first.
    void show_current(MailboxSession* session);
    // The address row's name of `session`, the current one.
    void show_title(const MailboxSession& session);
    // Makes the list of open mailboxes, hidden until a second one opens:
    // once the window is on screen, or then.
    void finish_building();
    // The open mailboxes, `current` among them; `home` names the first
    // provider (none when there is none), whose mailboxes go without it.
    // Returns how many messages are new in all of them.
    std::size_t show_mailboxes(const std::vector<MailboxSession*>& all, const MailboxSession* current,
                               const std::optional<std::string>& home);
    // The keep row for `session` (null for none). `store`: how the secret store
    // stands, none while keeping is off; `busy`: a change of this mailbox is
    // being written.
    void show_keeping(MailboxSession* session, std::optional<KeptMailboxes::Store> store, bool busy);
    // Why kept mailboxes did not open, a line each; none hides the row.
    void show_unopened(const QStringList& lines);
    // The store is being asked again.
    void show_retrying();
    // The mailbox is being deleted on the service.
    void show_deleting();
    // «Копировать» tells that the address was copied, or is itself again.
    void show_address_copied(bool copied);
    // The keyboard goes to «Копировать».
    void focus_copy();
    CodeStrip* code_strip() const { return code_strip_; }

signals:
    void copy_address_requested();
    void close_requested();
    void switch_requested(int index);
    void keep_toggled(bool kept);
    // What the user typed as the label of `session`, the mailbox the edit was
    // begun for even when another one is shown by the time it ends.
    void label_edited(MailboxSession* session, const QString& label);
    void forget_requested();
    void delete_requested();
    void retry_kept_requested();
    void copy_password_requested();
    void log_in_requested();

private:
    void _build_menu();
    void _build_keep_row();
    // Ends the edit of the label field: its text goes to the mailbox it was begun for.
    void _edit_label();

    QPointer<MailboxSession> shown_;
    // The mailbox the label field is being edited for, while it is.
    QPointer<MailboxSession> label_for_;

    ElidedLabel* email_label_ = nullptr;
    QHBoxLayout* switch_cell_ = nullptr;
    QComboBox* mailbox_switch_ = nullptr;  // null until finish_building()
    QLabel* others_new_label_ = nullptr;
    QPushButton* copy_btn_ = nullptr;
    QPushButton* close_mailbox_btn_ = nullptr;
    QPushButton* mailbox_menu_btn_ = nullptr;
    QAction* copy_password_action_ = nullptr;
    QWidget* keep_row_ = nullptr;
    QCheckBox* keep_toggle_ = nullptr;
    QLineEdit* label_edit_ = nullptr;
    QLabel* usage_label_ = nullptr;
    QPushButton* forget_btn_ = nullptr;
    QPushButton* delete_mailbox_btn_ = nullptr;
    QWidget* unopened_row_ = nullptr;
    QLabel* unopened_label_ = nullptr;
    QPushButton* kept_retry_btn_ = nullptr;
    CodeStrip* code_strip_ = nullptr;
};

}  // namespace skorvane
