#include "ui/formatted_view.h"

#include <algorithm>
#include <atomic>

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include "session/gui_queue.h"
#include "session/mailbox_session.h"
#include "session/worker_thread.h"
#include "text/html_sanitize.h"
#include "ui/desktop_notifier.h"
#include "ui/elided_label.h"
#include "ui/flow_layout.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// The most bytes of one image of a message, and the most images fetched.
constexpr std::uint64_t kMostImageBytes = std::uint64_t{10} << 20;
constexpr std::size_t kMostImages = 30;
// A picture's bytes as the budget of a message counts them.
constexpr std::int64_t kBytesPerPixel = 4;
// Pictures decoded meanwhile come on screen together, at most this often.
constexpr int kPicturesShownEveryMs = 250;

// The page a mail is drawn on, as a browser draws it.
const QColor kPage(0xff, 0xff, 0xff);
const QColor kPageText(0x00, 0x00, 0x00);
const QColor kPageLink(0x1a, 0x4f, 0xb0);
const QColor kPageVisited(0x5a, 0x2c, 0x9e);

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
// asks its view alone and takes its answer.
class RefusingDocument : public QTextDocument {
public:
    explicit RefusingDocument(FormattedView* view) : QTextDocument(view), view_(view) {
        setUndoRedoEnabled(false);
        // Where the mail sets no colours of its own.
        setDefaultStyleSheet(
            QStringLiteral("body { color: %1; } a { color: %2; }").arg(kPageText.name(), kPageLink.name()));
    }

protected:
    QVariant loadResource(int type, const QUrl& name) override { return view_->loadResource(type, name); }

private:
    FormattedView* view_;
};

bool links_to(const QTextFragment& fragment, const QUrl& url) {
    const QTextCharFormat format = fragment.charFormat();
    return format.isAnchor() && QUrl(format.anchorHref()) == url;
}

// The text of the link to `url` in `block` that holds `position`, or the
// first one of the block when `position` is -1; "" when there is none.
QString link_in_block(const QTextBlock& block, int position, const QUrl& url) {
    QString text;
    bool in_link = false;
    bool holds = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!links_to(fragment, url)) {
            if (in_link && holds) return text;
            in_link = false;
            continue;
        }
        if (!in_link) {
            text.clear();
            holds = position < 0;
            in_link = true;
        }
        text += fragment.text();
        if (position >= fragment.position() && position <= fragment.position() + fragment.length())
            holds = true;
        if (text.size() > kMostFieldChars) break;
    }
    return in_link && holds ? text : QString();
}

// Whether pictures in `format` are decoded at all: the formats of pictures in
// mail, each of which says its size before its pixels.
bool decodable(const QByteArray& format) {
    static const QList<QByteArray> formats = {"png", "jpeg", "jpg", "gif", "bmp", "webp"};
    return formats.contains(format.toLower());
}

}  // namespace

QString pictures_note(std::size_t blocked, std::size_t too_big, std::size_t failed) {
    QStringList parts;
    const auto count = [](std::size_t n, const char* one, const char* few, const char* many) {
        const auto signed_n = static_cast<long long>(n);
        return QString::number(signed_n) + u' ' +
               russian_plural(signed_n, QString::fromUtf8(one), QString::fromUtf8(few),
                              QString::fromUtf8(many));
    };
    if (blocked > 0) parts << count(blocked, "заблокирована", "заблокированы", "заблокировано");
    if (too_big > 0) parts << count(too_big, "слишком большая", "слишком большие", "слишком больших");
    if (failed > 0) parts << count(failed, "не загрузилась", "не загрузились", "не загрузилось");
    return parts.isEmpty() ? QString() : QStringLiteral("Картинки: ") + parts.join(QStringLiteral(", "));
}

FormattedView::FormattedView(QWidget* parent) : QTextBrowser(parent) {
    setDocument(new RefusingDocument(this));
    setObjectName(QStringLiteral("formatted_view"));
    // A click never moves the view to another document, here or outside.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    // The mail's page is light whatever the window's colours; its scroll
    // bars stay the window's.
    QPalette page = palette();
    page.setColor(QPalette::Base, kPage);
    page.setColor(QPalette::Text, kPageText);
    page.setColor(QPalette::Link, kPageLink);
    page.setColor(QPalette::LinkVisited, kPageVisited);
    setPalette(page);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        bar->setPalette(QApplication::palette(bar));
    viewport()->setAutoFillBackground(true);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { emit link_clicked(url, link_text(url)); });
    connect(this, &QTextBrowser::highlighted, this, &FormattedView::_hover);
}

