/*
 * Builds one clickable entry of a message list and hands the pointer's actions to callbacks its
 * owner sets. The constructor puts subject and age side by side with the sender below, all in an
 * inner row, and show_as_read later restyles those same labels in place. The callbacks start out
 * empty and are tested before each call, so a card works without them.
 */
#include "ui/message_card.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/style.h"

namespace skorvane {

MessageCard::MessageCard(std::string id, const Content& content, QWidget* parent)
    : RoundedFrame(style::card, 14, parent), msg_id(std::move(id)) {
    setObjectName(QStringLiteral("message_card_item"));
    setCursor(Qt::PointingHandCursor);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 10, 14, 10);
    outer->setSpacing(0);

    row = new QWidget(this);
    row->setObjectName(QStringLiteral("row"));
    outer->addWidget(row);

    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // The subject's column takes the spare width, which keeps the age at its own size by the right
    // edge.
    grid->setColumnStretch(0, 1);

    // Only the subject depends on content.read, through its font and its colour; age and sender
    // look the same either way.
    subject_label =
        style::make_elided_label(content.subject, row, style::font(style::text_family, 15, !content.read),
                                 content.read ? style::muted : style::text);
    subject_label->setObjectName(QStringLiteral("subject_label"));
    grid->addWidget(subject_label, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    age_label = style::make_label(content.age, row, style::font(style::text_family, 12), style::muted);
    age_label->setObjectName(QStringLiteral("age_label"));
    age_label->setContentsMargins(8, 0, 0, 0);
    grid->addWidget(age_label, 0, 1, Qt::AlignRight | Qt::AlignVCenter);

    from_label =
        style::make_elided_label(content.sender_line, row, style::font(style::text_family, 13), style::muted);
    from_label->setObjectName(QStringLiteral("from_label"));
    from_label->setContentsMargins(0, 2, 0, 0);
    grid->addWidget(from_label, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
}

void MessageCard::show_as_read() {
    set_color(style::card);
    const QFont regular = style::font(style::text_family, 15);
    for (QLabel* label : {subject_label, age_label, from_label}) label->setFont(regular);
}

void MessageCard::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and a left press with no handler set, get the frame's own handling.
    if (event->button() == Qt::LeftButton && on_click) {
        event->accept();
        on_click();
        return;
    }
    RoundedFrame::mousePressEvent(event);
}

void MessageCard::enterEvent(QEnterEvent* event) {
    // The card is used again after the handler returns, here and in leaveEvent, so neither handler
    // may delete it.
    if (on_enter) on_enter();
    RoundedFrame::enterEvent(event);
}

void MessageCard::leaveEvent(QEvent* event) {
    if (on_leave) on_leave();
    RoundedFrame::leaveEvent(event);
}

}  // namespace skorvane
