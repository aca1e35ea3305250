#include "ui/attachments_bar.h"

#include <algorithm>
#include <cstring>

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "session/mailbox_session.h"
#include "session/safe_file.h"
#include "text/save_name.h"
#include "ui/desktop_notifier.h"
#include "ui/failure_words.h"
#include "ui/flow_layout.h"
#include "ui/outside_text.h"
#include "ui/save_dialog.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// A message with more files than this lists the first of them and counts the rest.
constexpr std::size_t kMostListed = 50;
// More files than this are folded into one button until asked for.
constexpr std::size_t kMostUnfolded = 3;
// The open list of files shows this many rows at most, and scrolls.
constexpr int kMostRowsShown = 3;
// The least of a name a file row shows beside its button, in characters.
constexpr int kLeastNameShown = 12;

// A file's name and size, the name cut in the middle where the row is too
// short for it; text() keeps the whole words, the tool tip the whole name.
class FileLabel : public QLabel {
public:
    FileLabel(const QString& name, const QString& size, QWidget* parent)
        : QLabel(parent),
          name_(QStringLiteral("📎 ") + name),
          size_(size.isEmpty() ? QString() : QStringLiteral(" · ") + size) {
        setObjectName(QStringLiteral("attachment_label"));
        setTextFormat(Qt::PlainText);
        setText(name_ + size_);
        setToolTip(tip_text(name));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // The width that shows the least of the name, and the size whole.
    int least_width() const {
        return fontMetrics().horizontalAdvance(name_.left(kLeastNameShown + 2) + QStringLiteral("…") +
                                               size_) +
               2;
    }
    int whole_width() const { return fontMetrics().horizontalAdvance(text()) + 2; }
    // The words as painted at the label's present width.
    QString shown() const {
        const int room = std::max(0, width() - 2 - fontMetrics().horizontalAdvance(size_));
        return fontMetrics().elidedText(name_, Qt::ElideMiddle, room) + size_;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown());
    }

private:
    const QString name_;
    const QString size_;
};

// One file: its label and "Сохранить" on one line while the label can show
// enough of the name, the button under the label after that.
class FileRow : public QWidget {
public:
    FileRow(FileLabel* label, QPushButton* save, QWidget* parent)
        : QWidget(parent), label_(label), save_(save) {
        label_->setParent(this);
        save_->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return QSize(label_->whole_width() + kGap + save_->sizeHint().width(), _line());
    }
    QSize minimumSizeHint() const override {
        return QSize(std::max(label_->least_width(), save_->sizeHint().width()), _line());
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _one_line(width) ? _line() : _line() * 2 + 2; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize button = save_->sizeHint();
        const int line = _line();
        if (_one_line(width())) {
            const int label_width = width() - kGap - button.width();
            label_->setGeometry(0, 0, label_width, line);
            save_->setGeometry(label_width + kGap, (line - button.height()) / 2, button.width(),
                               button.height());
        } else {
            label_->setGeometry(0, 0, width(), line);
            save_->setGeometry(0, line + 2 + (line - button.height()) / 2, button.width(), button.height());
        }
    }

private:
    static constexpr int kGap = 8;
    int _line() const { return std::max(save_->sizeHint().height(), label_->sizeHint().height()); }
    bool _one_line(int width) const {
        return width >= label_->least_width() + kGap + save_->sizeHint().width();
    }

    FileLabel* label_;
    QPushButton* save_;
};

// The list of files: as tall as its rows, up to kMostRowsShown of them, then
// it scrolls.
class FilesScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    std::function<int()> room;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (!widget()) return 0;
        const int whole = widget()->heightForWidth(width);
        const int bound = _bound();
        if (whole <= bound) return whole;
        return std::min(bound, widget()->heightForWidth(width - verticalScrollBar()->sizeHint().width()));
    }
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return QSize(inner.width() + verticalScrollBar()->sizeHint().width(),
                     std::min(inner.height(), _bound()));
    }
    QSize minimumSizeHint() const override {
        const QSize inner = widget() ? widget()->minimumSizeHint() : QSize();
        return QSize(inner.width() + verticalScrollBar()->sizeHint().width(), 0);
    }

