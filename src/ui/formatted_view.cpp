/*
 * Shows a message's HTML body in a text browser that gets no resource but the images handed to it,
 * and swaps that browser with the plain text view. show_message() keeps the raw HTML, and
 * _show_choice() sanitises it the first time the formatted look is wanted. _load_images()
 * downloads the message's own parts; their bytes come back through the GuiQueue and end in
 * add_image(), which sets the page again. serial_ ties each download to the message it was started
 * for.
 */
#include "ui/formatted_view.h"

#include <mutex>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrl>

#include "mailbox/mailbox_client.h"
#include "session/gui_queue.h"
#include "session/mailbox_session.h"
#include "text/html_sanitize.h"
#include "ui/desktop_notifier.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// The most bytes of one image of a message, and the most images fetched.
constexpr std::uint64_t kMostImageBytes = std::uint64_t{10} << 20;
constexpr std::size_t kMostImages = 30;

// What a "cid:" reference names: the part's Content-ID without its brackets.
QString cid_key(QString id) {
    id = id.trimmed();
    // Map keys and references both pass through here, so "<Logo@Mail>" and "logo@mail" meet as
    // "logo@mail". Trimming comes first, or a trailing space would hide the closing bracket.
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>'))) id = id.mid(1, id.size() - 2);
    return id.toLower();
}

// The view's document. A text document loads on its own what its view gave it
// nothing for: local files, "data:" URLs, names relative to its base. This one
// asks its view alone and takes no for an answer.
class RefusingDocument : public QTextDocument {
public:
    explicit RefusingDocument(FormattedView* view) : QTextDocument(view), view_(view) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override { return view_->loadResource(type, name); }

private:
    FormattedView* view_;
};

}  // namespace

FormattedView::FormattedView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new RefusingDocument(this));
    setObjectName(QStringLiteral("formatted_view"));
    // A click never moves the view to another document, here or outside.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    setUndoRedoEnabled(false);
    connect(this, &QTextBrowser::anchorClicked, this, &FormattedView::link_clicked);
}

void FormattedView::show_html(const QString& html) {
    // Cleared before setHtml(), as laying out the page asks for images: a Content-ID used again by
    // the next message would otherwise bring up the old picture.
    images_.clear();
    html_ = html;
    setHtml(html_);
}

void FormattedView::add_image(const QString& id, const QImage& image) {
    images_[cid_key(id)] = image;
    // The document asked for the image before and kept the refusal: it asks again.
    const int position = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    setHtml(html_);
    if (verticalScrollBar()) verticalScrollBar()->setValue(position);
}

QVariant FormattedView::loadResource(int type, const QUrl& name) {
    if (type != QTextDocument::ImageResource ||
        name.scheme().compare(QStringLiteral("cid"), Qt::CaseInsensitive) != 0)
        return {};
    // For "cid:Logo%40mail" path() is the decoded "Logo@mail", which becomes the key "logo@mail".
    const auto it = images_.find(cid_key(name.path()));
    if (it == images_.end()) return {};
    return it->second;
}

