/*
 * Builds and updates the strip that presents the current mailbox: its address or a list to switch
 * by, the buttons, the row for keeping it, the kept mailboxes that did not open, and the strip for
 * codes. Clicks leave as signals and change no mailbox here; the owner acts on them and answers
 * with the show_ methods, which set the widgets from their arguments. The bar itself remembers
 * only the mailbox shown and the one a label is being typed for. The switcher is made late, by
 * finish_building(), so code that touches it must allow for its absence.
 */
#include "ui/mailbox_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/message_age.h"
#include "ui/code_strip.h"
#include "ui/desktop_notifier.h"
#include "ui/elided_label.h"
#include "ui/outside_text.h"
#include "ui/pane_parts.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// Why "Сохранить" cannot be used, or what it does when it can; `store` is none
// while keeping is off.
QString keep_tip(std::optional<KeptMailboxes::Store> store) {
    // Tested first, since an empty optional must not be dereferenced in the switch below. There is
    // no default branch: `unknown` leaves the switch for the last sentence.
    if (!store) return QStringLiteral("Сохранение ящиков выключено");
    switch (*store) {
        case KeptMailboxes::Store::available:
            return QStringLiteral(
                "Сохранить ящик: адрес, пароль, номер ящика на сервисе, подпись и время создания хранятся "
                "только в хранилище паролей рабочего стола (Secret Service), и после перезапуска ящик "
                "открывается снова. Без отметки ящик забывается при выходе");
        case KeptMailboxes::Store::no_service:
            return QStringLiteral(
                "Сохранить нельзя: на шине сеанса нет хранилища паролей (Secret Service, например "
                "gnome-keyring). Ящик забудется при выходе, и нигде ничего не хранится");
        case KeptMailboxes::Store::no_backend:
            return QStringLiteral(
                "Сохранить нельзя: для этого рабочего стола нет хранилища паролей. Ящик забудется при "
                "выходе, и нигде ничего не хранится");
        case KeptMailboxes::Store::locked:
            return QStringLiteral(
                "Сохранить нельзя, пока хранилище паролей заперто. Когда оно будет открыто, нажмите "
                "«Повторить»; до тех пор ящик забудется при выходе");
        case KeptMailboxes::Store::failed:
            return QStringLiteral(
                "Сохранить нельзя: хранилище паролей ответило ошибкой. «Повторить» спросит его снова; до "
                "тех пор ящик забудется при выходе");
        case KeptMailboxes::Store::damaged:
            return QStringLiteral(
                "Сохранить нельзя: список сохранённых ящиков в хранилище паролей не читается, и программа "
                "его не перезаписывает. Ящик забудется при выходе");
        case KeptMailboxes::Store::unknown:
            break;
    }
    return QStringLiteral("Хранилище паролей ещё не проверено");
}

}  // namespace

// Used for the address label and for the items of the switcher, so both read the same. A mailbox
// labelled "shop" whose login was refused reads "📧 shop — address — не открылся"; without a label
// the first part and its dash are left out. Label and address go through field_text() before they
// are shown.
QString mailbox_title(const MailboxSession& session) {
    QString title = QStringLiteral("📧 ");
    if (!session.label().empty()) title += field_text(qs(session.label())) + QStringLiteral(" — ");
    title += field_text(qs(session.address()));
    switch (session.access()) {
        case MailboxSession::Access::gone:
            title += QStringLiteral(" — ") + gone_words;
            break;
        // An attempt under way and the pause before the next one read the same to the user.
        case MailboxSession::Access::logging_in:
        case MailboxSession::Access::waiting:
            title += QStringLiteral(" — вход...");
            break;
        case MailboxSession::Access::refused:
            title += QStringLiteral(" — не открылся");
            break;
        default:
            break;
    }
    return title;
}

