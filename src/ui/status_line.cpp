#include "ui/status_line.h"

#include <utility>

#include <QHBoxLayout>
#include <QPushButton>

#include "ui/elided_label.h"
#include "ui/outside_text.h"
#include "ui/pane_parts.h"
#include "ui/style.h"

namespace skorvane {

StatusLine::StatusLine(QWidget* parent) : StatusLine(Settings{}, parent) {}

StatusLine::StatusLine(Settings settings, QWidget* parent) : QWidget(parent), settings_(std::move(settings)) {
    setObjectName(QStringLiteral("status_row"));
    standing_.text = field_text(settings_.ready);
    label_ = named(
        style::make_elided_label(standing_.text, this, style::font(style::text_family, 13), style::muted),
        "status_bar");
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_, 1);
    fallback_btn_ = role_button("fallback_btn", QString(), QString(), this, {200, 28}, 13, 10);
    fallback_btn_->hide();
    layout->addWidget(fallback_btn_);
    return_btn_ =
        role_button("return_mailbox_btn", QStringLiteral("Вернуть"),
                    QStringLiteral("Снова открыть закрытый ящик (Ctrl+Z)"), this, {110, 28}, 13, 10);
    return_btn_->hide();
    layout->addWidget(return_btn_);
    connect(fallback_btn_, &QPushButton::clicked, this, [this] {
        end_offer(Offer::fallback);
        emit fallback_taken();
    });
    connect(return_btn_, &QPushButton::clicked, this, [this] {
        end_offer(Offer::return_mailbox);
        emit return_taken();
    });
    over_timer_.setSingleShot(true);
    connect(&over_timer_, &QTimer::timeout, this, [this] {
        // A confirmation gives the line back to what stands when that holds,
        // and to the ready words otherwise.
        if (over_ == Over::confirmation && !_held()) {
            standing_ = {field_text(settings_.ready), {}, false};
            standing_failed_ = false;
        }
        _end_over();
        _show();
    });
}

void StatusLine::progress(const QString& words, Say say) {
    if (say != Say::always && _held()) return;
    _over(Over::progress, {field_text(words), {}, false}, {});
}

void StatusLine::progress_ended() {
    if (over_ != Over::progress) return;
    _end_over();
    _show();
}

void StatusLine::confirm(const QString& words) {
    _over(Over::confirmation, {field_text(words), {}, false}, settings_.confirmation);
}

void StatusLine::note(const QString& words, Hold hold, Say say) {
    const bool held = _held();
    if (say == Say::if_it_ended || (say == Say::unless_held && held)) {
        // The work it tells of is over all the same.
        progress_ended();
        return;
    }
    const bool under_confirmation = say != Say::always && over_ == Over::confirmation;
    _stand({field_text(words), {}, false}, hold == Hold::stays, nullptr);
    // What comes by itself goes under a confirmation, not over it.
    if (!under_confirmation) _end_over();
    _show();
}

void StatusLine::fail(const Subject& subject, const QString& words, const QString& detail) {
    _stand({field_text(words), field_text(detail), true}, true, &subject);
    _end_over();
    _show();
}

void StatusLine::succeeded(const Subject& subject, const QString& words, Say say) {
    const bool ends = standing_failed_ && standing_of_ == subject;
    if (ends) {
        // The failure is over: it holds no longer, whatever the words.
        standing_failed_ = false;
        standing_holds_ = false;
        if (!fallback_btn_->isHidden()) end_offer(Offer::fallback);
        if (words.isEmpty()) {
            _stand({field_text(settings_.ready), {}, false}, false, nullptr);
            if (over_ != Over::confirmation) _end_over();
            _show();
            return;
        }
    }
    if (words.isEmpty()) {
        progress_ended();
        return;
    }
    note(words, Hold::yields, ends ? (say == Say::always ? Say::always : Say::unless_held) : say);
}

void StatusLine::wait(const QString& words, std::chrono::milliseconds left) {
    _over(Over::wait, {field_text(words), {}, false}, left);
}

void StatusLine::user_acted() {
    standing_holds_ = false;
}

void StatusLine::offer_fallback(const QString& words, const QString& detail, const QString& there) {
    fail({Of::creation, {}}, words, detail);
    style::show_button_state(fallback_btn_, QStringLiteral("Создать на ") + there,
                             QStringLiteral("Создать почту на ") + there);
    fallback_btn_->setToolTip(tip_text(QStringLiteral("Создать почту на ") + there));
    fallback_btn_->show();
}

void StatusLine::offer_return(const QString& words) {
    note(words, Hold::stays);
    return_btn_->show();
}

void StatusLine::end_offer(Offer offer) {
    (offer == Offer::fallback ? fallback_btn_ : return_btn_)->hide();
}

bool StatusLine::offering(Offer offer) const {
    return !(offer == Offer::fallback ? fallback_btn_ : return_btn_)->isHidden();
}

void StatusLine::hover(const QString& words) {
    hovering_ = true;
    hovered_ = field_text(words);
    _show();
}

void StatusLine::hover_ended() {
    if (!hovering_) return;
    hovering_ = false;
    _show();
}

QString StatusLine::text() const {
    return label_->text();
}

bool StatusLine::is_error() const {
    return !hovering_ && (over_ == Over::none ? standing_.error : over_line_.error);
}

bool StatusLine::_held() const {
    return standing_holds_ || offering(Offer::fallback) || offering(Offer::return_mailbox);
}

void StatusLine::_stand(const Line& line, bool holds, const Subject* failed) {
    // Any new text ends a hover at once: the line says what just happened.
    hovering_ = false;
    standing_ = line;
    standing_holds_ = holds;
    standing_failed_ = failed != nullptr;
    standing_of_ = failed ? *failed : Subject{};
}

void StatusLine::_over(Over kind, const Line& line, std::chrono::milliseconds lasts) {
    over_ = kind;
    over_line_ = line;
    if (lasts.count() > 0)
        over_timer_.start(lasts);
    else
        over_timer_.stop();
    hovering_ = false;
    _show();
}

void StatusLine::_end_over() {
    over_ = Over::none;
    over_timer_.stop();
}

void StatusLine::_show() {
    if (hovering_) {
        label_->setText(hovered_);
        label_->set_tip_detail({});
        style::set_text_color(label_, style::muted);
        return;
    }
    const Line& shown = over_ == Over::none ? standing_ : over_line_;
    label_->setText(shown.text);
    label_->set_tip_detail(shown.detail);
    style::set_text_color(label_, shown.error ? style::danger : style::muted);
}

}  // namespace skorvane
