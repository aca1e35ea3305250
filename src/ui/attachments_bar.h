// Under the text of the open message: its attachments, each with "Сохранить",
// and "Сохранить письмо (.eml)" for the whole message as it was sent. A file
// is fetched only on the user's click, streams to a temporary file beside the
// one chosen, and takes that name only once it is whole; a failed or cancelled
// one leaves nothing. Nothing saved is ever opened.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "mailbox/mailbox_types.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace skorvane {

class GuiQueue;
class MailboxSession;

// The most bytes one saved file may have.
inline constexpr std::uint64_t kMostSavedBytes = std::uint64_t{50} << 20;

class AttachmentsBar : public QWidget {
    Q_OBJECT

public:
    // Asks where to save a file; "" when the user changed their mind.
    using SaveChooser = std::function<QString(QWidget* parent, const QString& suggested_name)>;

    explicit AttachmentsBar(QWidget* parent = nullptr);
    // A save still running is cancelled; its temporary file goes.
    ~AttachmentsBar() override;

    // Tests answer the dialog themselves.
    void set_save_chooser(SaveChooser chooser);

    // Shows `message` of `session`'s mailbox; a save still running for the
    // one before is cancelled.
    void show_message(MailboxSession* session, const Message& message);
    // Nothing shown, nothing running.
    void clear();

    bool saving() const;

signals:
    // A save ended: `words` say how, for the status line.
    void finished(const QString& words, bool is_error);

private:
    struct Job;
    void _save(const std::string& where, const QString& suggested, std::uint64_t size);
    void _cancel();
    void _end(const std::shared_ptr<Job>& job, const Result<std::uint64_t>& result);
    void _show_progress();
    void _set_busy(bool busy);

    SaveChooser choose_;
    std::shared_ptr<GuiQueue> gui_;
    QPointer<MailboxSession> session_;
    std::string message_id_;
    QString subject_;
    std::shared_ptr<Job> job_;  // the save running, null when none

    QVBoxLayout* list_ = nullptr;
    QWidget* rows_ = nullptr;
    QLabel* inline_label_ = nullptr;
    QPushButton* save_eml_btn_ = nullptr;
    QWidget* progress_row_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    QTimer* tick_ = nullptr;
    std::vector<QPushButton*> save_buttons_;
    QPointer<QPushButton> started_by_;  // the button of the save running or last run
};

}  // namespace skorvane