void FormattedView::show_html(const QString& html) {
    _hover(QUrl());
    images_.clear();
    html_ = html;
    // A document of its own for every message: nothing the last one was
    // given stays.
    QTextDocument* previous = document();
    setDocument(new RefusingDocument(this));
    delete previous;
    setHtml(html_);
}

void FormattedView::add_images(const std::vector<std::pair<QString, QImage>>& images) {
    if (images.empty()) return;
    for (const auto& [name, image] : images) {
        const QString key = cid_key(name);
        images_[key] = image;
        document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:") + key), image);
    }
    // The document laid its images out at the placeholder's size: once more,
    // for all of them together.
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

QVariant FormattedView::loadResource(int type, const QUrl& name) {
    switch (type) {
        case QTextDocument::ImageResource:
            if (name.scheme().compare(QStringLiteral("cid"), Qt::CaseInsensitive) == 0) {
                const auto it = images_.find(cid_key(name.path()));
                if (it != images_.end()) return it->second;
            }
            // A null answer is no refusal: the image's name would be opened as a file.
            return placeholder();
        case QTextDocument::StyleSheetResource:
            return QString();
        default:
            return QByteArray();
    }
}

const QImage& FormattedView::placeholder() {
    static const QImage box = [] {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(0xd4, 0xd4, 0xd4));
        const QRgb edge = qRgb(0xa0, 0xa0, 0xa0);
        for (int i = 0; i < image.width(); ++i) {
            image.setPixel(i, 0, edge);
            image.setPixel(i, image.height() - 1, edge);
            image.setPixel(0, i, edge);
            image.setPixel(image.width() - 1, i, edge);
        }
        return image;
    }();
    return box;
}

bool FormattedView::is_placeholder(const QVariant& resource) {
    return resource.userType() == QMetaType::QImage &&
           resource.value<QImage>().cacheKey() == placeholder().cacheKey();
}

QString FormattedView::link_text(const QUrl& url) const {
    // Stepped to with the keyboard: the link is selected.
    const QTextCursor selected = textCursor();
    if (selected.hasSelection()) {
        QTextCursor inside(document());
        inside.setPosition(selected.selectionStart() + 1);
        const QString text = link_in_block(inside.block(), inside.position(), url);
        if (!text.isEmpty()) return text;
    }
    if (pointer_.x() >= 0) {
        const QTextCursor under = cursorForPosition(pointer_.toPoint());
        const QString text = link_in_block(under.block(), under.position(), url);
        if (!text.isEmpty()) return text;
    }
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString text = link_in_block(block, -1, url);
        if (!text.isEmpty()) return text;
    }
    return {};
}

bool FormattedView::event(QEvent* event) {
    // Nothing of the view itself has a tool tip; that of the text is the
    // viewport's.
    if (event->type() == QEvent::ToolTip) {
        QToolTip::hideText();
        return true;
    }
    return QTextBrowser::event(event);
}

bool FormattedView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::ToolTip: {
            // A title is shown as it is written, never as markup: a tip's own
            // document would load what that markup asks for.
            const auto* help = static_cast<QHelpEvent*>(event);
            const QString title = cursorForPosition(help->pos()).charFormat().toolTip();
            if (title.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip_text(field_text(title)), viewport());
            return true;
        }
        case QEvent::Leave:
            _hover(QUrl());
            break;
        default:
            break;
    }
    return QTextBrowser::viewportEvent(event);
}

void FormattedView::mouseMoveEvent(QMouseEvent* event) {
    pointer_ = event->position();
    QTextBrowser::mouseMoveEvent(event);
}

void FormattedView::mousePressEvent(QMouseEvent* event) {
    pointer_ = event->position();
    QTextBrowser::mousePressEvent(event);
}

void FormattedView::hideEvent(QHideEvent* event) {
    _hover(QUrl());
    QTextBrowser::hideEvent(event);
}

void FormattedView::_hover(const QUrl& url) {
    if (url == hovered_) return;
    hovered_ = url;
    emit link_hovered(url, url.isEmpty() ? QString() : link_text(url));
}

