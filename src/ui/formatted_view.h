// The open message as it was designed, beside its plain text: the HTML body,
// sanitised, in a text browser that loads nothing. Remote images, files and
// anything else a document may ask for are refused; "cid:" images come only
// from the message's own parts, fetched when the user asks for them. A link
// is never followed inside the view: it is handed on, to the window's guarded
// opener.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QWidget>

#include "mailbox/mailbox_types.h"

class QLabel;
class QPushButton;

namespace skorvane {

class GuiQueue;
class MailboxSession;

// HTML bodies larger than this are shown as text only: laying them out would
// hold up the window.
inline constexpr std::size_t kMostFormattedBytes = std::size_t{1} << 20;

class FormattedView : public QTextBrowser {
    Q_OBJECT

public:
    explicit FormattedView(QWidget* parent = nullptr);

    // Shows sanitised `html`; the images given so far are forgotten.
    void show_html(const QString& html);
    // `image` stands for "cid:`id`" from now on; shown at once.
    void add_image(const QString& id, const QImage& image);

    // Only a "cid:" image given with add_image; nothing else, ever.
    QVariant loadResource(int type, const QUrl& name) override;

signals:
    void link_clicked(const QUrl& url);

private:
    QString html_;
    std::map<QString, QImage> images_;
};

// The "Вид" toggle with what goes with it: how many images are held back, and
// the button that fetches the message's own ones. It switches the card
// between `text_view` and a FormattedView of its own; the choice holds for
// every message after.
class FormattedSwitch : public QWidget {
    Q_OBJECT

public:
    FormattedSwitch(QWidget* text_view, QWidget* parent);
    ~FormattedSwitch() override;

    FormattedView* view() const { return view_; }

    void show_message(MailboxSession* session, const Message& message);
    void clear();

private:
    void _show_choice();
    void _show_images_note();
    void _load_images();

    QWidget* text_view_;
    FormattedView* view_ = nullptr;
    QPushButton* toggle_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* load_images_btn_ = nullptr;
    std::shared_ptr<GuiQueue> gui_;
    QPointer<MailboxSession> session_;
    bool formatted_ = false;  // the user's choice, for the run
    bool has_html_ = false;   // the open message has an HTML body
    std::string html_;        // that body until its formatted form is made
    bool available_ = false;  // and a formatted form of it
    std::size_t remote_images_ = 0;
    std::size_t inline_images_ = 0;
    std::size_t images_shown_ = 0;
    // The message's parts that its HTML refers to, by the name it uses.
    std::vector<std::pair<QString, Attachment>> inline_parts_;
    std::uint64_t serial_ = 0;  // counts messages shown, so late images go nowhere
};

}  // namespace skorvane
