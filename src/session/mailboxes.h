// The open mailboxes and which one is current. Each lives in a MailboxSession
// at one of the providers; the mailboxes of a provider share its connection
// (one network thread, one budget of requests, its waits), and all of them
// share one cache of read messages and one reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "mailbox/mailbox_client.h"
#include "session/mailbox_session.h"

namespace skorvane {

class MessageCache;
class ServiceConnection;
class WorkerThread;

class GuiQueue;

class Mailboxes : public QObject {
    Q_OBJECT

public:
    struct Settings {
        // The transport and rhythm of every provider's clients; base and
        // hub_base name the first provider, mail.tm, the one "Создать" uses.
        MailboxClient::Settings client;
        // Where else mailboxes can be made, after it.
        std::vector<Provider> other_providers;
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

    // Loads the network module on the reader, so that the first request finds
    // it in memory and waits only for its session's set-up. Nothing loads it
    // before: a window calls this once it is on screen.
    void prepare();

    // Starts a new mailbox: it is added, and made current, once the service has
    // registered it (added(), current_changed()); creation_failed() otherwise.
    // False, with nothing started, while one is being created, when as many
    // as allowed are open, or while the service's wait before a new mailbox
    // runs (after a creation refused with rate_limited; creation_possible()
    // says when it is over).
    // At provider `provider` (an index into providers()), as `wanted` says.
    bool create(std::size_t provider = 0, NewAccount wanted = {});
    // Opens a mailbox kept from before: listed at once (added()), it logs in
    // meanwhile, at the provider it was made at (the first when the account
    // names none). Null when as many as allowed are open, or when its provider is
    // not one of providers().
    MailboxSession* restore(MailboxSession::KeptAccount account);
    bool creating() const { return pending_ != nullptr; }
    // Opens a mailbox made before, here or elsewhere, by its address and
    // password at `provider`: added and made current once logged in (added(),
    // current_changed()), not kept; existing_failed() otherwise, and nothing
    // is left of it. False, with nothing started, while one is being opened
    // or when as many as allowed are open.
    bool open_existing(std::size_t provider, std::string address, std::string password);
    // Time left of the provider's wait before a new mailbox, zero when none.
    std::chrono::seconds creation_wait_left(std::size_t provider = 0) const;

    const std::vector<Provider>& providers() const { return providers_; }
    // Asks the provider for its domains: domains_listed() or domains_failed().
    void list_domains(std::size_t provider);
    bool full() const { return open_.size() >= settings_.most_open; }

    // Removes `session` from the program (not from the service); the one after
    // it, or before it, becomes current. With a `grace`, it is only suspended
    // that long, its account and list kept, and take_back() opens it again
    // without a new login; then it goes for good (let_go()).
    void close(MailboxSession* session, std::chrono::milliseconds grace = std::chrono::milliseconds(0));
    // Opens the mailbox closed last within its grace again, as it was, and
    // makes it current; null when there is none.
    MailboxSession* take_back();
    // The address of the mailbox take_back() would open, "" when none.
    std::string closed_last() const;
    void set_current(MailboxSession* session);
    MailboxSession* current() const { return current_; }
    const std::vector<MailboxSession*>& all() const { return open_; }
    int index_of(const MailboxSession* session) const;
    std::size_t most_open() const { return settings_.most_open; }

    // Ends every session's requests and the connection, and cancels the
    // readings (their results are dropped, a parse under way gives up): it
    // returns at once, and the reader's end waits only for what a cancelled
    // job still has to finish. The sessions stay until destroyed.
    void shut_down();

signals:
    void added(MailboxSession* session);
    // `provider` is where the creation was tried.
    void creation_failed(const Failure& failure, std::size_t provider);
    void domains_listed(std::size_t provider, const std::vector<std::string>& domains);
    void domains_failed(std::size_t provider, const Failure& failure);
    // A login of open_existing() at `provider` failed.
    void existing_failed(const Failure& failure, std::size_t provider);
    // `session` is about to go: nothing of it is to be shown any more.
    void closing(MailboxSession* session);
    void current_changed(MailboxSession* session);
    // The service's wait before a new mailbox is over: "Создать" works again.
    void creation_possible();
    // A mailbox closed with a grace is gone for good.
    void let_go(const std::string& address);

private:
    std::unique_ptr<MailboxSession> _make(std::size_t provider);
    void _tell_when_creation_possible(std::size_t provider);

    const Settings settings_;
    const std::vector<Provider> providers_;
    // One for each provider: its mailboxes' connection, and a client without
    // a mailbox that lists its domains (made when first asked).
    std::vector<std::shared_ptr<ServiceConnection>> connections_;
    std::vector<std::unique_ptr<MailboxClient>> listers_;
    std::vector<Request> domain_lists_;  // by provider, the listing under way
    std::shared_ptr<GuiQueue> gui_;
    std::shared_ptr<MessageCache> cache_;
    std::shared_ptr<WorkerThread> reader_;  // started with the first mailbox
    std::vector<MailboxSession*> open_;     // children of this object
    MailboxSession* pending_ = nullptr;
    MailboxSession* joining_ = nullptr;  // open_existing()'s, until it is logged in
    // Closed with a grace and not gone yet, the last closed at the end.
    std::vector<MailboxSession*> closed_;
    // Ends `session` for good: its requests, its cached messages, the object.
    void _end(MailboxSession* session);
    MailboxSession* current_ = nullptr;
    std::uint64_t serial_ = 0;
};

}  // namespace skorvane