// The pictures of the message shown, from the user's click on.
struct FormattedSwitch::Pictures {
    std::uint64_t serial = 0;
    // Read by the decoders: the message is no longer shown.
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::uint64_t> fetches;  // to cancel
    std::size_t fetching = 0;
    std::size_t decoding = 0;
    std::int64_t budget = kMostPictureBytesPerMessage;
    // Decoded, not on screen yet, and the parts they are.
    std::vector<std::pair<QString, QImage>> ready;
    std::size_t ready_parts = 0;
    bool show_posted = false;
    std::size_t shown = 0;
    std::size_t too_big = 0;
    std::size_t failed = 0;
};

FormattedSwitch::FormattedSwitch(QWidget* text_view, QWidget* parent)
    : QWidget(parent),
      text_view_(text_view),
      gui_(std::make_shared<GuiQueue>(this)),
      // Two pictures at a time: decoding is for the eyes, not for the whole machine.
      decoders_(std::make_unique<WorkerThread>(2)) {
    setObjectName(QStringLiteral("formatted_switch"));
    // Side by side where they fit, on more lines where they do not.
    auto* line = new FlowLayout(Qt::AlignLeft, 6, this);
    toggle_ = new QPushButton(QStringLiteral("Вид"), this);
    toggle_->setObjectName(QStringLiteral("formatted_toggle"));
    toggle_->setMinimumWidth(toggle_->fontMetrics().horizontalAdvance(toggle_->text()) + 24);
    toggle_->setFixedHeight(26);
    toggle_->setCheckable(true);
    toggle_->setToolTip(QStringLiteral("Письмо с оформлением, без загрузки из сети"));
    line->addWidget(toggle_);
    load_images_btn_ = new QPushButton(QStringLiteral("Показать картинки письма"), this);
    load_images_btn_->setObjectName(QStringLiteral("load_images_btn"));
    load_images_btn_->setFixedHeight(26);
    line->addWidget(load_images_btn_);
    // One line, cut short with its whole text in the tip where the row is
    // narrower than it.
    note_ = style::make_elided_label(QString(), this, style::font(style::text_family, 12), style::muted);
    note_->setObjectName(QStringLiteral("formatted_note"));
    note_->setMinimumHeight(24);
    line->addWidget(note_);

    view_ = new FormattedView(parent);
    view_->hide();

    connect(toggle_, &QPushButton::toggled, this, [this](bool on) {
        formatted_ = on;
        _show_choice();
    });
    connect(load_images_btn_, &QPushButton::clicked, this, &FormattedSwitch::_load_images);
    clear();
}

std::vector<QWidget*> FormattedSwitch::controls() const {
    return {toggle_, load_images_btn_, note_};
}

FormattedSwitch::~FormattedSwitch() {
    gui_->close();
    _end_pictures();
    decoders_->stop();
}

void FormattedSwitch::clear() {
    _end_pictures();
    ++serial_;
    session_ = nullptr;
    available_ = false;
    has_html_ = false;
    html_.clear();
    remote_images_ = inline_images_ = 0;
    inline_parts_.clear();
    load_images_btn_->setEnabled(true);
    view_->show_html(QString());
    _show_choice();
    toggle_->hide();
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
    if (available_) html_ = message.html;
    for (const Attachment& a : message.attachments) {
        if (!a.related || a.download_url.empty()) continue;
        for (const std::string& name : {a.content_id, a.id, a.filename}) {
            if (!name.empty()) inline_parts_.emplace_back(qs(name), a);
        }
    }
    show();
    toggle_->show();
    _show_choice();
}

void FormattedSwitch::_show_choice() {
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
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(formatted_);
    }
    toggle_->setEnabled(available_);
    view_->setVisible(formatted);
    text_view_->setVisible(!formatted);
    _show_images_note();
    emit formatted_shown(formatted);
}

void FormattedSwitch::_show_images_note() {
    _note_pictures();
    // An empty note takes no room on the row.
    note_->setVisible(!note_->text().isEmpty());
}

void FormattedSwitch::_note_pictures() {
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
    const std::size_t shown = pictures_ ? pictures_->shown : 0;
    const std::size_t too_big = pictures_ ? pictures_->too_big : 0;
    const std::size_t failed = pictures_ ? pictures_->failed : 0;
    const std::size_t settled = shown + too_big + failed;
    const std::size_t inline_left = inline_images_ > settled ? inline_images_ - settled : 0;
    note_->setText(pictures_note(remote_images_ + inline_left, too_big, failed));
    load_images_btn_->setVisible(formatted_ && inline_left > 0 && !inline_parts_.empty());
}

