#include "session/mailboxes.h"

#include <algorithm>
#include <optional>

#include <QTimer>

#include "mailbox/http_session.h"
#include "mailbox/service_connection.h"

#include "session/gui_queue.h"
#include "session/message_cache.h"
#include "session/worker_thread.h"

namespace skorvane {

namespace {

std::vector<Provider> providers_of(const Mailboxes::Settings& settings) {
    std::vector<Provider> all = {Provider{"mail.tm", settings.client.base, settings.client.hub_base}};
    all.insert(all.end(), settings.other_providers.begin(), settings.other_providers.end());
    return all;
}

}  // namespace

Mailboxes::Mailboxes(Settings settings, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      providers_(providers_of(settings_)),
      gui_(std::make_shared<GuiQueue>(this)),
      cache_(std::make_shared<MessageCache>(settings_.cache_bytes)) {
    // A provider's requests never go out on another's connection, nor count
    // against another's budget.
    for (std::size_t i = 0; i < providers_.size(); ++i) {
        connections_.push_back(
            std::make_shared<ServiceConnection>(MailboxClient::connection_options(settings_.client)));
        listers_.emplace_back();
    }
}

void Mailboxes::prepare() {
    if (!reader_) reader_ = std::make_shared<WorkerThread>(settings_.readers);
    reader_->post([] { HttpSession::load_module(); });
}

Mailboxes::~Mailboxes() {
    shut_down();
    // The sessions are children, destroyed after this; the readers' last
    // results find their queues closed.
}

std::unique_ptr<MailboxSession> Mailboxes::_make(std::size_t provider) {
    if (!reader_) reader_ = std::make_shared<WorkerThread>(settings_.readers);
    const Provider& at = providers_[provider];
    MailboxClient::Settings client = settings_.client;
    client.base = at.base;
    client.hub_base = at.hub_base;
    // Never the last owner of the reader: a job may drop this on the reader.
    client.read_large = [reader = std::weak_ptr<WorkerThread>(reader_)](std::function<void()> job) {
        if (const auto alive = reader.lock()) alive->post(std::move(job));
    };
    MailboxSession::Settings session = settings_.session;
    session.live_push = session.live_push && !at.hub_base.empty();
    auto made = std::make_unique<MailboxSession>(
        ++serial_, std::make_unique<MailboxClient>(client, connections_[provider]), cache_, reader_, session);
    made->set_provider(at.name);
    return made;
}

std::chrono::seconds Mailboxes::creation_wait_left(std::size_t provider) const {
    if (provider >= connections_.size()) return std::chrono::seconds(0);
    return connections_[provider]->creation_wait_left();
}

void Mailboxes::list_domains(std::size_t provider) {
    if (provider >= providers_.size()) return;
    if (!listers_[provider]) {
        MailboxClient::Settings client = settings_.client;
        client.base = providers_[provider].base;
        client.hub_base = providers_[provider].hub_base;
        listers_[provider] = std::make_unique<MailboxClient>(client, connections_[provider]);
    }
    if (domain_lists_.size() < providers_.size()) domain_lists_.resize(providers_.size());
    Request& listing = domain_lists_[provider];
    listing =
        listers_[provider]->list_domains([gui = gui_, this, provider](Result<std::vector<std::string>> got) {
            // Runs on the GUI thread only while this lives: the queue is closed first.
            gui->post(0, [this, provider, listed = std::move(got)] {
                if (listed.ok()) {
                    emit domains_listed(provider, listed.value());
                } else {
                    emit domains_failed(provider, listed.failure());
                }
            });
        });
}

bool Mailboxes::create(std::size_t provider, NewAccount wanted) {
    if (provider >= providers_.size()) return false;
    if (pending_ || full() || creation_wait_left(provider).count() > 0) return false;
    std::unique_ptr<MailboxSession> made = _make(provider);
    pending_ = made.release();
    pending_->setParent(this);
    connect(pending_, &MailboxSession::created, this, [this, session = pending_] {
        if (pending_ != session) return;
        pending_ = nullptr;
        open_.push_back(session);
        emit added(session);
        set_current(session);
    });
    connect(pending_, &MailboxSession::creation_failed, this,
            [this, session = pending_, provider](const Failure& failure) {
                if (pending_ != session) return;
                pending_ = nullptr;
                _end(session);
                if (creation_wait_left(provider).count() > 0) _tell_when_creation_possible(provider);
                emit creation_failed(failure, provider);
            });
    pending_->create(std::move(wanted));
    return true;
}

void Mailboxes::_tell_when_creation_possible(std::size_t provider) {
    // The wait is told in whole seconds, rounded up: looked at again until it
    // is over.
    const auto left = creation_wait_left(provider);
    if (left.count() == 0) {
        emit creation_possible();
        return;
    }
    QTimer::singleShot(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(250)), this,
                       [this, provider] { _tell_when_creation_possible(provider); });
}

MailboxSession* Mailboxes::restore(MailboxSession::KeptAccount account) {
    if (full()) return nullptr;
    // Its password goes to the provider it was made at, and to no other.
    std::optional<std::size_t> provider;
    if (account.provider.empty()) provider = 0;
    for (std::size_t i = 0; i < providers_.size() && !provider; ++i)
        if (providers_[i].name == account.provider) provider = i;
    if (!provider) return nullptr;
    MailboxSession* session = _make(*provider).release();
    session->setParent(this);
    open_.push_back(session);
    emit added(session);
    session->log_in(std::move(account));
    return session;
}

bool Mailboxes::open_existing(std::size_t provider, std::string address, std::string password) {
    if (provider >= providers_.size() || joining_ || full()) return false;
    MailboxSession* session = _make(provider).release();
    session->setParent(this);
    joining_ = session;
    auto failed = [this, session, provider](const Failure& failure) {
        if (joining_ != session) return;
        joining_ = nullptr;
        _end(session);
        emit existing_failed(failure, provider);
    };
    connect(session, &MailboxSession::logged_in, this, [this, session] {
        if (joining_ != session) return;
        joining_ = nullptr;
        // Kept only when the user says so.
        session->set_kept(false);
        open_.push_back(session);
        emit added(session);
        set_current(session);
    });
    // A login of the user's own is not tried again by itself: the form says why.
    connect(session, &MailboxSession::login_failed, this,
            [failed](const Failure& failure, std::chrono::milliseconds) { failed(failure); });
    connect(session, &MailboxSession::gone, this, [failed] {
        failed(Failure{FailureKind::unauthorized, 401, std::chrono::seconds(0), {}});
    });
    MailboxSession::KeptAccount account;
    account.address = std::move(address);
    account.password = std::move(password);
    account.provider = providers_[provider].name;
    session->log_in(std::move(account), MailboxSession::Origin::user);
    return true;
}

int Mailboxes::index_of(const MailboxSession* session) const {
    const auto at = std::find(open_.begin(), open_.end(), session);
    return at == open_.end() ? -1 : static_cast<int>(at - open_.begin());
}

void Mailboxes::set_current(MailboxSession* session) {
    if (session != nullptr && index_of(session) < 0) return;
    if (current_ == session) return;
    current_ = session;
    emit current_changed(session);
}

void Mailboxes::close(MailboxSession* session, std::chrono::milliseconds grace) {
    const int at = index_of(session);
    if (at < 0) return;
    emit closing(session);
    open_.erase(open_.begin() + at);
    if (current_ == session) {
        MailboxSession* next = open_.empty() ? nullptr : open_[std::min<std::size_t>(at, open_.size() - 1)];
        current_ = nullptr;
        set_current(next);
        if (next == nullptr) emit current_changed(nullptr);
    }
    if (grace.count() <= 0) {
        _end(session);
        return;
    }
    session->suspend();
    closed_.push_back(session);
    QTimer::singleShot(grace, session, [this, session] {
        const auto it = std::find(closed_.begin(), closed_.end(), session);
        if (it == closed_.end()) return;
        closed_.erase(it);
        const std::string address = session->address();
        _end(session);
        emit let_go(address);
    });
}

void Mailboxes::_end(MailboxSession* session) {
    session->shut_down();
    // Later, never from within the session's own signal.
    cache_->remove_all(session->serial());
    session->deleteLater();
}

MailboxSession* Mailboxes::take_back() {
    if (closed_.empty() || full()) return nullptr;
    MailboxSession* session = closed_.back();
    closed_.pop_back();
    open_.push_back(session);
    emit added(session);
    set_current(session);
    session->resume();
    return session;
}

std::string Mailboxes::closed_last() const {
    return closed_.empty() ? std::string{} : closed_.back()->address();
}

void Mailboxes::shut_down() {
    if (pending_) pending_->shut_down();
    if (joining_) joining_->shut_down();
    for (MailboxSession* session : closed_) session->shut_down();
    gui_->close();
    for (MailboxSession* session : open_) session->shut_down();
    for (auto& lister : listers_)
        if (lister) lister->shutdown();
    for (auto& connection : connections_) connection->shutdown();
    // A reading still running owns what it reads, gives up its parse and
    // finds its queue closed.
    if (reader_) reader_->cancel();
}

}  // namespace skorvane