// The order matters: _build_menu() and _build_keep_row() create the button and the two rows that
// are placed right after them, so neither can be moved below its widgets. With no mailbox yet, the
// buttons that need one start disabled, and show_current() enables them.
MailboxBar::MailboxBar(QWidget* parent) : RoundedFrame(style::panel, 18, parent) {
    using style::font;
    setObjectName(QStringLiteral("email_frame"));
    // The address row, and under it rows across the whole strip: as wide as
    // they like, they never take room from the address.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* email_grid = new QGridLayout;
    email_grid->setContentsMargins(0, 0, 0, 0);
    email_grid->setSpacing(0);
    // Only the address column takes spare width; the buttons beside it keep their own.
    email_grid->setColumnStretch(0, 1);
    rows->addLayout(email_grid);
    email_label_ = named(style::make_elided_label(QStringLiteral("📭 Почта не создана"), this,
                                                  font(style::text_family, 16), style::text),
                         "email_label");
    {
        // The address takes the room its column has, with no alignment of its
        // own in the cell: an aligned label would be held to its size hint.
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(16, 12, 16, 12);
        cell->addWidget(email_label_, 1);
        email_grid->addLayout(cell, 0, 0);
    }
    // With several mailboxes open, the address becomes a list to switch by
    // (made once the window is on screen, or when a second mailbox opens).
    switch_cell_ = new QHBoxLayout;
    switch_cell_->setContentsMargins(16, 8, 16, 8);
    switch_cell_->setSpacing(12);
    // The same cell as the address label. The two do not collide because show_mailboxes() shows
    // either the label or the switcher, never both.
    email_grid->addLayout(switch_cell_, 0, 0);
    copy_btn_ = role_button("copy_btn", QStringLiteral("Копировать"), QStringLiteral("Копировать адрес"),
                            this, {110, 36}, 14, 12);
    connect(copy_btn_, &QPushButton::clicked, this, &MailboxBar::copy_address_requested);
    copy_btn_->setEnabled(false);
    place(email_grid, copy_btn_, 0, 1, {16, 8, 0, 8}, "e");
    close_mailbox_btn_ =
        role_button("close_mailbox_btn", QStringLiteral("✕"),
                    QStringLiteral("Закрыть ящик (Ctrl+W): убрать его из окна, на сервисе он остаётся"), this,
                    {36, 36}, 14, 12, style::disabled_button, style::card_hover);
    connect(close_mailbox_btn_, &QPushButton::clicked, this, &MailboxBar::close_requested);
    close_mailbox_btn_->setAccessibleName(QStringLiteral("Закрыть ящик"));
    close_mailbox_btn_->setEnabled(false);
    place(email_grid, close_mailbox_btn_, 0, 2, {8, 8, 0, 8}, "e");
    _build_menu();
    place(email_grid, mailbox_menu_btn_, 0, 3, {8, 8, 16, 8}, "e");
    _build_keep_row();
    rows->addWidget(keep_row_);
    rows->addWidget(unopened_row_);
    code_strip_ = new CodeStrip(this);
    rows->addWidget(code_strip_);
}

// Creates the switcher and the label beside it, both hidden until show_mailboxes() decides. It may
// be called again: once the switcher exists, it returns at once.
void MailboxBar::finish_building() {
    using style::font;
    if (mailbox_switch_) return;
    mailbox_switch_ = named(new QComboBox(this), "mailbox_switch");
    // The width follows the minimum of 16 characters set below, not the longest title, so a long
    // address does not force the bar wider.
    mailbox_switch_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    mailbox_switch_->setMinimumContentsLength(16);
    mailbox_switch_->setFont(font(style::text_family, 15));
    mailbox_switch_->setAccessibleName(QStringLiteral("Открытые ящики"));
    mailbox_switch_->setToolTip(
        tip_text(QStringLiteral("Открытые ящики (Ctrl+1…9, Ctrl+PgUp, Ctrl+PgDown)")));
    mailbox_switch_->hide();
    // `activated` comes only from a choice by the user, not from setCurrentIndex(), so refilling
    // the list asks for no switch. The index sent is the position in the list last given to
    // show_mailboxes().
    connect(mailbox_switch_, &QComboBox::activated, this, &MailboxBar::switch_requested);
    // Beside it, the new mail of the mailboxes not shown.
    others_new_label_ =
        named(style::make_label(QString(), this, font(style::text_family, 13), style::accent), "others_new");
    others_new_label_->setTextFormat(Qt::PlainText);
    others_new_label_->hide();
    switch_cell_->addWidget(mailbox_switch_, 1);
    switch_cell_->addWidget(others_new_label_);
    // Made after the rest of the window, it still comes before «Копировать»
    // in the keyboard's order, as it lies before it.
    QWidget::setTabOrder(copy_btn_->previousInFocusChain(), mailbox_switch_);
}

