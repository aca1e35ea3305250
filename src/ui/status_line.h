// The status line under the window, with the offers beside it: the one place
// that decides what the line says and for how long.
//
// What is said, by kind, and what comes back after it:
//
// clang-format off
// | kind         | said by                    | shown                     | ends / what comes back            |
// |--------------|----------------------------|---------------------------|-----------------------------------|
// | progress     | progress()                 | while the work runs       | progress_ended() or the outcome   |
// |              |                            |                           | of the work; what stands returns  |
// | confirmation | confirm() ("✅ …")         | Settings::confirmation    | what holds (a failure, a staying  |
// |              |                            | (about 3 s)               | note, an offer), else the ready   |
// |              |                            |                           | words                             |
// | note         | note(), what was done      | until the next text       | Hold::stays: not replaced by what |
// |              |                            |                           | comes by itself                   |
// | failure      | fail(subject, …)           | until that subject        | succeeded(subject) ends it; a     |
// |              |                            | succeeds or the user acts | text of the user's replaces it    |
// | wait         | wait(…, left)              | until the wait is over    | what stands returns               |
// | offer        | offer_fallback(),          | until taken, end_offer()  | the button goes; the words stand  |
// |              | offer_return()             | or its own time           | until the next text               |
// | hover        | hover()                    | while the link is hovered | hover_ended(): what is under it   |
// |              |                            |                           | returns; any new text ends it     |
// clang-format on
//
// Texts that come by themselves (a message that opened by itself, a listing of
// the timer) say Say::unless_held or Say::if_it_ended: they never push a
// failure, a staying note or an offer off the line. Every text is outside text
// (field_text) and so is the detail, which goes to the tool tip; failures are
// in style::danger, the rest muted.
#pragma once

#include <chrono>

#include <QString>
#include <QTimer>
#include <QWidget>

class QPushButton;

namespace skorvane {

class ElidedLabel;

class StatusLine : public QWidget {
    Q_OBJECT

public:
    struct Settings {
        // How long a confirmation is shown before the standing text comes back.
        std::chrono::milliseconds confirmation{3'000};
        // The words of a line with nothing to tell.
        QString ready = QStringLiteral("✅ Готов к работе");
    };

    // What a failure is of; the success of the same ends it.
    enum class Of {
        action,    // a request the window refused (nothing to copy, no mailbox yet...)
        list,      // a mailbox's list
        message,   // a message's load
        mark,      // a read mark sent to the service
        job,       // marking all read, deleting all
        creation,  // a new mailbox
        login,     // a mailbox's password or a login
        mailbox,   // a mailbox's deletion or its address on the service
        store,     // the secret store
        link,      // opening a link
        file,      // saving a file
    };
    struct Subject {
        Of of = Of::action;
        QString key;  // which one (a mailbox's serial, a message's id), "" for the only one
        bool operator==(const Subject&) const = default;
    };

    // How a text that comes without the user asking for it is shown.
    enum class Say {
        always,       // the user asked for it, or it replaces whatever there is
        unless_held,  // not over a failure, a staying note or an offer
        if_it_ended,  // only when it ends the failure of its subject
    };
    enum class Hold { yields, stays };
    enum class Offer { fallback, return_mailbox };

    explicit StatusLine(QWidget* parent = nullptr);
    StatusLine(Settings settings, QWidget* parent);

    void progress(const QString& words, Say say = Say::always);
    void progress_ended();
    void confirm(const QString& words);
    void note(const QString& words, Hold hold = Hold::yields, Say say = Say::always);
    void fail(const Subject& subject, const QString& words, const QString& detail = {});
    // Ends a failure of `subject`; `words` (when not "") say what was done.
    void succeeded(const Subject& subject, const QString& words, Say say = Say::always);
    void wait(const QString& words, std::chrono::milliseconds left);
    // The user did something: what stands no longer holds against what comes by itself.
    void user_acted();

    // The failure of a creation at one provider (`words`, `detail`), with
    // «Создать на `there`» beside it.
    void offer_fallback(const QString& words, const QString& detail, const QString& there);
    // A closed mailbox that «Вернуть» takes back; `words` stay while it may.
    void offer_return(const QString& words);
    void end_offer(Offer offer);
    bool offering(Offer offer) const;

    void hover(const QString& words);
    void hover_ended();

    // What the line says now, and whether it is a failure.
    QString text() const;
    bool is_error() const;

signals:
    void fallback_taken();
    void return_taken();

private:
    struct Line {
        QString text;
        QString detail;
        bool error = false;
    };
    enum class Over { none, progress, confirmation, wait };

    // Whether what stands may be replaced by a text that comes by itself.
    bool _held() const;
    void _stand(const Line& line, bool holds, const Subject* failed);
    void _over(Over kind, const Line& line, std::chrono::milliseconds lasts);
    void _end_over();
    void _show();

    Settings settings_;
    ElidedLabel* label_ = nullptr;
    QPushButton* fallback_btn_ = nullptr;
    QPushButton* return_btn_ = nullptr;

    Line standing_;
    bool standing_holds_ = false;
    bool standing_failed_ = false;
    Subject standing_of_;

    Over over_ = Over::none;
    Line over_line_;
    QTimer over_timer_;

    bool hovering_ = false;
    QString hovered_;
};

}  // namespace skorvane
