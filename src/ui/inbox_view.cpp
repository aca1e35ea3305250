#include "ui/inbox_view.h"

#include <algorithm>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "ui/inbox_model.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// Space around a card inside its row, and between a card's edge and its texts.
constexpr QMargins card_margins(2, 4, 2, 4);
constexpr QMargins text_margins(14, 10, 14, 10);
constexpr int age_gap = 8;     // between the subject and the age
constexpr int sender_gap = 2;  // between the first line and the sender
constexpr int ring_width = 2;

struct CardLayout {
    QRect card, subject_rect, age_rect, sender_rect;
    QFont subject_font, age_font, sender_font;
    QString subject, age, sender;  // as drawn, "…" included
    bool cut = false;              // the subject or the sender is cut short
};

// Where everything of a card goes in the rectangle of its row: the subject
// takes the first line but for the age at its right end, the sender the
// second line across the card.
CardLayout lay_out(const QRect& row, const QModelIndex& index) {
    CardLayout c;
    c.card = InboxDelegate::card_rect(row);
    c.subject_font = index.data(Qt::FontRole).value<QFont>();
    c.age_font = index.data(InboxModel::AgeFontRole).value<QFont>();
    c.sender_font = index.data(InboxModel::SenderFontRole).value<QFont>();
    const QString subject = index.data(Qt::DisplayRole).toString();
    const QString sender = index.data(InboxModel::SenderLineRole).toString();
    c.age = index.data(InboxModel::AgeRole).toString();

    const QFontMetrics subject_metrics(c.subject_font), age_metrics(c.age_font),
        sender_metrics(c.sender_font);
    const QRect inner = c.card.marginsRemoved(text_margins);
    const int first_line = std::max(subject_metrics.height(), age_metrics.height());
    const int age_width = age_gap + age_metrics.horizontalAdvance(c.age);
    c.age_rect = QRect(inner.right() - age_width + 1, inner.top(), age_width, first_line);
    c.subject_rect = QRect(inner.left(), inner.top(), std::max(0, inner.width() - age_width), first_line);
    c.sender_rect =
        QRect(inner.left(), inner.top() + first_line + sender_gap, inner.width(), sender_metrics.height());
    c.subject = subject_metrics.elidedText(subject, Qt::ElideRight, c.subject_rect.width());
    c.sender = sender_metrics.elidedText(sender, Qt::ElideRight, c.sender_rect.width());
    c.cut = c.subject != subject || c.sender != sender;
    return c;
}

}  // namespace

QRect InboxDelegate::card_rect(const QRect& row) {
    return row.marginsRemoved(card_margins);
}

void InboxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const CardLayout c = lay_out(option.rect, index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(index.data(Qt::BackgroundRole).value<QColor>());
    painter->drawRoundedRect(c.card, card_radius, card_radius);
    if (option.state & QStyle::State_Selected) {
        // The open message, focused list or not: an edge inside the card.
        const qreal half = ring_width / 2.0;
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(style::selection, ring_width));
        painter->drawRoundedRect(QRectF(c.card).adjusted(half, half, -half, -half), card_radius - half,
                                 card_radius - half);
    }
    if (option.state & QStyle::State_HasFocus) {
        // The keyboard's place in a focused list, in the 2-pixel space around the card.
        const qreal half = ring_width / 2.0;
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(style::accent, ring_width));
        painter->drawRoundedRect(QRectF(c.card).adjusted(-half, -half, half, half), card_radius + half,
                                 card_radius + half);
    }
    constexpr int line = Qt::TextSingleLine | Qt::AlignVCenter;
    painter->setFont(c.subject_font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(c.subject_rect, line | Qt::AlignLeft, c.subject);
    painter->setPen(style::muted);
    painter->setFont(c.age_font);
    painter->drawText(c.age_rect, line | Qt::AlignRight, c.age);
    painter->setFont(c.sender_font);
    painter->drawText(c.sender_rect, line | Qt::AlignLeft, c.sender);
    painter->restore();
}

QSize InboxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Only the fonts decide the height; they are the same for every card of
    // one look, and the row's width is the list's.
    const QFontMetrics subject(index.data(Qt::FontRole).value<QFont>());
    const QFontMetrics age(index.data(InboxModel::AgeFontRole).value<QFont>());
    const QFontMetrics sender(index.data(InboxModel::SenderFontRole).value<QFont>());
    const int height = card_margins.top() + text_margins.top() + std::max(subject.height(), age.height()) +
                       sender_gap + sender.height() + text_margins.bottom() + card_margins.bottom();
    return {card_margins.left() + text_margins.left() + text_margins.right() + card_margins.right(), height};
}