// The "⋯" menu of the address row: the password, «Войти в ящик».
void MailboxBar::_build_menu() {
    // One of the row's own buttons, as «✕» beside it; a press opens the menu.
    mailbox_menu_btn_ = role_button("mailbox_menu_btn", QStringLiteral("⋯"), QStringLiteral("Ещё"), this, {36, 36},
                                    14, 12, style::disabled_button, style::card_hover);
    mailbox_menu_btn_->setToolTip(tip_text(QStringLiteral("Пароль ящика, войти в другой ящик")));
    // setMenu() does not take ownership, so the button is made the parent and deletes the menu
    // with itself.
    auto* menu = new QMenu(mailbox_menu_btn_);
    menu->setObjectName(QStringLiteral("mailbox_menu"));
    copy_password_action_ =
        menu->addAction(QStringLiteral("Копировать пароль"), this, &MailboxBar::copy_password_requested);
    copy_password_action_->setObjectName(QStringLiteral("copy_password_action"));
    // Needs a mailbox, so it waits for show_current(). Logging in needs none and stays enabled.
    copy_password_action_->setEnabled(false);
    // The text after the tab is only shown in the shortcut column of the menu; it does not make
    // the key work.
    QAction* log_in =
        menu->addAction(QStringLiteral("Войти в ящик…\tCtrl+O"), this, &MailboxBar::log_in_requested);
    log_in->setObjectName(QStringLiteral("login_action"));
    mailbox_menu_btn_->setMenu(menu);
}

