// Mailboxes the user chose to keep, in the desktop's secret store (the Secret
// Service, through qtkeychain) and nowhere else: one item a mailbox (address,
// password, account id, label, creation time, provider) and one with the list
// of them and which was current. Without a secret store nothing is kept at all.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "session/mailbox_session.h"

namespace skorvane {

class Mailboxes;

class KeptMailboxes : public QObject {
    Q_OBJECT

public:
    enum class Store {
        unknown,     // not looked at yet
        available,
        no_service,  // no Secret Service on the session bus
        no_backend,  // qtkeychain has no backend for this desktop
        failed,      // the store answered with an error
    };

    // `service` names the program's items in the store.
    KeptMailboxes(Mailboxes* mailboxes, QString service, QObject* parent = nullptr);
    ~KeptMailboxes() override;

    // Looks for the store and opens the kept mailboxes again; store_changed()
    // says what was found, restored() when every kept one is open.
    void start();
    Store store() const { return store_; }

    // Keeps `session` (or no longer), with its label, in the store.
    void keep(MailboxSession* session, bool kept);
    // Takes `session` out of the store and closes it.
    void forget(MailboxSession* session);
    // Processes events until every write is done, at most `timeout_ms`.
    void wait_written(int timeout_ms);
    std::size_t pending() const { return pending_; }

signals:
    void store_changed(Store store);
    void restored();
    // A write or removal the store refused.
    void write_failed(const QString& reason);

private:
    struct Index {
        std::vector<std::string> addresses;
        std::string current;
    };
    void _watch(MailboxSession* session);
    void _read_index();
    void _read_next(std::size_t at, std::vector<MailboxSession::KeptAccount> found);
    void _write_item(const MailboxSession& session);
    void _remove_item(const std::string& address);
    void _write_index();
    void _note_current(MailboxSession* session);

    // Store jobs: `done(error, data)` on the GUI thread while this lives.
    void _read(const QString& key, std::function<void(int, QByteArray)> done);
    void _write(const QString& key, const QByteArray& data);
    void _remove(const QString& key);
    void _set_store(Store store);

    Mailboxes* mailboxes_;
    const QString service_;
    Store store_ = Store::unknown;
    bool asking_ = false;  // the bus is being asked whether the store is there
    Index index_;
    std::size_t pending_ = 0;
    bool restoring_ = false;
};

}  // namespace skorvane
