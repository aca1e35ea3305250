// «Войти в ящик»: a mailbox made before, here or elsewhere, opened by its
// address and password. The provider is the one whose domains hold the
// address's; the user picks when both list it, and each is tried in turn
// when neither lists it any more.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "mailbox/mailbox_types.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace skorvane {

class Mailboxes;

class LoginForm : public QDialog {
    Q_OBJECT

public:
    LoginForm(Mailboxes* mailboxes, QWidget* parent);

    // Shows the form, empty, and asks each provider for its domains.
    void open_form();
    // The login failed everywhere it was tried: the form says why and keeps
    // what was typed.
    void refused(const QString& words);
    // The mailbox is open: the form goes and forgets the password.
    void made();

signals:
    // Log in as `address` with `password`, trying `providers` in this order.
    void wanted(const QString& address, const QString& password, const std::vector<std::size_t>& providers);

private:
    void _submit();
    void _note(const QString& text);
    // The choice of provider shows while the typed address is at a domain several list.
    void _show_provider_choice();

    Mailboxes* mailboxes_;
    QLineEdit* address_edit_ = nullptr;
    QLineEdit* password_edit_ = nullptr;
    QComboBox* provider_box_ = nullptr;
    QLabel* provider_label_ = nullptr;
    QPushButton* submit_btn_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    QLabel* note_ = nullptr;
    std::vector<std::optional<std::vector<std::string>>> domains_;
    std::vector<bool> answered_;
    bool submit_waiting_ = false;  // «Войти» was pressed before every list came
};

}  // namespace skorvane