void FormattedSwitch::_load_images() {
    if (!session_ || pictures_) return;
    load_images_btn_->setEnabled(false);
    pictures_ = std::make_unique<Pictures>();
    pictures_->serial = serial_;
    std::vector<std::string> fetched;
    for (const auto& [name, part] : inline_parts_) {
        if (std::find(fetched.begin(), fetched.end(), part.download_url) != fetched.end()) continue;
        if (fetched.size() == kMostImages) break;
        fetched.push_back(part.download_url);
        std::vector<QString> names;
        for (const auto& [other, same] : inline_parts_)
            if (same.download_url == part.download_url) names.push_back(other);
        const std::uint64_t fetch = session_->fetch_part(
            part.download_url, kMostImageBytes,
            [this, serial = serial_, names = std::move(names)](Result<std::string> got) mutable {
                _picture_fetched(serial, std::move(names), std::move(got));
            });
        if (fetch == 0) {
            ++pictures_->failed;
            continue;
        }
        pictures_->fetches.push_back(fetch);
        ++pictures_->fetching;
    }
    _picture_done();
}

void FormattedSwitch::_end_pictures() {
    if (!pictures_) return;
    *pictures_->ended = true;
    if (session_)
        for (const std::uint64_t fetch : pictures_->fetches) session_->cancel_fetch(fetch);
    pictures_.reset();
}

void FormattedSwitch::_picture_fetched(std::uint64_t serial, std::vector<QString> names,
                                       Result<std::string> fetched) {
    if (!pictures_ || pictures_->serial != serial) return;
    Pictures& pictures = *pictures_;
    --pictures.fetching;
    if (!fetched.ok()) {
        ++pictures.failed;
        _picture_done();
        return;
    }
    // What the picture would cost is read from its header, before any pixel.
    QByteArray bytes = QByteArray::fromStdString(fetched.value());
    QByteArray format;
    QSize size;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader header(&buffer);
        format = header.format();
        if (decodable(format)) size = header.size();
    }
    if (!size.isValid() || size.isEmpty()) {
        ++pictures.failed;
        _picture_done();
        return;
    }
    const std::int64_t pixels = std::int64_t{size.width()} * size.height();
    if (size.width() > kMostPictureSide || size.height() > kMostPictureSide || pixels > kMostPicturePixels ||
        pixels * kBytesPerPixel > pictures.budget) {
        ++pictures.too_big;
        _picture_done();
        return;
    }
    pictures.budget -= pixels * kBytesPerPixel;
    ++pictures.decoding;
    std::weak_ptr<GuiQueue> gui = gui_;
    decoders_->post([this, gui, ended = pictures.ended, serial, names = std::move(names),
                     bytes = std::move(bytes), format, size]() mutable {
        if (*ended) return;
        QImage image;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, format);
        // Pixels other than those its header promised are not taken; turned
        // upright as its camera said, it may stand on its side.
        if (!reader.read(&image) || (image.size() != size && image.size() != size.transposed()))
            image = QImage();
        if (*ended) return;
        if (const auto queue = gui.lock())
            queue->post(0, [this, serial, names = std::move(names), image = std::move(image)]() mutable {
                _picture_decoded(serial, std::move(names), std::move(image));
            });
    });
}

void FormattedSwitch::_picture_decoded(std::uint64_t serial, std::vector<QString> names, QImage image) {
    if (!pictures_ || pictures_->serial != serial) return;
    Pictures& pictures = *pictures_;
    --pictures.decoding;
    if (image.isNull()) {
        ++pictures.failed;
    } else {
        for (QString& name : names) pictures.ready.emplace_back(std::move(name), image);
        ++pictures.ready_parts;
    }
    _picture_done();
}

void FormattedSwitch::_picture_done() {
    if (!pictures_) return;
    Pictures& pictures = *pictures_;
    if (pictures.fetching == 0 && pictures.decoding == 0) {
        _show_pictures(pictures.serial);
    } else if (!pictures.show_posted && !pictures.ready.empty()) {
        pictures.show_posted = true;
        gui_->post(kPicturesShownEveryMs, [this, serial = pictures.serial] { _show_pictures(serial); });
    }
    _show_images_note();
}

void FormattedSwitch::_show_pictures(std::uint64_t serial) {
    if (!pictures_ || pictures_->serial != serial) return;
    Pictures& pictures = *pictures_;
    pictures.show_posted = false;
    if (pictures.ready.empty()) return;
    view_->add_images(pictures.ready);
    pictures.ready.clear();
    pictures.shown += pictures.ready_parts;
    pictures.ready_parts = 0;
    _show_images_note();
}

}  // namespace skorvane