// Creates both rows, the one for keeping and the one for mailboxes that did not open, but leaves
// it to the constructor to put them into the bar's layout.
void MailboxBar::_build_keep_row() {
    keep_row_ = new QWidget(this);
    keep_row_->setObjectName(QStringLiteral("keep_row"));
    auto* row = new QHBoxLayout(keep_row_);
    row->setContentsMargins(16, 0, 16, 10);
    row->setSpacing(8);

    keep_toggle_ = new QCheckBox(QStringLiteral("Сохранить"), keep_row_);
    keep_toggle_->setObjectName(QStringLiteral("keep_toggle"));
    keep_toggle_->setFont(style::font(style::text_family, 13));
    keep_toggle_->setAccessibleName(QStringLiteral("Сохранить ящик"));
    // `clicked` and not `toggled`: setChecked() in show_keeping() would emit the latter, and each
    // redraw would then ask to keep or release the mailbox.
    connect(keep_toggle_, &QCheckBox::clicked, this, &MailboxBar::keep_toggled);
    row->addWidget(keep_toggle_);

    label_edit_ = new QLineEdit(keep_row_);
    label_edit_->setObjectName(QStringLiteral("label_edit"));
    label_edit_->setPlaceholderText(QStringLiteral("Подпись, например сайт"));
    label_edit_->setAccessibleName(QStringLiteral("Подпись ящика"));
    label_edit_->setToolTip(QStringLiteral("Подпись сохранённого ящика, видна в списке ящиков"));
    label_edit_->setMaxLength(80);
    // Comes on Enter and when the field loses the focus, so moving elsewhere also ends the edit
    // and sends the label.
    connect(label_edit_, &QLineEdit::editingFinished, this, &MailboxBar::_edit_label);
    // An edit belongs to the mailbox it was begun for, whatever is shown when it ends.
    connect(label_edit_, &QLineEdit::textEdited, this, [this] {
        // Only the first change sets the owner; later keystrokes leave it alone. setText() does
        // not emit textEdited, so filling the field from show_keeping() does not count as the
        // start of an edit.
        if (!label_for_) label_for_ = shown_;
    });
    row->addWidget(label_edit_, 1);

    usage_label_ = style::make_label(QString(), keep_row_, style::font(style::text_family, 13), style::muted);
    usage_label_->setObjectName(QStringLiteral("usage_label"));
    usage_label_->setTextFormat(Qt::PlainText);
    row->addWidget(usage_label_);

    // Makes the small buttons of both rows alike; `request` is the signal that a click passes on.
    // Each button is born in `keep_row_`, so one meant for another row has to be moved there.
    auto small_button = [this](const char* name, const QString& text, const QString& spoken,
                               void (MailboxBar::*request)()) {
        QPushButton* made =
            style::make_button(text, keep_row_, 120, 30, 13, 10, style::disabled_button, style::card_hover);
        made->setObjectName(QString::fromLatin1(name));
        made->setAccessibleName(spoken);
        made->setToolTip(spoken);
        connect(made, &QPushButton::clicked, this, request);
        return made;
    };
    forget_btn_ = small_button("forget_btn", QStringLiteral("Забыть"),
                               QStringLiteral("Забыть ящик: убрать его из хранилища паролей и из окна, на "
                                              "сервисе он остаётся"),
                               &MailboxBar::forget_requested);
    row->addWidget(forget_btn_);
    delete_mailbox_btn_ = small_button("delete_mailbox_btn", QStringLiteral("Удалить ящик"),
                                       QStringLiteral("Удалить ящик на сервисе вместе с письмами"),
                                       &MailboxBar::delete_requested);
    row->addWidget(delete_mailbox_btn_);

    // Kept mailboxes that did not open stay kept, and are offered again.
    unopened_row_ = new QWidget(this);
    unopened_row_->setObjectName(QStringLiteral("unopened_row"));
    auto* problems = new QHBoxLayout(unopened_row_);
    problems->setContentsMargins(16, 0, 16, 10);
    problems->setSpacing(8);
    unopened_label_ =
        style::make_label(QString(), unopened_row_, style::font(style::text_family, 13), style::danger);
    unopened_label_->setObjectName(QStringLiteral("unopened_label"));
    // The lines carry addresses and provider names taken from the kept entries. As plain text,
    // markup inside them is shown as it stands and not rendered.
    unopened_label_->setTextFormat(Qt::PlainText);
    unopened_label_->setWordWrap(true);
    problems->addWidget(unopened_label_, 1);
    kept_retry_btn_ = small_button("kept_retry_btn", QStringLiteral("Повторить"),
                                   QStringLiteral("Снова открыть хранилище паролей и сохранённые ящики"),
                                   &MailboxBar::retry_kept_requested);
    // Moved out of `keep_row_`, where small_button() made it. Qt hides a widget when its parent
    // changes, hence the show() that follows.
    kept_retry_btn_->setParent(unopened_row_);
    kept_retry_btn_->show();
    problems->addWidget(kept_retry_btn_);
    // Stays out of sight until show_unopened() brings a problem to report.
    unopened_row_->hide();
}

// Changes the mailbox the address row stands for; null means that none is open. An edit in
// progress is sent first, while the field still holds its text and before `shown_` moves on. The
// row for keeping is not touched here, so show_keeping() has to be called as well.
void MailboxBar::show_current(MailboxSession* session) {
    // A label typed for the mailbox shown until now is its own.
    if (label_for_) _edit_label();
    shown_ = session;
    copy_btn_->setEnabled(session != nullptr);
    close_mailbox_btn_->setEnabled(session != nullptr);
    copy_password_action_->setEnabled(session != nullptr);
    if (session == nullptr)
        email_label_->setText(QStringLiteral("📭 Почта не создана"));
    else
        show_title(*session);
}

