/*
 * Collects the name, service, domain and password of a new mailbox and hands them on by the
 * `wanted` signal; it makes nothing itself. open_form readies the fields and asks the chosen
 * service for its domains; the answer comes back as a signal and counts only if that service is
 * still the chosen one. After `wanted` the form stays open: made hides it, refused adds a note for
 * another try. The service and domain last submitted are remembered for the next opening.
 */
#include "ui/create_form.h"

#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mailbox/address_name.h"
#include "mailbox/random_text.h"
#include "session/mailboxes.h"
#include "ui/failure_words.h"
#include "ui/outside_text.h"
#include "ui/std_text.h"
#include "ui/style.h"

namespace skorvane {

namespace {

// The raw domain behind an entry of the list, as it is sent.
constexpr int raw_role = Qt::UserRole;

template <typename W>
W* named(W* widget, const char* name, const QString& spoken) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setAccessibleName(spoken);
    return widget;
}

}  // namespace

CreateForm::CreateForm(Mailboxes* mailboxes, QWidget* parent) : QDialog(parent), mailboxes_(mailboxes) {
    setObjectName(QStringLiteral("create_form"));
    setWindowTitle(QStringLiteral("Новая почта"));
    setModal(false);
    // A dialog's frame: a title and a close button, nothing to minimise or
    // maximise. (Without a customised frame the window manager adds them.)
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    name_edit_ = named(new QLineEdit(this), "create_name", QStringLiteral("Имя"));
    name_edit_->setPlaceholderText(QStringLiteral("пусто — случайное"));
    name_edit_->setMaxLength(static_cast<int>(longest_name));
    domain_box_ = named(new QComboBox(this), "create_domain", QStringLiteral("Домен"));
    // The width is reckoned from the 16 characters below, not from the entries, so a long domain
    // coming in later does not widen the form.
    domain_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    domain_box_->setMinimumContentsLength(16);
    provider_box_ = named(new QComboBox(this), "create_provider", QStringLiteral("Сервис"));
    // The place in this box is the service's number in list_domains, `wanted` and the domain
    // signals, so the entries must keep the order of providers(). The box is filled before its
    // signal is connected: the first entry becomes current at once and would otherwise ask for
    // domains while the form is still being built.
    for (const Provider& provider : mailboxes_->providers())
        provider_box_->addItem(field_text(qs(provider.name)));
    password_edit_ = named(new QLineEdit(this), "create_password", QStringLiteral("Пароль"));
    password_edit_->setToolTip(
        tip_text(QStringLiteral("Сервис не даёт сменить пароль: он виден только здесь, скопируйте его")));
    copy_password_btn_ = named(new QPushButton(QStringLiteral("Копировать"), this), "create_copy_password",
                               QStringLiteral("Копировать пароль"));
    // A dialog's buttons are auto-default: one that gets the focus would take the place of
    // "Создать" as the default button.
    copy_password_btn_->setAutoDefault(false);
    const QString never_changes =
        QStringLiteral("Пароль нельзя изменить; скопировать его можно и потом: «⋯» → «Копировать пароль»");
    auto* password_note = named(new QLabel(never_changes, this), "create_password_note", never_changes);
    password_note->setWordWrap(true);
    password_note->setFont(style::font(style::text_family, 12));
    style::set_text_color(password_note, style::muted);
    note_ = named(new QLabel(this), "create_note", QStringLiteral("Подсказка"));
    note_->setWordWrap(true);
    note_->setTextFormat(Qt::PlainText);
    note_->hide();
    submit_btn_ = named(new QPushButton(QStringLiteral("Создать"), this), "create_submit",
                        QStringLiteral("Создать почту с этим адресом"));
    submit_btn_->setDefault(true);
    // "Отмена" closes the form, as Escape does.
    auto* cancel = named(new QPushButton(QStringLiteral("Отмена"), this), "create_cancel",
                         QStringLiteral("Отмена: закрыть форму"));
    cancel->setAutoDefault(false);
    // A mailbox made before is opened, not made again.
    auto* log_in = named(new QPushButton(QStringLiteral("Войти в ящик…"), this), "create_login",
                         QStringLiteral("Войти в ящик, созданный раньше, по адресу и паролю"));
    log_in->setAutoDefault(false);

    auto* password_row = new QHBoxLayout;
    password_row->addWidget(password_edit_, 1);
    password_row->addWidget(copy_password_btn_);
    auto* fields = new QFormLayout;
    // Each label's "&" marks its mnemonic, Alt with the letter after it,
    // which moves to the label's field.
    const auto label = [this](const QString& text, QWidget* field) {
        auto* made = new QLabel(text, this);
        made->setBuddy(field);
        return made;
    };
    fields->addRow(label(QStringLiteral("&Имя"), name_edit_), name_edit_);
    fields->addRow(label(QStringLiteral("&Домен"), domain_box_), domain_box_);
    fields->addRow(label(QStringLiteral("&Сервис"), provider_box_), provider_box_);
    fields->addRow(label(QStringLiteral("&Пароль"), password_edit_), password_row);
    fields->addRow(QString(), password_note);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(log_in);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(submit_btn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(note_);
    layout->addLayout(buttons);

    connect(provider_box_, &QComboBox::currentIndexChanged, this, [this] { _ask_domains(); });
    connect(copy_password_btn_, &QPushButton::clicked, this, &CreateForm::_copy_password);
    connect(submit_btn_, &QPushButton::clicked, this, &CreateForm::_submit);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(log_in, &QPushButton::clicked, this, [this] {
        hide();
        emit log_in_asked();
    });
    connect(mailboxes_, &Mailboxes::domains_listed, this, &CreateForm::_show_domains);
    // A late failure is dropped once the user has moved on: with service 0 asked and 1 now chosen,
    // the answer for 0 must not wipe the domains of 1. For the chosen service the box gets one
    // entry with empty data, so the form can still be submitted.
    connect(mailboxes_, &Mailboxes::domains_failed, this,
            [this](std::size_t provider, const Failure& failure) {
                if (static_cast<int>(provider) != provider_box_->currentIndex()) return;
                domain_box_->clear();
                domain_box_->addItem(QStringLiteral("самый новый"), QString());
                _note(QStringLiteral("Домены не получены: ") + failure_words(failure));
            });
}

void CreateForm::open_form() {
    note_->hide();
    // A fresh one each time: the one shown before belongs to the mailbox made with it.
    password_edit_->setText(QString::fromLatin1(random_text(12, letters_and_digits)));
    // Silenced, because a change of index would ask for the domains through its signal and the
    // call below would ask again. That call is needed in any case: setting the index the box
    // already has gives no signal.
    provider_box_->blockSignals(true);
    provider_box_->setCurrentIndex(last_provider_);
    provider_box_->blockSignals(false);
    _ask_domains();
    show();
    raise();
    activateWindow();
    name_edit_->setFocus(Qt::OtherFocusReason);
    name_edit_->selectAll();
}

void CreateForm::_ask_domains() {
    domain_box_->clear();
    // Until the list is in, the newest is what a creation gets.
    domain_box_->addItem(QStringLiteral("самый новый"), QString());
    // -1 when the box has no services; cast to an unsigned number it would become a huge one, so
    // nothing is asked then.
    const int provider = provider_box_->currentIndex();
    if (provider >= 0) mailboxes_->list_domains(static_cast<std::size_t>(provider));
}

void CreateForm::_show_domains(std::size_t provider, const std::vector<std::string>& domains) {
    if (static_cast<int>(provider) != provider_box_->currentIndex()) return;
    domain_box_->clear();
    for (const std::string& domain : domains) {
        domain_box_->addItem(QStringLiteral("@") + field_text(qs(domain)), qs(domain));
        // Matched by the raw domain, not the text shown. The entry just added is the last: the
        // third one in has index 2. With no match the first stays current, as Qt selects the first
        // entry put into an empty box.
        if (qs(domain) == last_domain_) domain_box_->setCurrentIndex(domain_box_->count() - 1);
    }
    if (domains.empty()) {
        domain_box_->addItem(QStringLiteral("самый новый"), QString());
        _note(QStringLiteral("Сервис не предлагает доменов"));
    }
}

// An empty name passes unchecked. A typed one goes through address_name, whose result is sent in
// place of the typed text; without a result nothing is emitted and the remembered choices stay as
// they were.
void CreateForm::_submit() {
    const QString typed = name_edit_->text();
    NewAccount account;
    if (!typed.isEmpty()) {
        const std::optional<std::string> name = address_name(typed.toStdString());
        if (!name) {
            _note(allowed_name_words());
            _select_name();
            return;
        }
        account.name = *name;
    }
    account.domain = domain_box_->currentData(raw_role).toString().toStdString();
    account.password = password_edit_->text().toStdString();
    last_provider_ = std::max(0, provider_box_->currentIndex());
    // "самый новый" has empty data and does not overwrite the remembered domain, so the last one
    // really chosen is selected again when a list has it.
    if (!account.domain.empty()) last_domain_ = QString::fromStdString(account.domain);
    // Hidden before the signal: a listener that answers at once through refused writes into this
    // same note, and hiding it afterwards would lose the words.
    note_->hide();
    emit wanted(static_cast<std::size_t>(last_provider_), account);
}

void CreateForm::refused(const Failure& failure, const QString& words) {
    _note(words);
    if (failure.kind == FailureKind::address_taken || failure.kind == FailureKind::address_refused)
        _select_name();
}

// The name is cleared only here, so one that was refused or left by "Отмена" is still there,
// selected, at the next opening.
void CreateForm::made() {
    note_->hide();
    name_edit_->clear();
    hide();
    // The keyboard goes back to the window, where the new address is.
    if (QWidget* window = parentWidget()) window->activateWindow();
}

void CreateForm::_copy_password() {
    // Takes what the field holds now, edits included: the same text _submit would send.
    QGuiApplication::clipboard()->setText(password_edit_->text());
    _note(QStringLiteral("Пароль скопирован"));
}

void CreateForm::_note(const QString& text) {
    note_->setText(text);
    note_->show();
}

void CreateForm::_select_name() {
    name_edit_->setFocus(Qt::OtherFocusReason);
    name_edit_->selectAll();
}

}  // namespace skorvane
