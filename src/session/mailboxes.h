// The open mailboxes and which one is current. Each lives in a MailboxSession;
// they share one connection to the service (one network thread, one budget of
// requests), one cache of read messages and one reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>

#include "mailbox/mailbox_client.h"
#include "session/mailbox_session.h"

namespace skorvane {

class MessageCache;
class ServiceConnection;
class WorkerThread;

class Mailboxes : public QObject {
    Q_OBJECT

public:
    struct Settings {
        MailboxClient::Settings client;
        MailboxSession::Settings session;
        // The most mailboxes open at once.
        std::size_t most_open = 20;
        // The bound of the read messages kept for all mailboxes together.
        std::size_t cache_bytes = std::size_t{64} << 20;
        // Threads that read messages: a large one being read does not hold up
        // the ordinary ones after it.
        unsigned readers = 2;
    };

    explicit Mailboxes(Settings settings, QObject* parent = nullptr);
    ~Mailboxes() override;

    // Starts a new mailbox: it is added, and made current, once the service has
    // registered it (added(), current_changed()); creation_failed() otherwise.
    // False, with nothing started, while one is being created, when as many
    // as allowed are open, or while the service's wait before a new mailbox
    // runs (after a creation refused with rate_limited; creation_possible()
    // says when it is over).
    bool create();
    // Opens a mailbox kept from before: listed at once (added()), it logs in
    // meanwhile. Null when as many as allowed are open.
    MailboxSession* restore(MailboxSession::KeptAccount account);
    bool creating() const { return pending_ != nullptr; }
    // Time left of the service's wait before a new mailbox, zero when none.
    std::chrono::seconds creation_wait_left() const;
    bool full() const { return open_.size() >= settings_.most_open; }

    // Removes `session` from the program (not from the service); the one after
    // it, or before it, becomes current.
    void close(MailboxSession* session);
    void set_current(MailboxSession* session);
    MailboxSession* current() const { return current_; }
    const std::vector<MailboxSession*>& all() const { return open_; }
    int index_of(const MailboxSession* session) const;
    std::size_t most_open() const { return settings_.most_open; }

    // Ends every session's requests and the connection, and lets go of the
    // readings still running (their results are dropped): it returns at once
    // and the process may end without waiting for them. The sessions stay
    // until destroyed.
    void shut_down();

signals:
    void added(MailboxSession* session);
    void creation_failed(const Failure& failure);
    // `session` is about to go: nothing of it is to be shown any more.
    void closing(MailboxSession* session);
    void current_changed(MailboxSession* session);
    // The service's wait before a new mailbox is over: "Создать" works again.
    void creation_possible();

private:
    std::unique_ptr<MailboxSession> _make();
    void _tell_when_creation_possible();

    const Settings settings_;
    std::shared_ptr<ServiceConnection> connection_;
    std::shared_ptr<MessageCache> cache_;
    std::shared_ptr<WorkerThread> reader_;  // started with the first mailbox
    std::vector<MailboxSession*> open_;     // children of this object
    MailboxSession* pending_ = nullptr;
    MailboxSession* current_ = nullptr;
    std::uint64_t serial_ = 0;
};

}  // namespace skorvane
