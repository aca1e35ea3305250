// Mailboxes the user chose to keep, in the desktop's secret store (the Secret
// Service, through qtkeychain) and nowhere else: one item a mailbox (address,
// password, account id, label, creation time, provider) and one with the list
// of them and which was current. Without a secret store nothing is kept at all.
//
// The list is the only record of what is kept, so it is never written from
// what this run merely failed to read: it is written only once it has been
// read in this run, and it is read again just before every write, which
// changes only the one entry the write is about (another instance's entries
// stay). A listed mailbox whose item cannot be read, or cannot be opened,
// stays listed and is offered again (unopened(), retry()).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "session/mailbox_session.h"

class QDBusPendingCallWatcher;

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
        locked,      // the store is locked, and was not unlocked when asked
        failed,      // the store answered with an error
        damaged,     // the list of kept mailboxes cannot be understood
    };
    // Why a listed mailbox is not open, or a change was not written.
    enum class Problem {
        locked,            // its item is in a locked part of the store
        failed,            // the store answered with an error
        damaged,           // its item holds no mailbox
        missing,           // listed, but there is no item for it
        unknown_provider,  // made at a provider this program does not know
        too_many,          // as many mailboxes as allowed are open
    };
    struct Unopened {
        std::string address;
        Problem problem = Problem::failed;
        std::string provider;  // the unknown provider's name
    };

    // `service` names the program's items in the store.
    KeptMailboxes(Mailboxes* mailboxes, QString service, QObject* parent = nullptr);
    ~KeptMailboxes() override;

    // Looks for the store and opens the kept mailboxes again; store_changed()
    // says what was found, restored() when every kept one that could be read
    // is open.
    void start();
    // Asks the store again after it failed, and reads again the listed
    // mailboxes it could not open; restored() follows.
    void retry();
    Store store() const { return store_; }
    // The listed mailboxes that are not open, and why.
    const std::vector<Unopened>& unopened() const { return unopened_; }

    // Keeps `session` (or no longer), with its label, in the store: its kept()
    // changes once the store has taken it, keep_done() then, keep_failed() and
    // nothing changed otherwise.
    void keep(MailboxSession* session, bool kept);
    // Whether a change of `session`'s keeping is being written.
    bool busy(const MailboxSession* session) const;
    // Takes `session` out of the store and closes it; `done(true)` once it is
    // closed. When the store refuses, it stays open and kept (`done(false)`),
    // unless `close_anyway`.
    void forget(MailboxSession* session, std::function<void(bool)> done = {}, bool close_anyway = false);
    // Processes events until every write is done, at most `timeout_ms`.
    void wait_written(int timeout_ms);
    std::size_t pending() const { return pending_ + edits_.size() + (editing_ ? 1 : 0); }

signals:
    void store_changed(Store store);
    void restored();
    void unopened_changed();
    void keep_done(MailboxSession* session, bool kept);
    void keep_failed(MailboxSession* session, bool kept, Problem problem);
    // A write or removal the store refused.
    void write_failed(const QString& reason);

private:
    struct Index {
        std::vector<std::string> addresses;
        std::string current;
    };
    // What a read of one item came to.
    enum class Read { ok, absent, locked, failed, no_backend, damaged };
    static Problem _problem_of(Read read);
    // A change of the list: read it, `apply`, write it back.
    struct Edit {
        std::function<void(Index&)> apply;
        std::function<void(bool ok, Problem problem)> done;
    };

    void _watch(MailboxSession* session);
    void _open_kept(bool starting);
    void _read_next(std::size_t at, std::vector<std::string> addresses, std::vector<Unopened> unopened,
                    bool starting);
    void _finish_restoring(std::vector<Unopened> unopened, bool starting);
    void _note_current(MailboxSession* session);
    void _edit_index(Edit edit);
    void _run_edit();
    void _write_index(const Index& index, std::function<void(bool ok)> done);
    void _set_keeping(MailboxSession* session, bool kept, std::function<void(bool ok, Problem problem)> done);

    // Store jobs: `done(...)` on the GUI thread while this lives.
    void _read_item(const QString& key, std::function<void(Read, QByteArray)> done);
    void _read_index(std::function<void(Read, Index)> done);
    void _absent_or_locked(const QString& key, std::function<void(Read)> done);
    // Why a write was refused: whether the collection written to is locked.
    void _why_refused(std::function<void(Problem)> done);
    // Asks the Secret Service itself, past qtkeychain.
    void _ask_store(const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments, std::function<void(QDBusPendingCallWatcher*)> done);
    void _write(const QString& key, const QByteArray& data, std::function<void(bool ok)> done = {});
    void _remove(const QString& key, std::function<void(bool ok)> done = {});
    QByteArray _item_of(const MailboxSession& session) const;
    bool _known_provider(const std::string& provider) const;
    void _set_store(Store store);

    Mailboxes* mailboxes_;
    const QString service_;
    Store store_ = Store::unknown;
    bool asking_ = false;  // the bus is being asked whether the store is there
    Index index_;          // as last read or written
    std::vector<Unopened> unopened_;
    std::size_t pending_ = 0;
    bool restoring_ = false;
    std::deque<Edit> edits_;
    bool editing_ = false;
    std::vector<QPointer<MailboxSession>> busy_;
    const MailboxSession* setting_ = nullptr;  // its kept() is being set from here
};

}  // namespace skorvane
