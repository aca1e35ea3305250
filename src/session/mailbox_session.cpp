#include "session/mailbox_session.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include <QDateTime>

#include "session/gui_queue.h"
#include "session/session_completion.h"
#include "session/transfers.h"
#include "session/worker_thread.h"
#include "text/iso_datetime.h"

namespace skorvane {

namespace {

// Later than `b` when both are instants; a text that is not one is never later.
bool later(const std::string& a, const std::string& b) {
    const auto x = parse_iso_instant(a);
    if (!x) return false;
    const auto y = parse_iso_instant(b);
    if (!y) return true;
    return x->seconds != y->seconds ? x->seconds > y->seconds : x->nanoseconds > y->nanoseconds;
}

// Mail the service dated a whole second or more before `newest`. The service
// writes whole seconds: mail of the same second may be younger.
bool written_before(const std::string& created_at, const std::optional<Instant>& newest) {
    const auto when = parse_iso_instant(created_at);
    return newest && when && when->seconds < newest->seconds;
}

std::chrono::milliseconds wait_of(const Failure& failure) {
    return std::max<std::chrono::milliseconds>(failure.retry_after, std::chrono::seconds(1));
}

}  // namespace

// One load of one message, shared by everyone who asks for it meanwhile.
struct MailboxSession::Load {
    std::uint64_t serial = 0;
    // Read by the reading job on its thread: whether anyone still wants it read.
    struct Wanted {
        std::atomic<bool> selection{false};
        std::atomic<bool> preload{false};
    };
    std::shared_ptr<Wanted> wanted = std::make_shared<Wanted>();
    std::vector<std::function<void(std::shared_ptr<const ReadMessage>)>> preloads;
    Request request;
};

// One refresh: the pages it lists, one after another, and what they brought.
struct MailboxSession::Listing {
    std::uint64_t serial = 0;
    Origin origin = Origin::background;
    MailboxClient::Priority priority = MailboxClient::Priority::user;
    int first_page = 1;
    int last_page = 1;
    int page = 1;
    bool more_only = false;  // load_more: this page is added to the list
    std::vector<MessageSummary> listed;
    std::unordered_set<std::string> ids;
    std::size_t total = 0;
};

// One part of a message on its way into memory.
struct MailboxSession::PartFetch {
    Request download;
    std::function<void(Result<std::string>)> done;
    // Read by the network thread: the bytes stop being taken once it is set.
    std::atomic<bool> cancelled{false};
    // Filled on the network thread, taken on the GUI thread once it has ended.
    std::mutex mutex;
    std::string bytes;
};

struct MailboxSession::JobState {
    Job kind = Job::none;
    std::vector<std::string> queue;
    std::size_t next = 0;
    std::unordered_set<std::string> handled;
    std::vector<std::string> deleted;
    JobOutcome outcome;
    // delete-all: the mail the user meant is the mail listed when they
    // confirmed, and what the service dated before the newest of it (on pages
    // not listed yet); the service's dates alone, never this machine's clock.
    std::unordered_set<std::string> confirmed;
    std::optional<Instant> newest;
    // The page of the list being looked through.
    int page = 1;
    Request step;  // the request of the step under way
};


MailboxSession::MailboxSession(std::uint64_t serial, std::unique_ptr<MailboxClient> client,
                               std::shared_ptr<MessageCache> cache, std::shared_ptr<WorkerThread> reader,
                               Settings settings, QObject* parent)
    : QObject(parent),
      serial_(serial),
      settings_(settings),
      client_(std::move(client)),
      cache_(std::move(cache)),
      reader_(std::move(reader)),
      gui_(std::make_shared<GuiQueue>(this)),
      transfers_(std::make_unique<Transfers>(*client_)) {
    refresh_timer_ = new QTimer(this);
    refresh_timer_->setTimerType(Qt::PreciseTimer);
    refresh_timer_->setInterval(static_cast<int>(settings_.refresh_interval.count()));
    connect(refresh_timer_, &QTimer::timeout, this, [this] { refresh(Origin::background); });
    news_timer_ = new QTimer(this);
    news_timer_->setSingleShot(true);
    news_timer_->setInterval(static_cast<int>(settings_.push_fold.count()));
    connect(news_timer_, &QTimer::timeout, this, [this] { refresh(Origin::background); });
    settle_timer_ = new QTimer(this);
    settle_timer_->setSingleShot(true);
    settle_timer_->setInterval(static_cast<int>(settings_.select_settle.count()));
    connect(settle_timer_, &QTimer::timeout, this, [this] {
        // The keys stopped: the message they stopped at is loaded.
        if (shut_down_ || selected_.empty() || cache_->contains(serial_, selected_)) return;
        _load(selected_, false);
    });
}

MailboxSession::~MailboxSession() {
    shut_down();
}

void MailboxSession::shut_down() {
    if (shut_down_) return;
    shut_down_ = true;
    refresh_timer_->stop();
    news_timer_->stop();
    settle_timer_->stop();
    if (login_timer_) login_timer_->stop();
    // Whatever is still on its way finds the queue closed.
    gui_->close();
    // The mailbox's saves end with it, their temporary files removed.
    transfers_->close();
    client_->shutdown();
    job_.reset();
    loads_.clear();
    fetches_.clear();
}

void MailboxSession::suspend() {
    if (shut_down_ || suspended_) return;
    suspended_ = true;
    refresh_timer_->stop();
    news_timer_->stop();
    if (login_timer_) login_timer_->stop();
    client_->stop_watching();
    while (const auto running = transfers_->running()) transfers_->cancel(running->id);
    job_.reset();
    loads_.clear();
    fetches_.clear();
    // What is on its way is taken off the wire; the next refresh starts anew.
    listing_request_.cancel();
    refresh_in_flight_ = false;
    refresh_again_ = false;
    usage_request_.cancel();
    usage_in_flight_ = usage_again_ = false;
}

void MailboxSession::resume() {
    if (shut_down_ || !suspended_) return;
    suspended_ = false;
    if (ready()) _open();
}

// --- the account -------------------------------------------------------------

void MailboxSession::create(NewAccount wanted) {
    if (creating_ || access_ != Access::none || shut_down_) return;
    creating_ = true;
    access_ = Access::creating;
    account_request_ =
        client_->create_account(std::move(wanted), _here<Account>([this](Result<Account> made) {
                                    creating_ = false;
                                    if (!made.ok()) {
                                        access_ = Access::none;
                                        emit creation_failed(made.failure());
                                        return;
                                    }
                                    address_ = made.value().address;
                                    account_id_ = made.value().id;
                                    created_ = QDateTime::currentSecsSinceEpoch();
                                    access_ = Access::open;
                                    emit created();
                                    _open();
                                }));
}

void MailboxSession::_open() {
    if (settings_.live_push) _watch();
    refresh_timer_->start();
    refresh(Origin::user);
    _read_usage();
}

void MailboxSession::_watch() {
    client_->watch_mailbox([gui = gui_, timer = news_timer_] {
        // Events close together give one refresh.
        gui->post(0, [timer] {
            if (!timer->isActive()) timer->start();
        });
    });
}

// --- the list ----------------------------------------------------------------

std::size_t MailboxSession::unread_count() const {
    return static_cast<std::size_t>(std::count_if(messages_.begin(), messages_.end(),
                                                  [this](const MessageSummary& m) { return !read_.contains(m.id); }));
}

const MessageSummary* MailboxSession::summary(const std::string& id) const {
    const auto found =
        std::find_if(messages_.begin(), messages_.end(), [&](const MessageSummary& m) { return m.id == id; });
    return found == messages_.end() ? nullptr : &*found;
}

bool MailboxSession::has_more() const {
    return messages_.size() < total_;
}

std::chrono::seconds MailboxSession::list_wait_left() const {
    const auto left = list_wait_until_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(left);
}

void MailboxSession::refresh(Origin origin) {
    if (access_ == Access::password_refused && origin == Origin::user) return log_in_again();
    if (!ready() || shut_down_ || suspended_) return;
    // News the hub gave up on are asked for again when the user asks.
    if (origin == Origin::user && settings_.live_push && !client_->watching()) _watch();
    if (list_wait_left().count() > 0) {
        // The refresh after the wait is the user's if they asked meanwhile.
        if (origin == Origin::user) waited_origin_ = Origin::user;
        return;
    }
    if (refresh_in_flight_ || (job_ && job_->kind == Job::delete_all)) {
        refresh_again_ = true;
        if (origin == Origin::user) again_origin_ = Origin::user;
        return;
    }
    _start_refresh(origin);
}

MailboxClient::Priority MailboxSession::_priority_of(Origin origin) const {
    if (origin == Origin::background || (!listed_once_ && !opened_by_user_))
        return MailboxClient::Priority::background;
    return MailboxClient::Priority::user;
}

void MailboxSession::_start_refresh(Origin origin) {
    if (suspended_) return;
    refresh_in_flight_ = true;
    auto listing = std::make_shared<Listing>();
    listing->serial = ++listing_serial_;
    listing->origin = origin;
    listing->priority = _priority_of(origin);
    // In the background only the first page is asked for anew: news lands
    // there, and further pages wait for the user.
    listing->last_page = origin == Origin::user ? std::max(1, pages_) : 1;
    emit refresh_started(origin);
    _list_page(listing);
}

void MailboxSession::load_more() {
    if (!ready() || shut_down_ || refresh_in_flight_ || job_ || !has_more()) return;
    refresh_in_flight_ = true;
    auto listing = std::make_shared<Listing>();
    listing->serial = ++listing_serial_;
    listing->origin = Origin::user;
    listing->priority = MailboxClient::Priority::user;
    listing->first_page = listing->page = listing->last_page = pages_ + 1;
    listing->more_only = true;
    for (const MessageSummary& m : messages_) listing->ids.insert(m.id);
    _list_page(listing);
}

void MailboxSession::_list_page(std::shared_ptr<Listing> listing) {
    listing_request_ = client_->get_inbox_page(
        listing->page,
        _here<InboxPage>([this, listing](Result<InboxPage> page) { _after_listing(listing, page); }),
        listing->priority);
}

void MailboxSession::_after_listing(std::shared_ptr<Listing> listing, Result<InboxPage>& page) {
    if (listing->serial != listing_serial_) return;
    if (!page.ok()) {
        refresh_in_flight_ = false;
        const Failure failure = page.failure();
        const bool again = std::exchange(refresh_again_, false);
        const Origin again_origin = std::exchange(again_origin_, Origin::background);
        emit list_failed(failure, listing->origin);
        if (failure.kind == FailureKind::http_status && failure.http_status == 404) {
            _become_gone();
        } else if (failure.kind == FailureKind::rate_limited) {
            // The service said when: the list is asked for again then, and
            // not before.
            list_wait_until_ = std::chrono::steady_clock::now() + wait_of(failure);
            waited_origin_ = listing->origin;
            QTimer::singleShot(wait_of(failure), this, [this] {
                list_wait_until_ = {};
                refresh(std::exchange(waited_origin_, Origin::background));
            });
        } else if (again) {
            refresh(again_origin);
        }
        return;
    }
    InboxPage& got = page.value();
    listing->total = got.total;
    for (MessageSummary& m : got.messages) {
        // Mail that arrived meanwhile moves entries down a page: each is
        // listed once.
        if (listing->ids.insert(m.id).second) listing->listed.push_back(std::move(m));
    }
    const bool page_full = got.messages.size() >= MailboxClient::page_size;
    if (listing->page < listing->last_page && page_full) {
        ++listing->page;
        _list_page(listing);
        return;
    }
    refresh_in_flight_ = false;
    if (listing->more_only) {
        if (!listing->listed.empty()) pages_ = listing->page;
        std::vector<MessageSummary> all = messages_;
        for (MessageSummary& m : listing->listed) all.push_back(std::move(m));
        // Older mail from further down is never new.
        for (const MessageSummary& m : all) known_.insert(m.id);
        _take_list(std::move(all), listing->total, listing->origin);
    } else if (listing->last_page < pages_ && page_full) {
        // The first page anew, and below it what was listed further down:
        // what the page no longer holds and is older than its last entry
        // moved down; newer, it is gone.
        std::vector<MessageSummary> all = std::move(listing->listed);
        const std::string last = all.empty() ? std::string() : all.back().created_at;
        for (const MessageSummary& m : messages_) {
            if (!listing->ids.contains(m.id) && !later(m.created_at, last)) all.push_back(m);
        }
        _take_list(std::move(all), listing->total, listing->origin);
    } else {
        pages_ = listing->page;
        _take_list(std::move(listing->listed), listing->total, listing->origin);
    }
    const Origin again_origin = std::exchange(again_origin_, Origin::background);
    if (std::exchange(refresh_again_, false)) refresh(again_origin);
}

void MailboxSession::_take_list(std::vector<MessageSummary> listed, std::size_t total, Origin) {
    const bool same = listed_once_ && total == total_ &&
                      std::equal(listed.begin(), listed.end(), messages_.begin(), messages_.end(),
                                 [](const MessageSummary& a, const MessageSummary& b) {
                                     return a.id == b.id && a.seen == b.seen;
                                 });
    messages_ = std::move(listed);
    total_ = std::max(total, messages_.size());
    std::vector<MessageSummary> fresh;
    std::string newest = newest_seen_;
    for (const MessageSummary& m : messages_) {
        if (m.seen) read_.insert(m.id);
        const bool first_time = known_.insert(m.id).second;
        // Mail of the same second as the newest seen is new too: a sign-up
        // often sends two at once.
        if (first_time && !read_.contains(m.id) && (!listed_once_ || !later(newest_seen_, m.created_at)))
            fresh.push_back(m);
        if (later(m.created_at, newest)) newest = m.created_at;
    }
    newest_seen_ = newest;
    listed_once_ = true;
    emit list_changed();
    // How full the mailbox is changes with its list only.
    if (!same) _read_usage();
    if (!fresh.empty()) emit new_mail(fresh);
}

// --- reading -----------------------------------------------------------------

std::shared_ptr<const ReadMessage> MailboxSession::read_message(const std::string& id) const {
    return cache_->get(serial_, id);
}

std::uint64_t MailboxSession::fetch_part(const std::string& where, std::uint64_t max_bytes,
                                         std::function<void(Result<std::string>)> done) {
    if (shut_down_) return 0;
    const std::uint64_t id = ++fetch_serial_;
    auto fetch = std::make_shared<PartFetch>();
    fetch->done = std::move(done);
    fetches_.emplace(id, fetch);
    fetch->download = client_->download(
        where, max_bytes,
        [fetch](std::string_view chunk) {
            if (fetch->cancelled) return false;
            const std::lock_guard lock(fetch->mutex);
            fetch->bytes.append(chunk);
            return true;
        },
        _here<std::uint64_t>([this, id](Result<std::uint64_t> got) {
            // Cancelled meanwhile: nobody waits for it any more.
            const auto found = fetches_.find(id);
            if (found == fetches_.end()) return;
            const std::shared_ptr<PartFetch> fetch = found->second;
            fetches_.erase(found);
            if (!got.ok()) {
                fetch->done(got.failure());
                return;
            }
            std::string bytes;
            {
                const std::lock_guard lock(fetch->mutex);
                bytes.swap(fetch->bytes);
            }
            fetch->done(std::move(bytes));
        }));
    return id;
}

void MailboxSession::cancel_fetch(std::uint64_t fetch) {
    const auto found = fetches_.find(fetch);
    if (found == fetches_.end()) return;
    found->second->cancelled = true;
    found->second->download.cancel();
    fetches_.erase(found);
}

void MailboxSession::select(const std::string& id, bool mark) {
    if (shut_down_) return;
    if (!selected_.empty() && selected_ != id) _let_go(selected_);
    selected_ = id;
    mark_when_shown_.clear();
    if (id.empty()) return;
    if (cache_->get(serial_, id)) {
        if (mark) mark_read(id);
        emit message_ready(id);
        return;
    }
    if (mark) mark_when_shown_ = id;
    emit message_loading(id);
    // One selection after another in quick succession: the load waits until
    // they stop. The first of them loads at once.
    const bool settling = settle_timer_->isActive();
    settle_timer_->start();
    if (!settling || loads_.contains(id)) _load(id, false);
}

void MailboxSession::_let_go(const std::string& id) {
    const auto found = loads_.find(id);
    if (found == loads_.end()) return;
    found->second->wanted->selection = false;
    if (found->second->wanted->preload) return;
    // Nobody wants it any more: it is taken off the wire, and whatever of it
    // is still on its way is dropped by the serial.
    const std::shared_ptr<Load> load = found->second;
    loads_.erase(found);
    load->request.cancel();
}

void MailboxSession::mark_read(const std::string& id) {
    if (shut_down_ || id.empty()) return;
    if (!read_.contains(id)) {
        read_.insert(id);
        read_here_.insert(id);
        _mark_on_service(id);
        emit read_changed();
    }
    emit mail_settled({id});
}

void MailboxSession::_mark_on_service(const std::string& id, int tries) {
    marks_.keep(client_->mark_seen(id, _here<Done>([this, id, tries](Result<Done> marked) {
                                       if (marked.ok()) return;
                                       const Failure& failure = marked.failure();
                                       // The service said when: the mark goes again then, a few times at
                                       // most.
                                       if (failure.kind == FailureKind::rate_limited && tries < 3) {
                                           QTimer::singleShot(wait_of(failure), this, [this, id, tries] {
                                               if (!shut_down_ && summary(id))
                                                   _mark_on_service(id, tries + 1);
                                           });
                                           return;
                                       }
                                       emit mark_failed(id, failure);
                                   })));
}

void MailboxSession::preload(const std::string& id, std::function<void(std::shared_ptr<const ReadMessage>)> then) {
    if (shut_down_) return;
    if (auto read = cache_->get(serial_, id)) {
        then(std::move(read));
        return;
    }
    _load(id, true);
    loads_.at(id)->preloads.push_back(std::move(then));
}

void MailboxSession::_load(const std::string& id, bool for_preload) {
    auto& load = loads_[id];
    const bool started = load != nullptr;
    if (!started) {
        load = std::make_shared<Load>();
        load->serial = ++load_serial_;
    }
    if (for_preload)
        load->wanted->preload = true;
    else
        load->wanted->selection = true;
    if (started) return;

    load->request = client_->get_message(
        id,
        [this, gui = gui_, reader = std::weak_ptr<WorkerThread>(reader_), wanted = load->wanted, id,
         serial = load->serial, most_preload = settings_.most_preload_bytes](Result<Message> loaded) mutable {
            if (!loaded.ok()) {
                gui->post(0, [this, id, serial, loaded = std::move(loaded)]() mutable {
                    _after_load(id, serial, std::move(loaded));
                });
                return;
            }
            // Reading a message (its HTML above all) can take a while for a
            // large body: it happens on the reader, unless nobody wants it
            // read by the time its turn comes. A large reply may be here on
            // the reader already, which this never owns.
            const auto on = reader.lock();
            if (!on) return;
            on->post([this, gui, wanted, id, serial, most_preload,
                      message = std::move(loaded.value())]() mutable {
                const bool small = message.html.size() + message.text.size() <= most_preload;
                std::optional<MessageReading> reading;
                if (wanted->selection || (wanted->preload && small))
                    reading = skorvane::read_message(message);
                gui->post(0, [this, id, serial, message = std::move(message), reading = std::move(reading)]() mutable {
                    if (!reading) {
                        _finish_load_unread(id, serial);
                        return;
                    }
                    _after_reading(id, serial, std::move(message), std::move(*reading));
                });
            });
        },
        for_preload ? MailboxClient::Priority::background : MailboxClient::Priority::user);
}

void MailboxSession::_after_load(const std::string& id, std::uint64_t serial, Result<Message> loaded) {
    const auto found = loads_.find(id);
    if (found == loads_.end() || found->second->serial != serial) return;
    const Failure failure = loaded.failure();
    _finish_load(id, nullptr, failure);
    if (failure.kind == FailureKind::rate_limited) {
        // Asked for again once the service's wait is over, if it is still the
        // message being read.
        QTimer::singleShot(wait_of(failure), this, [this, id] {
            if (shut_down_ || id != selected_ || cache_->contains(serial_, id) || loads_.contains(id)) return;
            emit message_loading(id);
            _load(id, false);
        });
    }
}

void MailboxSession::_after_reading(const std::string& id, std::uint64_t serial, Message message,
                                    MessageReading reading) {
    const auto found = loads_.find(id);
    if (found == loads_.end() || found->second->serial != serial) return;
    auto read = std::make_shared<const ReadMessage>(ReadMessage{std::move(message), std::move(reading)});
    // A message deleted meanwhile is not kept.
    if (summary(id)) cache_->put(serial_, id, read);
    _finish_load(id, std::move(read), std::nullopt);
}

void MailboxSession::_finish_load_unread(const std::string& id, std::uint64_t serial) {
    const auto found = loads_.find(id);
    if (found == loads_.end() || found->second->serial != serial) return;
    _finish_load(id, nullptr, std::nullopt);
    // Chosen again while its reading was being skipped: it is loaded anew.
    if (id == selected_ && !cache_->contains(serial_, id)) _load(id, false);
}

void MailboxSession::_finish_load(const std::string& id, std::shared_ptr<const ReadMessage> read,
                                  const std::optional<Failure>& failure) {
    const std::shared_ptr<Load> load = loads_.at(id);
    loads_.erase(id);
    for (auto& then : load->preloads) then(read);
    if (id != selected_) return;
    if (!read && !failure) return;
    // The message landed on is shown now, or its failure is: it is read, here
    // and on the service.
    if (std::exchange(mark_when_shown_, std::string()) == id) mark_read(id);
    if (read)
        emit message_ready(id);
    else
        emit message_failed(id, *failure);
}

// --- jobs --------------------------------------------------------------------

MailboxSession::Job MailboxSession::job() const {
    return job_ ? job_->kind : Job::none;
}

void MailboxSession::mark_all_read() {
    if (shut_down_ || job_) return;
    std::vector<std::string> ids;
    for (const MessageSummary& m : messages_) {
        if (read_.contains(m.id)) continue;
        ids.push_back(m.id);
        read_.insert(m.id);
        read_here_.insert(m.id);
    }
    if (!ids.empty()) {
        emit read_changed();
        emit mail_settled(ids);
    }
    _start_job(Job::mark_all_read, std::move(ids));
}

void MailboxSession::delete_all() {
    if (shut_down_ || job_ || !ready()) return;
    std::vector<std::string> ids;
    std::unordered_set<std::string> confirmed;
    std::optional<Instant> newest;
    for (const MessageSummary& m : messages_) {
        ids.push_back(m.id);
        confirmed.insert(m.id);
        const auto when = parse_iso_instant(m.created_at);
        if (when && (!newest || *when > *newest)) newest = when;
    }
    _start_job(Job::delete_all, std::move(ids), std::move(confirmed), newest);
}

void MailboxSession::_start_job(Job kind, std::vector<std::string> ids,
                                std::unordered_set<std::string> confirmed, std::optional<Instant> newest) {
    job_ = std::make_unique<JobState>();
    job_->kind = kind;
    job_->outcome.job = kind;
    job_->queue = std::move(ids);
    job_->confirmed = std::move(confirmed);
    job_->newest = newest;
    emit job_started(kind);
    _job_step();
}

void MailboxSession::_job_next_later(std::chrono::milliseconds pause) {
    JobState* job = job_.get();
    QTimer::singleShot(pause, this, [this, job] {
        if (job_.get() == job) _job_step();
    });
}

void MailboxSession::_job_step() {
    JobState& job = *job_;
    if (job.next == job.queue.size()) {
        if (job.kind == Job::mark_all_read) return _end_job();
        // Deleted what was listed: the service is asked what is left.
        job.step = client_->get_inbox_page(job.page,
                                           _here<InboxPage>([this, job = job_.get()](Result<InboxPage> page) {
                                               if (job_.get() == job) _job_listed(std::move(page));
                                           }));
        return;
    }
    const std::string id = job.queue[job.next];
    auto done = _here<Done>([this, job = job_.get(), id](Result<Done> result) {
        if (job_.get() != job) return;
        bool counted = result.ok();
        if (!result.ok()) {
            const Failure& failure = result.failure();
            if (failure.kind == FailureKind::rate_limited) {
                // The same message again once the service's wait is over.
                _job_next_later(wait_of(failure));
                return;
            }
            // A message the service no longer has is deleted all the same.
            counted = job->kind == Job::delete_all && failure.kind == FailureKind::http_status &&
                      failure.http_status == 404;
            if (!counted) job->outcome.failed.emplace_back(id, failure);
        }
        if (counted) {
            ++job->outcome.done;
            if (job->kind == Job::delete_all) job->deleted.push_back(id);
        }
        job->handled.insert(id);
        ++job->next;
        _job_next_later(settings_.job_spacing);
    });
    if (job.kind == Job::delete_all)
        job.step = client_->delete_message(id, std::move(done));
    else
        job.step = client_->mark_seen(id, std::move(done));
}

void MailboxSession::_job_listed(Result<InboxPage> page) {
    JobState& job = *job_;
    if (!page.ok()) {
        if (page.failure().kind == FailureKind::rate_limited) return _job_next_later(wait_of(page.failure()));
        job.outcome.failed.emplace_back(std::string{}, page.failure());
        return _end_job();
    }
    std::vector<std::string> left;
    for (const MessageSummary& m : page.value().messages) {
        if (job.handled.contains(m.id)) continue;
        if (job.confirmed.contains(m.id) || written_before(m.created_at, job.newest)) left.push_back(m.id);
    }
    if (!left.empty()) {
        job.queue = std::move(left);
        job.next = 0;
        job.page = 1;
        return _job_next_later(settings_.job_spacing);
    }
    if (page.value().messages.size() >= MailboxClient::page_size) {
        // Only mail that stays (newer, or refused) on this page: the next one.
        ++job.page;
        return _job_next_later(settings_.job_spacing);
    }
    _end_job();
}

void MailboxSession::_end_job() {
    std::unique_ptr<JobState> job = std::move(job_);
    if (job->kind == Job::delete_all) {
        _forget(job->deleted);
        emit list_changed();
    }
    emit job_finished(job->outcome);
    // The refreshes held back meanwhile come to one, which shows what is left.
    if (job->kind == Job::delete_all) {
        refresh_again_ = false;
        refresh(std::exchange(again_origin_, Origin::background));
    }
}

void MailboxSession::_forget(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    const std::unordered_set<std::string> gone(ids.begin(), ids.end());
    std::erase_if(messages_, [&](const MessageSummary& m) { return gone.contains(m.id); });
    total_ = total_ > ids.size() ? total_ - ids.size() : messages_.size();
    for (const std::string& id : ids) {
        cache_->remove(serial_, id);
        read_.erase(id);
        read_here_.erase(id);
    }
    if (gone.contains(selected_)) selected_.clear();
    emit mail_settled(ids);
}

}  // namespace skorvane