// Sets the address label only. The switcher holds its own copy of the title, which changes with
// the next show_mailboxes().
void MailboxBar::show_title(const MailboxSession& session) {
    email_label_->setText(mailbox_title(session));
}

// Refills the switcher and returns the unread count of all mailboxes, the current one included.
// With 2 unread in the current mailbox and 3 and 0 in two others, it returns 5 and the label
// beside the list says +3. `home` is the provider that goes without saying; when it is none, no
// item names its provider.
std::size_t MailboxBar::show_mailboxes(const std::vector<MailboxSession*>& all, const MailboxSession* current,
                                       const std::optional<std::string>& home) {
    // "новых" is passed twice because the forms for few and for many are the same here: 1 новое, 3
    // новых, 5 новых.
    auto new_words = [](std::size_t count) {
        return QStringLiteral("%1 ").arg(static_cast<qulonglong>(count)) +
               russian_plural(static_cast<long long>(count), QStringLiteral("новое"), QStringLiteral("новых"),
                              QStringLiteral("новых"));
    };
    std::size_t unread_total = 0, unread_elsewhere = 0;
    // This shortcut holds only while there is no switcher. Once it exists, going back to one
    // mailbox has to run through the rest, so that the old items are removed and the list is
    // hidden.
    if (!mailbox_switch_ && all.size() <= 1) {
        // One mailbox or none: its address, and no list yet.
        for (MailboxSession* session : all) unread_total += session->unread_count();
        email_label_->setVisible(true);
        return unread_total;
    }
    finish_building();
    // Stays -1, which selects nothing, when `current` is null or not in the list.
    int current_index = -1;
    // Clearing and filling move the current index about; with the signals blocked, nobody hears of
    // these passing states.
    mailbox_switch_->blockSignals(true);
    mailbox_switch_->clear();
    for (MailboxSession* session : all) {
        QString item = mailbox_title(*session);
        // Where it lives, when that is not the first provider.
        if (!session->provider().empty() && home && session->provider() != *home)
            item += QStringLiteral(" (") + field_text(qs(session->provider())) + u')';
        const std::size_t unread = session->unread_count();
        unread_total += unread;
        // Taken before addItem(), the count is the index this item is about to get.
        if (session == current)
            current_index = mailbox_switch_->count();
        else
            unread_elsewhere += unread;
        if (unread > 0) item += QStringLiteral(" • ") + new_words(unread);
        mailbox_switch_->addItem(item);
        mailbox_switch_->setItemData(mailbox_switch_->count() - 1, item, Qt::AccessibleTextRole);
    }
    // Adding the first item to an empty list selects it by itself, so the index is set explicitly,
    // also when it is -1.
    mailbox_switch_->setCurrentIndex(current_index);
    mailbox_switch_->blockSignals(false);
    // One mailbox reads as its address; several as a list to choose from.
    const bool several = all.size() > 1;
    mailbox_switch_->setVisible(several);
    email_label_->setVisible(!several);
    mailbox_switch_->setAccessibleDescription(
        QStringLiteral("Открыто ящиков: %1").arg(static_cast<qulonglong>(all.size())));
    // What came to the others is in view whichever one is shown.
    const QString elsewhere =
        QStringLiteral("+%1 в других ящиках").arg(static_cast<qulonglong>(unread_elsewhere));
    others_new_label_->setText(elsewhere);
    others_new_label_->setAccessibleName(
        QStringLiteral("Новые письма в других ящиках: %1").arg(static_cast<qulonglong>(unread_elsewhere)));
    // With nothing unread elsewhere the text would say +0, so the label is hidden then.
    others_new_label_->setVisible(several && unread_elsewhere > 0);
    return unread_total;
}