FormattedSwitch::FormattedSwitch(QWidget* text_view, QWidget* parent)
    : QWidget(parent), text_view_(text_view), gui_(std::make_shared<GuiQueue>(this)) {
    setObjectName(QStringLiteral("formatted_switch"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(10, 0, 4, 2);
    toggle_ = new QPushButton(QStringLiteral("Вид"), this);
    toggle_->setObjectName(QStringLiteral("formatted_toggle"));
    toggle_->setMinimumWidth(toggle_->fontMetrics().horizontalAdvance(toggle_->text()) + 24);
    toggle_->setFixedHeight(26);
    toggle_->setCheckable(true);
    toggle_->setToolTip(QStringLiteral("Письмо с оформлением, без загрузки из сети"));
    line->addWidget(toggle_);
    note_ = style::make_label(QString(), this, style::font(style::text_family, 12), style::muted);
    note_->setObjectName(QStringLiteral("formatted_note"));
    note_->setTextFormat(Qt::PlainText);
    line->addWidget(note_, 1);
    load_images_btn_ = new QPushButton(QStringLiteral("Показать картинки письма"), this);
    load_images_btn_->setObjectName(QStringLiteral("load_images_btn"));
    load_images_btn_->setFixedHeight(26);
    line->addWidget(load_images_btn_);

    // A child of `parent`, not of this widget, so hiding the switch leaves the view's visibility
    // alone.
    view_ = new FormattedView(parent);
    view_->hide();

    connect(toggle_, &QPushButton::toggled, this, [this](bool on) {
        formatted_ = on;
        _show_choice();
    });
    connect(load_images_btn_, &QPushButton::clicked, this, &FormattedSwitch::_load_images);
    clear();
}

FormattedSwitch::~FormattedSwitch() {
    // Download callbacks may still be on their way. Closing makes their later posts do nothing,
    // and waits on the queue's mutex for a post in progress.
    gui_->close();
}

void FormattedSwitch::clear() {
    // Images still downloading for the old message now fail the serial check in _load_images().
    ++serial_;
    session_ = nullptr;
    available_ = false;
    has_html_ = false;
    html_.clear();
    remote_images_ = inline_images_ = images_shown_ = 0;
    inline_parts_.clear();
    load_images_btn_->setEnabled(true);
    view_->show_html(QString());
    _show_choice();
    hide();
}

void FormattedSwitch::show_message(MailboxSession* session, const Message& message) {
    clear();
    if (message.html.empty()) return;
    session_ = session;
    has_html_ = true;
    // Read into its formatted form only once that is asked for: most mail is
    // read as text.
    available_ = message.html.size() <= kMostFormattedBytes;
    // A body of exactly 1048576 bytes still qualifies. A larger one is not kept: available_ stays
    // false and the note tells the user why.
    if (available_) html_ = message.html;
    for (const Attachment& a : message.attachments) {
        if (!a.related || a.download_url.empty()) continue;
        // A part is listed under each name it has, as the HTML may use any of them: content_id
        // "a@b", id "7" and filename "logo.png" make three entries with one download_url.
        for (const std::string& name : {a.content_id, a.id, a.filename}) {
            if (!name.empty()) inline_parts_.emplace_back(qs(name), a);
        }
    }
    show();
    _show_choice();
}

void FormattedSwitch::_show_choice() {
    // html_ is emptied once sanitised, so flipping the toggle back and forth parses a message
    // once. A failed parse clears available_, which is why `formatted` is worked out afterwards.
    if (formatted_ && available_ && !html_.empty()) {
        const SanitizedHtml clean = sanitize_html(html_);
        html_.clear();
        available_ = clean.parsed;
        remote_images_ = clean.remote_images;
        inline_images_ = clean.inline_images;
        if (available_) view_->show_html(qs(clean.html));
    }
    const bool formatted = formatted_ && available_;
    {
        // Without this setChecked() could emit toggled() and re-enter this method.
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(formatted_);
    }
    toggle_->setEnabled(available_);
    view_->setVisible(formatted);
    text_view_->setVisible(!formatted);
    _show_images_note();
}

void FormattedSwitch::_show_images_note() {
    if (!available_) {
        note_->setText(has_html_ ? QStringLiteral("Оформленный вид недоступен: письмо слишком большое или "
                                                  "сложное — показан текст")
                                 : QString());
        load_images_btn_->hide();
        return;
    }
    if (!formatted_) {
        note_->clear();
        load_images_btn_->hide();
        return;
    }
    // The counts are unsigned, so the comparison prevents a wrap-around when more parts were shown
    // than the HTML counts. With 4 remote, 3 inline and 1 shown, 2 are left and 6 are blocked.
    const std::size_t inline_left = inline_images_ > images_shown_ ? inline_images_ - images_shown_ : 0;
    const std::size_t blocked = remote_images_ + inline_left;
    note_->setText(blocked > 0 ? QStringLiteral("Картинки: %1 заблокировано").arg(blocked) : QString());
    load_images_btn_->setVisible(formatted_ && inline_left > 0 && !inline_parts_.empty());
}

void FormattedSwitch::_load_images() {
    if (!session_) return;
    // Stays disabled until clear(), so a second click cannot start the same downloads again.
    load_images_btn_->setEnabled(false);
    std::vector<std::string> fetched;
    const std::uint64_t serial = serial_;
    std::weak_ptr<GuiQueue> gui = gui_;
    for (const auto& [name, part] : inline_parts_) {
        // A part comes up once per name, so its URL decides whether it was taken already;
        // kMostImages therefore limits distinct URLs, not names.
        if (std::find(fetched.begin(), fetched.end(), part.download_url) != fetched.end()) continue;
        if (fetched.size() == kMostImages) break;
        fetched.push_back(part.download_url);
        std::vector<QString> names;
        for (const auto& [other, same] : inline_parts_)
            if (same.download_url == part.download_url) names.push_back(other);
        // Shared by both callbacks, so the buffer lives as long as either of them; the mutex
        // covers calls from different threads.
        auto bytes = std::make_shared<std::string>();
        auto guard = std::make_shared<std::mutex>();
        session_->client().download(
            part.download_url, kMostImageBytes,
            [bytes, guard](std::string_view chunk) {
                std::lock_guard lock(*guard);
                bytes->append(chunk);
                return true;
            },
            [this, gui, serial, names, bytes, guard](Result<std::uint64_t> result) {
                if (!result.ok()) return;
                std::string taken;
                {
                    std::lock_guard lock(*guard);
                    taken.swap(*bytes);
                }
                if (const auto queue = gui.lock()) {
                    // serial_ and the widgets are touched on the GUI thread alone. If the switch
                    // is gone, the weak pointer does not lock or the closed queue drops the
                    // action.
                    queue->post(0, [this, serial, names, taken = std::move(taken)] {
                        if (serial != serial_) return;
                        const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(taken.data()),
                                                              static_cast<int>(taken.size()));
                        if (image.isNull()) return;
                        for (const QString& name : names) view_->add_image(name, image);
                        // Counts the part once, even when three names were registered for it.
                        ++images_shown_;
                        _show_images_note();
                    });
                }
            });
    }
}

}  // namespace skorvane
