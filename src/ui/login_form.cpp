/*
 * Runs a non-modal login dialog that checks the typed address and password, works out which
 * providers to try and emits the attempt as a signal instead of logging in itself. Opening it
 * resets the per-provider state and requests the domain lists; answers come back as Mailboxes
 * signals and fill domains_ and answered_, both indexed by provider. A submit made too early is
 * remembered and replayed by the last answer. Once wanted is emitted, the submit button stays off
 * until refused, made or a new open_form enables it.
 */
#include "ui/login_form.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "session/mailboxes.h"
#include "session/provider_choice.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"

namespace skorvane {


// mailboxes must not be null, as its provider list is read during construction. Until open_form
// sizes answered_, that vector is empty and incoming answers are ignored.
LoginForm::LoginForm(Mailboxes* mailboxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), mailboxes_(mailboxes) {
    setObjectName(QStringLiteral("login_form"));
    setWindowTitle(QStringLiteral("Войти в ящик"));
    setModal(false);

    address_edit_ = new QLineEdit(this);
    address_edit_->setObjectName(QStringLiteral("login_address"));
    address_edit_->setAccessibleName(QStringLiteral("Адрес"));
    address_edit_->setPlaceholderText(QStringLiteral("имя@домен"));
    address_edit_->setMaxLength(320);
    password_edit_ = new QLineEdit(this);
    password_edit_->setObjectName(QStringLiteral("login_password"));
    password_edit_->setAccessibleName(QStringLiteral("Пароль"));
    password_edit_->setEchoMode(QLineEdit::Password);
    password_edit_->setMaxLength(256);
    provider_box_ = new QComboBox(this);
    provider_box_->setObjectName(QStringLiteral("login_provider"));
    provider_box_->setAccessibleName(QStringLiteral("Сервис"));
    // Rows follow the order of providers(), so a row number doubles as the provider index that
    // _submit reads back.
    for (const Provider& provider : mailboxes_->providers()) provider_box_->addItem(field_text(qs(provider.name)));
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("login_note"));
    note_->setWordWrap(true);
    // Keeps QLabel from rendering markup in a refusal's words as rich text.
    note_->setTextFormat(Qt::PlainText);
    note_->hide();
    submit_btn_ = new QPushButton(QStringLiteral("Войти"), this);
    submit_btn_->setObjectName(QStringLiteral("login_submit"));
    submit_btn_->setDefault(true);
    cancel_btn_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_btn_->setObjectName(QStringLiteral("login_cancel"));
    // Push buttons in a dialog are auto-default, and a focused one takes over as the default; this
    // leaves that role with the submit button.
    cancel_btn_->setAutoDefault(false);

    auto* fields = new QFormLayout;
    auto* address_label = new QLabel(QStringLiteral("&Адрес"), this);
    address_label->setBuddy(address_edit_);
    auto* password_label = new QLabel(QStringLiteral("&Пароль"), this);
    password_label->setBuddy(password_edit_);
    provider_label_ = new QLabel(QStringLiteral("&Сервис"), this);
    provider_label_->setBuddy(provider_box_);
    fields->addRow(address_label, address_edit_);
    fields->addRow(password_label, password_edit_);
    fields->addRow(provider_label_, provider_box_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_btn_);
    buttons->addWidget(submit_btn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(note_);
    layout->addLayout(buttons);

    connect(submit_btn_, &QPushButton::clicked, this, &LoginForm::_submit);
    connect(cancel_btn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(address_edit_, &QLineEdit::textChanged, this, &LoginForm::_show_provider_choice);
    // Counts a provider as answered, whether its list came or failed. With two providers and a
    // submit waiting, the first answer gives {true, false} and nothing is sent; the second
    // completes the set and runs _submit again, with the fields as they are by then.
    auto answered = [this](std::size_t provider) {
        if (provider >= answered_.size()) return;
        answered_[provider] = true;
        _show_provider_choice();
        if (submit_waiting_ && std::all_of(answered_.begin(), answered_.end(), [](bool a) { return a; })) {
            submit_waiting_ = false;
            _submit();
        }
    };
    connect(mailboxes_, &Mailboxes::domains_listed, this,
            [this, answered](std::size_t provider, const std::vector<std::string>& domains) {
                // Stored before answered() runs, because that call may submit at once and read
                // domains_.
                if (provider < domains_.size()) domains_[provider] = domains;
                answered(provider);
            });
    // The entry in domains_ is left as it was, so a provider that fails cannot hold up a waiting
    // submit.
    connect(mailboxes_, &Mailboxes::domains_failed, this,
            [answered](std::size_t provider, const Failure&) { answered(provider); });
    // Cancel, Escape and the window's close button all end in rejected. Dropping the waiting
    // submit keeps a late list from logging in after the user has backed out.
    connect(this, &QDialog::rejected, this, [this] {
        submit_waiting_ = false;
        password_edit_->clear();
    });
}

void LoginForm::open_form() {
    note_->hide();
    submit_waiting_ = false;
    submit_btn_->setEnabled(true);
    const std::size_t count = mailboxes_->providers().size();
    // Both vectors are reset before any request goes out, so an answer finds its slot ready and is
    // not wiped afterwards.
    domains_.assign(count, std::nullopt);
    answered_.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) mailboxes_->list_domains(i);
    provider_label_->hide();
    provider_box_->hide();
    show();
    raise();
    activateWindow();
    address_edit_->setFocus(Qt::OtherFocusReason);
    address_edit_->selectAll();
}

void LoginForm::_show_provider_choice() {
    const bool both = providers_listing(address_edit_->text().trimmed().toStdString(), domains_).size() > 1;
    provider_label_->setVisible(both);
    provider_box_->setVisible(both);
}

void LoginForm::_submit() {
    const QString address = address_edit_->text().trimmed();
    const QString password = password_edit_->text();
    // The second test turns away input such as @example.org, which has no name before the domain.
    if (domain_of(address.toStdString()).empty() || address.startsWith(u'@')) {
        _note(QStringLiteral("Введите адрес целиком: имя@домен"));
        address_edit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (password.isEmpty()) {
        _note(QStringLiteral("Введите пароль"));
        password_edit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The lists decide where it goes; the form waits for them a moment.
    if (!std::all_of(answered_.begin(), answered_.end(), [](bool a) { return a; })) {
        submit_waiting_ = true;
        submit_btn_->setEnabled(false);
        _note(QStringLiteral("Проверка домена..."));
        return;
    }
    std::vector<std::size_t> order = providers_for(address.toStdString(), domains_);
    if (providers_listing(address.toStdString(), domains_).size() > 1) {
        // The user's pick replaces the computed order: row 1 gives {1}, so no other provider is
        // tried. currentIndex() is -1 when nothing is selected, which max turns into 0.
        order = {static_cast<std::size_t>(std::max(0, provider_box_->currentIndex()))};
    }
    submit_btn_->setEnabled(false);
    _note(QStringLiteral("Вход..."));
    emit wanted(address, password, order);
}

void LoginForm::refused(const QString& words) {
    submit_btn_->setEnabled(true);
    _note(words);
    password_edit_->setFocus(Qt::OtherFocusReason);
    password_edit_->selectAll();
}

// hide() does not emit rejected, so the password has to be cleared here as well.
void LoginForm::made() {
    note_->hide();
    submit_btn_->setEnabled(true);
    address_edit_->clear();
    password_edit_->clear();
    hide();
    if (QWidget* window = parentWidget()) window->activateWindow();
}

void LoginForm::_note(const QString& text) {
    note_->setText(text);
    note_->show();
}

}  // namespace skorvane