// Sets every widget of the row from the arguments and the session, whatever state they were in.
// Calling it again therefore undoes a click the store has refused and a button that
// show_deleting() turned off. `store` is none while keeping is off, and `session` may be null.
void MailboxBar::show_keeping(MailboxSession* session, std::optional<KeptMailboxes::Store> store, bool busy) {
    // An empty optional equals no value, so keeping switched off also counts as a store that
    // cannot be used.
    const bool store_ok = store == KeptMailboxes::Store::available;
    const bool kept = session != nullptr && session->kept();
    // What the store holds: a change shows once the store has taken it.
    busy = store_ok && busy;
    keep_toggle_->setChecked(kept);
    // A mailbox that is gone cannot be newly kept or released here; «Забыть» is the way out for
    // it.
    keep_toggle_->setEnabled(store_ok && !busy && session != nullptr &&
                             session->access() != MailboxSession::Access::gone);
    keep_toggle_->setToolTip(tip_text(keep_tip(store)));
    label_edit_->setVisible(kept);
    // Text being typed is left alone: the field is refilled unless it has the focus and an edit
    // has begun. With the focus alone and nothing typed, a label changed elsewhere still appears.
    if (kept && (!label_edit_->hasFocus() || label_for_.isNull())) label_edit_->setText(qs(session->label()));
    // Offered for a kept mailbox, and for one that is gone even if it was never kept.
    forget_btn_->setVisible(kept ||
                            (session != nullptr && session->access() == MailboxSession::Access::gone));
    forget_btn_->setEnabled(!busy);
    // The same condition that the window checks before it asks about deleting. It also ends the
    // pause set by show_deleting(), provided the session is still ready.
    delete_mailbox_btn_->setEnabled(session != nullptr && session->ready());
    QString usage;
    if (session != nullptr && session->usage())
        usage = qs(format_fullness(session->usage()->used, session->usage()->quota));
    // Set even when empty, so that the fullness of the previous mailbox does not remain when this
    // one's is not known.
    usage_label_->setText(usage);
}

// Takes one finished line for each problem; an empty list hides the row. Each call also ends the
// wait begun by show_retrying(), so «Повторить» can be pressed again if something still did not
// open.
void MailboxBar::show_unopened(const QStringList& lines) {
    unopened_label_->setText(lines.join(QLatin1Char('\n')));
    unopened_label_->setToolTip(tip_text(
        QStringLiteral("Сохранённые ящики остаются в хранилище паролей. «Повторить» снова спросит хранилище, "
                       "например когда оно открыто")));
    kept_retry_btn_->setEnabled(true);
    unopened_row_->setVisible(!lines.isEmpty());
}

// Keeps a second press from starting another attempt during the first. The button stays off until
// show_unopened() is called.
void MailboxBar::show_retrying() {
    kept_retry_btn_->setEnabled(false);
}

// Lasts only until the next show_keeping(), which sets the button by the state of the session.
void MailboxBar::show_deleting() {
    delete_mailbox_btn_->setEnabled(false);
}

// `true` shows the tick in place of the caption, and `false` puts the ordinary caption back.
void MailboxBar::show_address_copied(bool copied) {
    if (copied)
        style::show_button_state(copy_btn_, QStringLiteral("✅"), QStringLiteral("Адрес скопирован"));
    else
        style::show_button_state(copy_btn_, QStringLiteral("Копировать"), QString());
}

void MailboxBar::focus_copy() {
    copy_btn_->setFocus(Qt::OtherFocusReason);
}

// Sends the label to the mailbox the typing began for; when nothing was typed, as on a bare Enter,
// to the one shown. `label_for_` is cleared before the signal, so that a handler leading back to
// show_current() does not send the same edit twice. Spaces around the text are cut off, and an
// empty text is sent as well, which removes the label.
void MailboxBar::_edit_label() {
    const QPointer<MailboxSession> edited = label_for_ ? label_for_ : shown_;
    label_for_ = nullptr;
    if (edited) emit label_edited(edited, label_edit_->text().trimmed());
}

}  // namespace skorvane