private:
    int _bound() const {
        const auto rows = widget() ? widget()->findChildren<FileRow*>() : QList<FileRow*>();
        const int row = rows.isEmpty() ? 0 : rows.front()->sizeHint().height();
        const int most = row * kMostRowsShown + 2 * (kMostRowsShown - 1) + row / 2;
        // One row at least, whatever room there is.
        return room ? std::clamp(room(), row, std::max(row, most)) : most;
    }
};

// A file name as a label shows it: plain, and read left to right whatever
// script it starts with, so that its extension is at its end on screen too.
QString shown_file_name(const QString& name) {
    QString shown = field_text(name);
    if (shown.isRightToLeft()) shown.prepend(QChar(0x200e));
    return shown;
}

// How a save ended, in words for the status line; "" when it needs none.
QString end_words(const TransferEnd& end, const QString& shown_name) {
    switch (end.kind) {
        case TransferEnd::Kind::saved:
            return QStringLiteral("✅ Сохранено: ") + shown_name;
        case TransferEnd::Kind::cancelled:
            return QStringLiteral("Сохранение отменено");
        case TransferEnd::Kind::closed:
            // The window says the mailbox closed; its saves went with it.
            return QString();
        case TransferEnd::Kind::too_large:
            return QStringLiteral("Файл больше 50 МБ — не сохранён");
        case TransferEnd::Kind::failed:
            return QStringLiteral("Не удалось сохранить: ") + failure_words(end.failure);
        case TransferEnd::Kind::not_saved:
            break;
    }
    switch (end.file_error) {
        case SafeFile::Error::link:
            return QStringLiteral("Это ссылка на другой файл — выберите другое имя");
        case SafeFile::Error::exists:
            return QStringLiteral("Файл с таким именем уже есть — выберите другое имя");
        case SafeFile::Error::not_regular:
            return QStringLiteral("Под этим именем не файл — выберите другое имя");
        case SafeFile::Error::none:
        case SafeFile::Error::system:
            break;
    }
    return QStringLiteral("Не удалось записать файл: ") + QString::fromLocal8Bit(std::strerror(end.code));
}

}  // namespace

