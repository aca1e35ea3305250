// The compact form behind "▾": a new mailbox with the name, domain, provider
// and password the user chose. It remembers the provider and domain last used
// while the program runs, and nothing beyond.
#pragma once

#include <cstddef>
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

class CreateForm : public QDialog {
    Q_OBJECT

public:
    CreateForm(Mailboxes* mailboxes, QWidget* parent);

    // Shows the form with a fresh random password and the provider's domains.
    void open_form();
    // The service refused what was sent: the form says why and stays, the
    // name selected when it was the name.
    void refused(const Failure& failure, const QString& words);
    // The mailbox was made: the form goes, remembering provider and domain.
    void made();

signals:
    // What the user asked for, the name checked and lowered.
    void wanted(std::size_t provider, const NewAccount& account);
    // The user has a mailbox already and wants to open it instead.
    void log_in_asked();

private:
    void _show_domains(std::size_t provider, const std::vector<std::string>& domains);
    void _ask_domains();
    void _submit();
    void _copy_password();
    void _note(const QString& text);
    void _select_name();

    Mailboxes* mailboxes_;
    QLineEdit* name_edit_ = nullptr;
    QComboBox* domain_box_ = nullptr;
    QComboBox* provider_box_ = nullptr;
    QLineEdit* password_edit_ = nullptr;
    QPushButton* copy_password_btn_ = nullptr;
    QPushButton* submit_btn_ = nullptr;
    QLabel* note_ = nullptr;
    // Remembered for the run only.
    int last_provider_ = 0;
    QString last_domain_;
};

}  // namespace skorvane
