/*
 * Keeps the codes that came by mail while they are fresh, and shows the last one offered with its
 * mailbox and age. offer, let_go and copy_newest all go through _show, which drops stale entries,
 * then either hides the strip and stops the timer or redraws the label and keeps the timer going.
 * The timer calls _show too, so the age moves on and an expired code goes by itself.
 */
#include "ui/code_strip.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/outside_text.h"

namespace skorvane {

namespace {

// Whole minutes, rounded down: 59 999 ms is still "только что", 150 000 ms gives "2 мин назад".
QString age_words(qint64 elapsed_ms) {
    const qint64 minutes = elapsed_ms / 60'000;
    if (minutes < 1) return QStringLiteral("только что");
    return QStringLiteral("%1 мин назад").arg(minutes);
}

}  // namespace

CodeStrip::CodeStrip(QWidget* parent, std::chrono::milliseconds freshness)
    : QWidget(parent), freshness_(freshness) {
    setObjectName(QStringLiteral("code_strip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 10, 2);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("code_strip_label"));
    label_->setTextFormat(Qt::PlainText);
    label_->setMinimumWidth(0);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(label_, 1);
    copy_ = new QPushButton(QStringLiteral("Копировать код"), this);
    copy_->setObjectName(QStringLiteral("code_strip_copy"));
    copy_->setToolTip(QStringLiteral("Копировать код (Ctrl+Shift+C)"));
    row->addWidget(copy_);
    connect(copy_, &QPushButton::clicked, this, [this] { copy_newest(); });
    // The age it shows, and the end of its freshness.
    tick_.setInterval(std::min<std::chrono::milliseconds>(freshness_, std::chrono::seconds(30)));
    connect(&tick_, &QTimer::timeout, this, [this] {
        _drop_stale();
        _show();
    });
    hide();
}

// The same mail offered again keeps one entry, moved to the end with its age counted anew. An
// empty `message_id` makes let_go drop the mailbox's other codes too.
void CodeStrip::offer(const QString& key, const QString& mailbox, const QString& message_id, const QString& code) {
    if (code.isEmpty()) return;
    let_go(key, message_id);
    Entry entry{key, field_text(mailbox), message_id, field_text(code), {}};
    entry.since.start();
    entries_.push_back(std::move(entry));
    _show();
}

void CodeStrip::let_go(const QString& key, const QString& message_id) {
    std::erase_if(entries_, [&](const Entry& e) {
        return e.key == key && (message_id.isEmpty() || e.message_id == message_id);
    });
    _show();
}

bool CodeStrip::copy_newest() {
    _drop_stale();
    if (entries_.empty()) {
        _show();
        return false;
    }
    // A copy, not a reference: pop_back destroys the entry, and its text is still needed below.
    const Entry newest = entries_.back();
    entries_.pop_back();
    QGuiApplication::clipboard()->setText(newest.code);
    _show();
    emit copied(newest.code, newest.mailbox);
    return true;
}

QString CodeStrip::shown_code() const {
    // isHidden, not isVisible: a strip inside a window not yet on screen still gives its code.
    return isHidden() || entries_.empty() ? QString() : entries_.back().code;
}

void CodeStrip::_drop_stale() {
    std::erase_if(entries_, [&](const Entry& e) { return e.since.elapsed() >= freshness_.count(); });
}

void CodeStrip::_show() {
    _drop_stale();
    if (entries_.empty()) {
        tick_.stop();
        hide();
        return;
    }
    const Entry& newest = entries_.back();
    label_->setText(QStringLiteral("🔑 Код %1 · ящик «%2» · %3")
                        .arg(newest.code, newest.mailbox, age_words(newest.since.elapsed())));
    label_->setToolTip(tip_text(label_->text()));
    label_->setAccessibleName(label_->text());
    copy_->setAccessibleName(QStringLiteral("Копировать код ") + newest.code);
    // Starting a running timer would begin its interval again, so frequent redraws would put the
    // tick off.
    if (!tick_.isActive()) tick_.start();
    show();
}

}  // namespace skorvane
