#include "ui/attachments_bar.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "session/mailbox_session.h"
#include "session/safe_file.h"
#include "text/save_name.h"
#include "ui/desktop_notifier.h"
#include "ui/failure_words.h"
#include "ui/outside_text.h"
#include "ui/save_dialog.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// A message with more files than this lists the first of them and counts the rest.
constexpr std::size_t kMostListed = 50;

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
    layout->setContentsMargins(6, 0, 10, 2);
    layout->setSpacing(4);

    rows_ = new QWidget(this);
    list_ = new QVBoxLayout(rows_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(2);
    layout->addWidget(rows_);

    auto* bottom = new QHBoxLayout;
    inline_label_ = style::make_label(QString(), this, style::font(style::text_family, 12), style::muted);
    inline_label_->setObjectName(QStringLiteral("inline_images_label"));
    bottom->addWidget(inline_label_);
    bottom->addStretch(1);
    save_eml_btn_ = new QPushButton(QStringLiteral("Сохранить письмо (.eml)"), this);
    save_eml_btn_->setObjectName(QStringLiteral("save_eml_btn"));
    // Its whole label, however narrow the pane; no taller than a line needs.
    save_eml_btn_->setMinimumWidth(save_eml_btn_->fontMetrics().horizontalAdvance(save_eml_btn_->text()) +
                                   24);
    save_eml_btn_->setFixedHeight(26);
    bottom->addWidget(save_eml_btn_);
    layout->addLayout(bottom);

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
    for (QPushButton* b : save_buttons_) b->parentWidget()->deleteLater();
    save_buttons_.clear();
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    session_ = nullptr;
    message_id_.clear();
    subject_.clear();
    inline_label_->clear();
    hide();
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
        auto* row = new QWidget(rows_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString name = qs(cleaned_file_name(a.filename));
        QString words = QStringLiteral("📎 ") + shown_file_name(name);
        if (a.size > 0) words += QStringLiteral(" · ") + qs(size_words(a.size));
        auto* label = style::make_label(words, row, style::font(style::text_family, 13), style::text);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("attachment_label"));
        line->addWidget(label, 1);
        auto* save = new QPushButton(QStringLiteral("Сохранить"), row);
        save->setObjectName(QStringLiteral("save_attachment_btn"));
        save->setAccessibleName(QStringLiteral("Сохранить ") + field_text(name));
        const std::string where = a.download_url;
        const std::uint64_t size = a.size;
        save->setEnabled(!where.empty());
        connect(save, &QPushButton::clicked, this, [this, where, name, size, save] {
            started_by_ = save;
            _save(where, name, size, false);
        });
        line->addWidget(save);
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
    rows_->setVisible(listed > 0);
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
