#include "ui/attachments_bar.h"

#include <atomic>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "mailbox/mailbox_client.h"
#include "session/gui_queue.h"
#include "session/mailbox_session.h"
#include "session/safe_file.h"
#include "text/save_name.h"
#include "ui/desktop_notifier.h"
#include "ui/failure_words.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// A message with more files than this lists the first of them and counts the rest.
constexpr std::size_t kMostListed = 50;

QString desktop_chooser(QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить"),
                                        QDir::home().filePath(suggested));
}

// A file name as a label shows it: plain, and read left to right whatever
// script it starts with, so that its extension is at its end on screen too.
QString shown_file_name(const QString& name) {
    QString shown = field_text(name);
    if (shown.isRightToLeft()) shown.prepend(QChar(0x200e));
    return shown;
}

// Why `file` could not be saved; `start` leads the system's own reason.
QString save_failure_words(const SafeFile& file, const QString& start) {
    switch (file.error()) {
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
    return start + QString::fromLocal8Bit(std::strerror(file.code()));
}

}  // namespace

// One save under way. The file is written on the network thread while bytes
// come, and committed or dropped on the GUI thread once the download ended;
// the two never overlap. Whoever lets go of it last (a bar gone meanwhile)
// drops an unfinished file with it.
struct AttachmentsBar::Job {
    SafeFile file;
    QString shown_name;
    std::uint64_t size = 0;  // what the service announced, 0 when unknown
    std::uint64_t download = 0;
    std::atomic<std::uint64_t> written{0};
    std::atomic<bool> write_failed{false};
    bool cancelled = false;
};

AttachmentsBar::AttachmentsBar(QWidget* parent)
    : QWidget(parent), choose_(desktop_chooser), gui_(std::make_shared<GuiQueue>(this)) {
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

    tick_ = new QTimer(this);
    tick_->setInterval(100);
    connect(tick_, &QTimer::timeout, this, &AttachmentsBar::_show_progress);
    connect(cancel_btn_, &QPushButton::clicked, this, &AttachmentsBar::_cancel);
    connect(save_eml_btn_, &QPushButton::clicked, this, [this] {
        if (message_id_.empty()) return;
        started_by_ = save_eml_btn_;
        const QByteArray id = QUrl::toPercentEncoding(qs(message_id_));
        _save("/messages/" + id.toStdString() + "/download", qs(message_file_name(subject_.toStdString())),
              0);
    });
    hide();
}

AttachmentsBar::~AttachmentsBar() {
    _cancel();
    gui_->close();
}

void AttachmentsBar::set_save_chooser(SaveChooser chooser) {
    choose_ = std::move(chooser);
}

bool AttachmentsBar::saving() const {
    return job_ != nullptr;
}

void AttachmentsBar::clear() {
    _cancel();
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
    // The same message shown again keeps a save of it running.
    if (job_ && session == session_ && message.id == message_id_) return;
    clear();
    session_ = session;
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
            _save(where, name, size);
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
}

void AttachmentsBar::_set_busy(bool busy) {
    const bool cancel_focused = cancel_btn_->hasFocus();
    for (QPushButton* b : save_buttons_) b->setEnabled(!busy);
    save_eml_btn_->setEnabled(!busy);
    progress_row_->setVisible(busy);
    if (busy) {
        tick_->start();
        // The keyboard is where the next thing to do is: "Отмена".
        cancel_btn_->setFocus(Qt::OtherFocusReason);
    } else {
        tick_->stop();
        // And back where the save began once it is over.
        if (cancel_focused && started_by_) started_by_->setFocus(Qt::OtherFocusReason);
    }
}

void AttachmentsBar::_save(const std::string& where, const QString& suggested, std::uint64_t size) {
    if (job_ || !session_) return;
    if (size > kMostSavedBytes) {
        emit finished(QStringLiteral("Файл больше 50 МБ — такие не сохраняются"), true);
        return;
    }
    const QString path = choose_ ? choose_(this, suggested) : QString();
    if (path.isEmpty() || !session_) return;

    auto job = std::make_shared<Job>();
    job->shown_name = shown_file_name(QFileInfo(path).fileName());
    job->size = size;
    // The dialog asked before it gave a name that is there.
    const SafeFile::Replace replace = QFileInfo(path).exists() || QFileInfo(path).isSymLink()
                                          ? SafeFile::Replace::confirmed
                                          : SafeFile::Replace::no;
    if (!job->file.open(QFile::encodeName(path).toStdString(), replace)) {
        emit finished(save_failure_words(job->file, QStringLiteral("Не удалось создать файл: ")), true);
        return;
    }
    job_ = job;
    progress_->setRange(0, size > 0 ? 1000 : 0);
    progress_->setValue(0);
    _set_busy(true);

    std::weak_ptr<GuiQueue> gui = gui_;
    MailboxClient& client = session_->client();
    job->download = client.download(
        where, kMostSavedBytes,
        [job](std::string_view bytes) {
            if (!job->file.write(bytes)) {
                job->write_failed = true;
                return false;
            }
            job->written += bytes.size();
            return true;
        },
        [this, job, gui](Result<std::uint64_t> result) {
            // The queue is the bar's: it drops this once the bar is gone, and
            // the job's file goes with the last hold of it.
            if (const auto queue = gui.lock())
                queue->post(0, [this, job, result = std::move(result)] { _end(job, result); });
        });
}

void AttachmentsBar::_show_progress() {
    if (!job_) return;
    const std::uint64_t written = job_->written.load();
    if (job_->size > 0)
        progress_->setValue(static_cast<int>(std::min<std::uint64_t>(1000, written * 1000 / job_->size)));
    progress_->setFormat(qs(size_words(written)));
    progress_->setTextVisible(true);
}

void AttachmentsBar::_cancel() {
    if (!job_) return;
    const std::shared_ptr<Job> job = std::exchange(job_, nullptr);
    job->cancelled = true;
    if (session_) session_->client().cancel_download(job->download);
    _set_busy(false);
    // The download's end drops the file: the network thread may be writing
    // to it until then.
    emit finished(QStringLiteral("Сохранение отменено"), false);
}

void AttachmentsBar::_end(const std::shared_ptr<Job>& job, const Result<std::uint64_t>& result) {
    const bool current = job == job_;
    if (current) {
        job_ = nullptr;
        _set_busy(false);
    }
    if (job->cancelled || !result.ok() || job->write_failed) {
        job->file.discard();
        if (job->cancelled || !current) return;
        if (job->write_failed) {
            emit finished(save_failure_words(job->file, QStringLiteral("Не удалось записать файл: ")), true);
        } else if (result.failure().kind == FailureKind::too_large) {
            emit finished(QStringLiteral("Файл больше 50 МБ — не сохранён"), true);
        } else {
            emit finished(QStringLiteral("Не удалось сохранить: ") + failure_words(result.failure()), true);
        }
        return;
    }
    if (!job->file.commit()) {
        emit finished(save_failure_words(job->file, QStringLiteral("Не удалось записать файл: ")), true);
        return;
    }
    emit finished(QStringLiteral("✅ Сохранено: ") + job->shown_name, false);
}

}  // namespace skorvane
