// The open message as it was designed, beside its plain text: the HTML body,
// sanitised, in a text browser that loads nothing. Remote images, files and
// anything else a document may ask for are refused; "cid:" images come only
// from the message's own parts, fetched when the user asks for them. A link
// is never followed inside the view: it is handed on, to the window's guarded
// opener. The mail is drawn as a browser draws it: its own colours on a light
// page, black text where it sets none.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include "mailbox/mailbox_types.h"

class QLabel;
class QPushButton;

namespace skorvane {

class ElidedLabel;
class GuiQueue;
class MailboxSession;
class WorkerThread;

// HTML bodies larger than this are shown as text only: laying them out would
// hold up the window.
inline constexpr std::size_t kMostFormattedBytes = std::size_t{1} << 20;

// What a picture of a message may cost once decoded: its sides, its pixels,
// and the bytes of all pictures of one message (four bytes a pixel).
inline constexpr int kMostPictureSide = 4000;
inline constexpr std::int64_t kMostPicturePixels = 16'000'000;
inline constexpr std::int64_t kMostPictureBytesPerMessage = std::int64_t{128} << 20;

// The note beside "Вид" on the pictures not shown: "Картинки: 2 заблокированы,
// 1 слишком большая"; "" when every picture is shown.
QString pictures_note(std::size_t blocked, std::size_t too_big, std::size_t failed);

class FormattedView : public QTextBrowser {
    Q_OBJECT

public:
    explicit FormattedView(QWidget* parent = nullptr);

    // Shows sanitised `html`; the images given so far are forgotten.
    void show_html(const QString& html);
    // Each image stands for "cid:`name`" from now on; all of them are shown
    // with one new layout.
    void add_images(const std::vector<std::pair<QString, QImage>>& images);

    // Every resource the view's documents ask for is answered here, and from
    // nothing else: a "cid:" image given with add_images, the placeholder for
    // any other image, an empty answer for anything else.
    QVariant loadResource(int type, const QUrl& name) override;
    // What stands for a picture the view does not show.
    static const QImage& placeholder();
    static bool is_placeholder(const QVariant& resource);

    // The visible text of the link to `url` that was last pointed at or
    // stepped to, else of the first link to it.
    QString link_text(const QUrl& url) const;

signals:
    // A link was followed, with the text it shows.
    void link_clicked(const QUrl& url, const QString& text);
    // The pointer is on a link, with the text it shows; an empty `url` once
    // it is on none.
    void link_hovered(const QUrl& url, const QString& text);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _hover(const QUrl& url);

    QString html_;
    std::map<QString, QImage> images_;
    QPointF pointer_{-1, -1};  // where the pointer was last, in the viewport
    QUrl hovered_;
};

// The "Вид" toggle with what goes with it: how many images are held back, and
// the button that fetches the message's own ones. It switches the card
// between `text_view` and a FormattedView of its own; the choice holds for
// every message after. The pictures of a message are fetched through its
// session and decoded off the GUI thread; they end with the message.
class FormattedSwitch : public QWidget {
    Q_OBJECT

public:
    FormattedSwitch(QWidget* text_view, QWidget* parent);
    ~FormattedSwitch() override;

    FormattedView* view() const { return view_; }
    // The switch's controls, for a row of the window's own to hold: "Вид",
    // the note on the pictures, "Показать картинки письма". Each shows only
    // while it has something to do.
    std::vector<QWidget*> controls() const;

    void show_message(MailboxSession* session, const Message& message);
    void clear();

signals:
    // The card now shows the formatted view, or the text.
    void formatted_shown(bool formatted);

private:
    struct Pictures;

    void _show_choice();
    void _show_images_note();
    void _note_pictures();
    void _load_images();
    void _end_pictures();
    void _picture_fetched(std::uint64_t serial, std::vector<QString> names, Result<std::string> fetched);
    void _picture_decoded(std::uint64_t serial, std::vector<QString> names, QImage image);
    void _show_pictures(std::uint64_t serial);
    void _picture_done();

    QWidget* text_view_;
    FormattedView* view_ = nullptr;
    QPushButton* toggle_ = nullptr;
    ElidedLabel* note_ = nullptr;
    QPushButton* load_images_btn_ = nullptr;
    std::shared_ptr<GuiQueue> gui_;
    // Decodes the pictures; stopped on destruction.
    std::unique_ptr<WorkerThread> decoders_;
    QPointer<MailboxSession> session_;
    bool formatted_ = false;  // the user's choice, for the run
    bool has_html_ = false;   // the open message has an HTML body
    std::string html_;        // that body until its formatted form is made
    bool available_ = false;  // and a formatted form of it
    std::size_t remote_images_ = 0;
    std::size_t inline_images_ = 0;
    // The message's parts that its HTML refers to, by the name it uses.
    std::vector<std::pair<QString, Attachment>> inline_parts_;
    // The pictures of the message shown, once asked for.
    std::unique_ptr<Pictures> pictures_;
    std::uint64_t serial_ = 0;  // counts messages shown, so late images go nowhere
};

}  // namespace skorvane