AttachmentsBar::AttachmentsBar(QWidget* parent) : QWidget(parent), choose_(ask_save_path) {
    setObjectName(QStringLiteral("attachments_bar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 2);
    layout->setSpacing(3);

    rows_ = new QWidget;
    list_ = new QVBoxLayout(rows_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    // The open list's head: its fold, where the tools were.
    files_head_ = new QWidget(this);
    files_head_->setObjectName(QStringLiteral("attachments_head"));
    auto* head = new QHBoxLayout(files_head_);
    head->setContentsMargins(0, 0, 0, 0);
    head->addStretch(1);
    files_head_->hide();
    layout->addWidget(files_head_);
    files_scroll_ = new FilesScroll(this);
    files_scroll_->setObjectName(QStringLiteral("attachments_scroll"));
    files_scroll_->setFrameShape(QFrame::NoFrame);
    files_scroll_->setWidgetResizable(true);
    files_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    files_scroll_->setFocusPolicy(Qt::NoFocus);
    files_scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    files_scroll_->setWidget(rows_);
    rows_->setAutoFillBackground(false);
    files_scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(files_scroll_);

    auto* tools = tools_row_ = new QWidget(this);
    tools->setObjectName(QStringLiteral("message_tools"));
    tools_ = new FlowLayout(Qt::AlignLeft, 6, tools);
    tools_->set_line_spacing(2);
    files_toggle_ = style::make_button(QString(), tools, 100, 24, 13, 8, style::card, style::card_hover);
    files_toggle_->setObjectName(QStringLiteral("attachments_toggle"));
    files_toggle_->setCheckable(true);
    connect(files_toggle_, &QPushButton::toggled, this, [this](bool open) { _fold_files(!open); });
    files_toggle_->hide();
    tools_->addWidget(files_toggle_);
    inline_label_ = style::make_label(QString(), tools, style::font(style::text_family, 12), style::muted);
    inline_label_->setObjectName(QStringLiteral("inline_images_label"));
    inline_label_->setMinimumHeight(24);
    tools_->addWidget(inline_label_);
    save_eml_btn_ = new QPushButton(QStringLiteral("Сохранить письмо (.eml)"), tools);
    save_eml_btn_->setObjectName(QStringLiteral("save_eml_btn"));
    // Its whole label, however narrow the pane; no taller than a line needs.
    save_eml_btn_->setMinimumWidth(
        std::max(save_eml_btn_->sizeHint().width(),
                 save_eml_btn_->fontMetrics().horizontalAdvance(save_eml_btn_->text()) + 24));
    save_eml_btn_->setFixedHeight(26);
    tools_->addWidget(save_eml_btn_);
    layout->addWidget(tools);

    progress_row_ = new QWidget(this);
    auto* progress_layout = new QHBoxLayout(progress_row_);
    progress_layout->setContentsMargins(0, 0, 0, 0);
    progress_ = new QProgressBar(progress_row_);
    progress_->setObjectName(QStringLiteral("save_progress"));
    progress_layout->addWidget(progress_, 1);
    cancel_btn_ = new QPushButton(QStringLiteral("Отмена"), progress_row_);
    cancel_btn_->setObjectName(QStringLiteral("cancel_save_btn"));
    progress_layout->addWidget(cancel_btn_);
    progress_row_->hide();
    layout->addWidget(progress_row_);

    connect(cancel_btn_, &QPushButton::clicked, this, &AttachmentsBar::_cancel);
    connect(save_eml_btn_, &QPushButton::clicked, this, [this] {
        if (message_id_.empty()) return;
        started_by_ = save_eml_btn_;
        _save({}, qs(message_file_name(subject_.toStdString())), 0, true);
    });
    hide();
}

void AttachmentsBar::set_save_chooser(SaveChooser chooser) {
    choose_ = std::move(chooser);
}

bool AttachmentsBar::saving() const {
    return session_ && session_->transfers().running().has_value();
}

void AttachmentsBar::clear() {
    for (QPushButton* b : save_buttons_) {
        // Gone from the screen now, gone for good once the events so far ran.
        b->parentWidget()->hide();
        b->parentWidget()->deleteLater();
    }
    save_buttons_.clear();
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    session_ = nullptr;
    message_id_.clear();
    subject_.clear();
    inline_label_->clear();
    inline_label_->hide();
    files_ = 0;
    _fold_files(true);
    files_toggle_->hide();
    files_scroll_->hide();
    hide();
}

void AttachmentsBar::put_first_in_tools(const std::vector<QWidget*>& tools) {
    int at = 1;  // after the files' fold
    for (QWidget* tool : tools) tools_->insert_widget(at++, tool);
}

void AttachmentsBar::keep_list_within(QWidget* card, std::function<int()> room) {
    static_cast<FilesScroll*>(files_scroll_)->room = std::move(room);
    if (card_) card_->removeEventFilter(this);
    card_ = card;
    card->installEventFilter(this);
}

void AttachmentsBar::count_pictures(bool shown) {
    count_pictures_ = shown;
    inline_label_->setVisible(shown && !inline_label_->text().isEmpty());
}

int AttachmentsBar::tools_height() const {
    return (tools_row_->isVisible() ? tools_row_->heightForWidth(tools_row_->width()) : 0) +
           (files_head_->isVisible() ? files_head_->sizeHint().height() : 0);
}

bool AttachmentsBar::eventFilter(QObject* watched, QEvent* event) {
    // The room the list has depends on the card's height: laid out anew.
    if (watched == card_ && event->type() == QEvent::Resize) files_scroll_->updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void AttachmentsBar::_fold_files(bool folded) {
    const QString count = QString::number(files_);
    files_toggle_->setText(QStringLiteral("Вложения (") + count +
                           (folded ? QStringLiteral(") ▸") : QStringLiteral(") ▾")));
    files_toggle_->setMinimumWidth(files_toggle_->fontMetrics().horizontalAdvance(files_toggle_->text()) +
                                   24);
    files_toggle_->setMaximumWidth(files_toggle_->minimumWidth());
    files_toggle_->setAccessibleName(QStringLiteral("Вложения письма: ") + count);
    files_toggle_->setAccessibleDescription(folded ? QStringLiteral("свёрнуты") : QStringLiteral("открыты"));
    if (files_toggle_->isChecked() == folded) {
        const QSignalBlocker quiet(files_toggle_);
        files_toggle_->setChecked(!folded);
    }
    // Open, the list has the room of the tools as well: they come back
    // once it is folded.
    auto* head = static_cast<QHBoxLayout*>(files_head_->layout());
    const bool in_head = head->indexOf(files_toggle_) >= 0;
    if (!folded && !in_head) {
        tools_->removeWidget(files_toggle_);
        head->insertWidget(0, files_toggle_);
    } else if (folded && in_head) {
        head->removeWidget(files_toggle_);
        tools_->insert_widget(0, files_toggle_);
    }
    files_head_->setVisible(!folded);
    tools_row_->setVisible(folded);
    // A few files are always listed.
    files_scroll_->setVisible(files_ > 0 && (!folded || files_ <= kMostUnfolded));
}

void AttachmentsBar::show_message(MailboxSession* session, const Message& message) {
    // The same message shown again keeps its buttons (and the keyboard's
    // place among them).
    if (session && session == session_ && message.id == message_id_ && saving()) return;
    clear();
    session_ = session;
    _watch(session);
    message_id_ = message.id;
    subject_ = qs(message.subject.value_or(std::string{}));
    std::size_t images = 0, listed = 0, more = 0;
    for (const Attachment& a : message.attachments) {
        if (a.related) {
            ++images;
            continue;
        }
        if (listed == kMostListed) {
            ++more;
            continue;
        }
        ++listed;
        const QString name = qs(cleaned_file_name(a.filename));
        auto* label =
            new FileLabel(shown_file_name(name), a.size > 0 ? qs(size_words(a.size)) : QString(), rows_);
        label->setFont(style::font(style::text_family, 13));
        style::set_text_color(label, style::text);
        auto* save = new QPushButton(QStringLiteral("Сохранить"), rows_);
        save->setObjectName(QStringLiteral("save_attachment_btn"));
        save->setFixedHeight(24);
        save->setAccessibleName(QStringLiteral("Сохранить ") + field_text(name));
        const std::string where = a.download_url;
        const std::uint64_t size = a.size;
        save->setEnabled(!where.empty());
        connect(save, &QPushButton::clicked, this, [this, where, name, size, save] {
            started_by_ = save;
            _save(where, name, size, false);
        });
        auto* row = new FileRow(label, save, rows_);
        save_buttons_.push_back(save);
        list_->addWidget(row);
    }
    if (more > 0) {
        auto* label = style::make_label(
            QStringLiteral("и ещё ") + QString::number(more) + QStringLiteral(" — сохраните письмо (.eml)"),
            rows_, style::font(style::text_family, 12), style::muted);
        list_->addWidget(label);
    }
    if (images > 0) {
        inline_label_->setText(QStringLiteral("+") + QString::number(images) + QStringLiteral(" ") +
                               russian_plural(static_cast<long long>(images), QStringLiteral("картинка"),
                                              QStringLiteral("картинки"), QStringLiteral("картинок")) +
                               QStringLiteral(" в письме"));
    }
    files_ = listed;
    inline_label_->setVisible(images > 0 && count_pictures_);
    files_toggle_->setVisible(listed > kMostUnfolded);
    // Every message opens with many files folded.
    _fold_files(true);
    save_eml_btn_->setEnabled(true);
    show();
    _show_running();
}

void AttachmentsBar::_watch(MailboxSession* session) {
    if (!session) return;
    Transfers* transfers = &session->transfers();
    std::erase_if(watched_, [](const QPointer<Transfers>& t) { return t.isNull(); });
    if (std::find(watched_.begin(), watched_.end(), transfers) != watched_.end()) return;
    watched_.emplace_back(transfers);
    connect(transfers, &Transfers::progress, this,
            [this, transfers](std::uint64_t, std::uint64_t written, std::uint64_t size) {
                if (session_ && &session_->transfers() == transfers) _show_progress(written, size);
            });
    connect(transfers, &Transfers::finished, this,
            [this, transfers](std::uint64_t, const TransferEnd& end, const std::string& name) {
                _ended(transfers, end, name);
            });
}

void AttachmentsBar::_show_running(bool just_started) {
    const auto running = session_ ? session_->transfers().running() : std::nullopt;
    if (!running) {
        if (!progress_row_->isHidden()) _set_busy(false, false);
        return;
    }
    progress_->setRange(0, running->size > 0 ? 1000 : 0);
    _show_progress(running->written, running->size);
    _set_busy(true, just_started);
}

void AttachmentsBar::_set_busy(bool busy, bool move_focus) {
    const bool cancel_focused = cancel_btn_->hasFocus();
    for (QPushButton* b : save_buttons_) b->setEnabled(!busy);
    save_eml_btn_->setEnabled(!busy);
    progress_row_->setVisible(busy);
    if (busy) {
        // The keyboard is where the next thing to do is: "Отмена".
        if (move_focus) cancel_btn_->setFocus(Qt::OtherFocusReason);
    } else {
        // And back where the save began once it is over.
        if (cancel_focused && started_by_) started_by_->setFocus(Qt::OtherFocusReason);
    }
}

void AttachmentsBar::_save(const std::string& where, const QString& suggested, std::uint64_t size,
                           bool whole) {
    if (!session_ || saving()) return;
    if (size > kMostSavedBytes) {
        emit finished(QStringLiteral("Файл больше 50 МБ — такие не сохраняются"), true);
        return;
    }
    const QString path = choose_ ? choose_(this, suggested) : QString();
    if (path.isEmpty() || !session_) return;

    // The dialog asked before it gave a name that is there.
    const QFileInfo chosen(path);
    Transfers::Target target{QFile::encodeName(path).toStdString(), chosen.exists() || chosen.isSymLink()
                                                                        ? SafeFile::Replace::confirmed
                                                                        : SafeFile::Replace::no};
    Transfers& transfers = session_->transfers();
    TransferEnd refused;
    const std::uint64_t id = whole ? transfers.save_message(message_id_, target, &refused)
                                   : transfers.save_file(message_id_, where, size, target, &refused);
    if (id == 0) {
        if (const QString words = end_words(refused, QString()); !words.isEmpty()) emit finished(words, true);
        return;
    }
    progress_->setValue(0);
    _show_running(true);
}

void AttachmentsBar::_show_progress(std::uint64_t written, std::uint64_t size) {
    if (size > 0) progress_->setValue(static_cast<int>(std::min<std::uint64_t>(1000, written * 1000 / size)));
    progress_->setFormat(qs(size_words(written)));
    progress_->setTextVisible(true);
}

void AttachmentsBar::_cancel() {
    if (!session_) return;
    if (const auto running = session_->transfers().running()) session_->transfers().cancel(running->id);
}

void AttachmentsBar::_ended(Transfers* transfers, const TransferEnd& end, const std::string& name) {
    if (session_ && &session_->transfers() == transfers) _show_running();
    const QString words = end_words(end, shown_file_name(QFile::decodeName(QByteArray::fromStdString(name))));
    if (words.isEmpty()) return;
    emit finished(words, end.kind != TransferEnd::Kind::saved && end.kind != TransferEnd::Kind::cancelled);
}

}  // namespace skorvane
