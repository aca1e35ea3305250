#include "ui/inbox_pane.h"

#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "ui/desktop_notifier.h"
#include "ui/elided_label.h"
#include "ui/flow_layout.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/pane_parts.h"
#include "ui/style.h"

namespace skorvane {

InboxPane::InboxPane(QWidget* parent) : RoundedFrame(style::panel, 18, parent) {
    using style::font;
    setObjectName(QStringLiteral("left_frame"));
    auto* left_grid = grid_of(this);
    left_grid->setRowStretch(1, 1);
    left_grid->setColumnStretch(0, 1);

    header_ = named(new QWidget(this), "inbox_header");
    place(left_grid, header_, 0, 0, {12, 14, 12, 8}, "ew");
    auto* inbox_grid = grid_of(header_);
    inbox_grid->setColumnStretch(0, 1);
    {
        // The heading has a line of its own across the panel, above the
        // buttons, so that the count of new messages is never cut off; should
        // it still not fit, it goes on a second line under "Входящие (N)".
        ElidedLabel* heading = style::make_elided_label(QStringLiteral("Входящие (0)"), header_,
                                                        font(style::heading_family, 18, true), style::text);
        heading->set_max_lines(2);
        heading->keep_together_after(QStringLiteral(" • "));
        heading->set_asks_for_width(false);
        heading_ = named(heading, "inbox_label");
    }
    place(inbox_grid, heading_, 0, 0, {0, 0, 0, 8}, "ew");
    // The buttons keep to the right, on a second line when the panel is narrow.
    auto* inbox_buttons = new FlowLayout(Qt::AlignRight, 8);
    inbox_buttons->setContentsMargins(4, 0, 4, 0);
    inbox_grid->addLayout(inbox_buttons, 1, 0);
    refresh_btn_ = role_button("refresh_btn", QStringLiteral("Обновить"), QStringLiteral("Обновить входящие"),
                               header_, {100, 36}, 13, 12);
    refresh_btn_->setShortcut(QKeySequence(Qt::Key_F5));
    refresh_btn_->setToolTip(QStringLiteral("Обновить входящие (F5)"));
    inbox_buttons->addWidget(refresh_btn_);
    mark_read_btn_ = role_button("mark_read_btn", QStringLiteral("Прочитано"),
                                 QStringLiteral("Прочитано: отметить все письма прочитанными"), header_,
                                 {105, 36}, 13, 12);
    inbox_buttons->addWidget(mark_read_btn_);
    clear_all_btn_ = role_button("clear_all_btn", QStringLiteral("Очистить"),
                                 QStringLiteral("Очистить: удалить все письма"), header_, {100, 36}, 13, 12,
                                 style::danger_button, style::danger_hover);
    inbox_buttons->addWidget(clear_all_btn_);
    // Each as wide as its words: the three then keep one row in the panel at
    // the window's start size.
    for (QPushButton* fitted : {refresh_btn_, mark_read_btn_, clear_all_btn_})
        fitted->setFixedWidth(fitted->sizeHint().width());
    connect(refresh_btn_, &QPushButton::clicked, this, &InboxPane::refresh_requested);
    connect(mark_read_btn_, &QPushButton::clicked, this, &InboxPane::mark_all_read_requested);
    connect(clear_all_btn_, &QPushButton::clicked, this, &InboxPane::clear_all_requested);

    list_ = named(new InboxView(this), "messages_list");
    model_ = new InboxModel(list_);
    list_->set_inbox_model(model_);
    connect(list_, &InboxView::open_requested, this,
            [this](int row) { emit open_requested(model_->id_at(row)); });
    // The pages further down are read as the reader nears the end.
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &InboxPane::_tell_if_near_end);
    place(left_grid, list_, 1, 0, {10, 0, 10, 10}, "nsew");
    show_focus_of(list_);
}

void InboxPane::show_list(const MailboxSession& session) {
    // The whole list is built anew in one reset of the model; the reader's
    // place in it is kept as far as the new list reaches.
    list_->keep_place_across([this, &session] {
        model_->reset(session.messages(), [shown = QPointer<const MailboxSession>(&session)](
                                              const std::string& id) { return shown && shown->is_read(id); });
    });
    _show_empty(session.messages().empty() ? QStringLiteral("📭 Нет писем") : QString());
    list_->show_selection(model_->row_of(session.selected()));
    _show_heading(&session);
    // A list that does not fill the view has nothing to scroll: the next page
    // is due at once.
    QTimer::singleShot(0, this, &InboxPane::_tell_if_near_end);
}

void InboxPane::show_no_mailbox() {
    model_->clear();
    _show_empty(QStringLiteral("Нажмите «Создать», чтобы получить адрес"));
    _show_heading(nullptr);
}

void InboxPane::show_read_marks(const MailboxSession& session) {
    model_->refresh_read_marks();
    _show_heading(&session);
}

void InboxPane::show_all_as_read(const MailboxSession& session) {
    model_->show_all_as_read();
    _show_heading(&session);  // every listed id is read now: "• 0 новых"
}

void InboxPane::select(const std::string& id) {
    list_->show_selection(model_->row_of(id));
}

void InboxPane::show_as_read(const std::string& id) {
    const int row = model_->row_of(id);
    if (row >= 0) model_->show_as_read(row);
}

void InboxPane::show_refreshing() {
    refreshing_ = true;
    refresh_btn_->setEnabled(false);
    style::show_button_state(refresh_btn_, QStringLiteral("⏳"), QStringLiteral("Идёт обновление входящих"));
}

bool InboxPane::end_refreshing(MailboxSession::Job running) {
    if (!refreshing_) return false;
    refreshing_ = false;
    refresh_btn_->setEnabled(running != MailboxSession::Job::delete_all);
    style::show_button_state(refresh_btn_, QStringLiteral("Обновить"), QString());
    return true;
}

void InboxPane::forget_refreshing() {
    refreshing_ = false;
    style::show_button_state(refresh_btn_, QStringLiteral("Обновить"), QString());
}

void InboxPane::show_job_buttons(MailboxSession::Job running) {
    clear_all_btn_->setEnabled(running == MailboxSession::Job::none);
    mark_read_btn_->setEnabled(running == MailboxSession::Job::none);
    if (running == MailboxSession::Job::delete_all)
        refresh_btn_->setEnabled(false);
    else if (!refreshing_)
        refresh_btn_->setEnabled(true);
}

void InboxPane::focus_list() {
    list_->setFocus(Qt::OtherFocusReason);
}

void InboxPane::_show_heading(const MailboxSession* session) {
    if (!session) {
        heading_->setText(QStringLiteral("Входящие (0)"));
        return;
    }
    const auto unread = static_cast<long long>(session->unread_count());
    heading_->setText(QStringLiteral("Входящие (%1) • %2 %3")
                          .arg(static_cast<qulonglong>(session->total()))
                          .arg(unread)
                          .arg(russian_plural(unread, QStringLiteral("новое"), QStringLiteral("новых"),
                                              QStringLiteral("новых"))));
}

void InboxPane::_show_empty(const QString& words) {
    list_->show_empty_label(words);
    list_->setAccessibleDescription(words);
}

void InboxPane::_tell_if_near_end() {
    const QScrollBar* bar = list_->verticalScrollBar();
    // Within about two cards of the end.
    if (bar->maximum() - bar->value() <= 2 * 64) emit near_end();
}

}  // namespace skorvane