bool InboxDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (lay_out(option.rect, index).cut)
        QToolTip::showText(event->globalPos(), index.data(Qt::ToolTipRole).toString(), view, option.rect);
    else
        QToolTip::hideText();
    return true;
}

InboxView::InboxView(QWidget* parent) : QListView(parent) {
    setAccessibleName(QStringLiteral("Входящие письма"));
    setItemDelegate(new InboxDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The cards lie on the panel itself.
    viewport()->setAutoFillBackground(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void InboxView::set_inbox_model(InboxModel* model) {
    model_ = model;
    setModel(model);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { hovered_ = -1; });
}

void InboxView::show_selection(int row) {
    // The reader's place in the list stays where it is.
    const bool scrolls = hasAutoScroll();
    setAutoScroll(false);
    if (row < 0 || model_ == nullptr || row >= model_->rowCount())
        selectionModel()->clear();
    else
        selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
    setAutoScroll(scrolls);
}

void InboxView::keep_place_across(const std::function<void()>& change) {
    QScrollBar* bar = verticalScrollBar();
    const int place = bar->value();
    change();
    // The scroll range follows the new rows once they are laid out.
    executeDelayedItemsLayout();
    bar->setValue(std::min(place, bar->maximum()));
}

void InboxView::show_empty_label(const QString& words) {
    if (words.isEmpty()) {
        delete empty_label_;
        empty_label_ = nullptr;
        return;
    }
    if (empty_label_ != nullptr) {
        empty_label_->setText(words);
        _place_empty_label();
        return;
    }
    empty_label_ = new QLabel(words, viewport());
    empty_label_->setObjectName(QStringLiteral("empty_label"));
    empty_label_->setTextFormat(Qt::PlainText);
    empty_label_->setWordWrap(true);
    empty_label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_label_->setFont(style::font(style::text_family, 15));
    style::set_text_color(empty_label_, style::muted);
    empty_label_->show();
    // 30 pixels of space above and below, at the top, centred. Set once the
    // label is shown: margins set on it before its first show do not stay.
    empty_label_->setContentsMargins(0, 30, 0, 30);
    _place_empty_label();
}

void InboxView::_place_empty_label() {
    if (empty_label_ == nullptr) return;
    // Words too long for the list go on more lines.
    const int width = std::clamp(empty_label_->sizeHint().width(), 0, std::max(0, viewport()->width() - 20));
    empty_label_->setGeometry((viewport()->width() - width) / 2, 0, width, empty_label_->heightForWidth(width));
}

QRect InboxView::card_rect(int row) const {
    if (model_ == nullptr || row < 0 || row >= model_->rowCount()) return {};
    return InboxDelegate::card_rect(visualRect(model_->index(row)));
}

int InboxView::_card_at(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return -1;
    // Only the card's own surface counts, not the space around it.
    return card_rect(index.row()).contains(pos) ? index.row() : -1;
}

void InboxView::_hover(int row) {
    if (row == hovered_ || model_ == nullptr) return;
    if (hovered_ >= 0) model_->pointer_left(hovered_);
    hovered_ = row;
    if (row >= 0) model_->pointer_entered(row);
}

void InboxView::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool opens =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (opens && modifiers == Qt::NoModifier) {
        if (currentIndex().isValid()) emit open_requested(currentIndex().row());
        event->accept();
        return;
    }
    const QPersistentModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // Moving through the list opens what it moves to.
    if (currentIndex().isValid() && currentIndex() != before) emit open_requested(currentIndex().row());
}

void InboxView::mousePressEvent(QMouseEvent* event) {
    const int row = _card_at(event->position().toPoint());
    if (event->button() != Qt::LeftButton || row < 0) {
        event->ignore();
        return;
    }
    // The press gives the list the focus and makes the row the current one;
    // dragging selects nothing else.
    QListView::mousePressEvent(event);
    emit open_requested(row);
}

void InboxView::mouseMoveEvent(QMouseEvent* event) {
    _hover(_card_at(event->position().toPoint()));
    event->accept();
}

void InboxView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second press is one more press, nothing else.
    mousePressEvent(event);
}

bool InboxView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) _hover(-1);
    return QListView::viewportEvent(event);
}

void InboxView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    _place_empty_label();
}

void InboxView::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                            const QList<int>& roles) {
    QListView::dataChanged(top_left, bottom_right, roles);
    // A card shown as selected has larger texts, and so a taller row.
    if (roles.isEmpty() || roles.contains(InboxModel::RestyledRole)) scheduleDelayedItemsLayout();
}

}  // namespace skorvane
