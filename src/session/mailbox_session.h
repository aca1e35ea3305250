// One mailbox: its account, its list of messages (every page) and their read
// marks, the messages read so far, its news from the service's event hub and
// its jobs (delete-all, mark-all-read). It knows no widgets: it says what
// changed through its signals, and the window words and shows it.
//
// Every request it starts belongs to it and to what asked: an answer that
// comes back once the session is gone, the selection has moved on or a newer
// request has superseded it is dropped where it arrives. Two asks for the same
// message share one request and one reading.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QTimer>

#include "mailbox/mailbox_client.h"
#include "session/message_cache.h"
#include "text/iso_datetime.h"

namespace skorvane {

class GuiQueue;
class Transfers;
class WorkerThread;

class MailboxSession : public QObject {
    Q_OBJECT

public:
    struct Settings {
        // Rhythm of the periodic refresh, the safety net under live news.
        std::chrono::milliseconds refresh_interval{15'000};
        // News from the event hub closer together than this leads to one refresh.
        std::chrono::milliseconds push_fold{100};
        bool live_push = true;
        // Pause between two requests of a job, to stay under the service's
        // limit of 8 requests per second.
        std::chrono::milliseconds job_spacing{150};
        // A body larger than this is not loaded for a notification's sake.
        std::size_t most_preload_bytes = std::size_t{1} << 20;
        // A selection that follows the one before this closely (keys held
        // down) waits this long after the last before its message is loaded:
        // only the message the keys stop at is fetched.
        std::chrono::milliseconds select_settle{80};
    };
    // Who asked for a refresh: only the user's own shows on the status line.
    enum class Origin { user, background };
    enum class Job { none, delete_all, mark_all_read };
    // How a job ended: the messages it handled and those it could not.
    struct JobOutcome {
        Job job = Job::none;
        std::size_t done = 0;
        std::vector<std::pair<std::string, Failure>> failed;  // message id, why
    };

    // What keeps a mailbox beyond the program's run: enough to log in to it
    // again, and the user's own words for it.
    struct KeptAccount {
        std::string address;
        std::string password;
        std::string account_id;
        std::string label;
        std::int64_t created = 0;  // seconds since 1970
        // The provider's name ("mail.tm"); "" for the first one.
        std::string provider;
    };
    // Where the session stands with its account.
    enum class Access {
        none,        // nothing asked yet
        creating,    // registering a new mailbox
        logging_in,  // logging in to a kept one
        waiting,     // the login failed for a passing reason and is tried again
        refused,     // the login failed otherwise; tried again only when asked
        gone,        // the service no longer knows the account
        open,        // logged in: the list, the news and the jobs work
        // The service refused the password when the token was renewed: nothing
        // is sent until the user asks (a refresh of theirs, log_in_again()),
        // which tries one login.
        password_refused,
    };

    // `serial` names the session in the shared cache; `reader` reads messages
    // off the GUI thread.
    MailboxSession(std::uint64_t serial, std::unique_ptr<MailboxClient> client,
                   std::shared_ptr<MessageCache> cache, std::shared_ptr<WorkerThread> reader, Settings settings,
                   QObject* parent = nullptr);
    // Ends every request still out; nothing of them runs afterwards.
    ~MailboxSession() override;

    std::uint64_t serial() const { return serial_; }
    // The name of the provider the mailbox is at ("mail.tm").
    const std::string& provider() const { return provider_; }
    void set_provider(std::string name) { provider_ = std::move(name); }

    // --- the account --------------------------------------------------------
    // Registers a new mailbox, random where `wanted` leaves it open;
    // created() or creation_failed() follows.
    void create(NewAccount wanted = {});
    // Logs in to a kept mailbox, with one POST /token a try; its address is
    // known at once. logged_in(), or login_failed() and gone() as it goes.
    // A restored one's login is background work; the user's own is not.
    void log_in(KeptAccount account, Origin origin = Origin::background);
    // The mailbox's address, "" until it is created.
    const std::string& address() const { return address_; }
    bool ready() const { return access_ == Access::open; }
    Access access() const { return access_; }
    // A login that failed for a passing reason or was refused, or a password
    // the service refused, is tried now.
    void log_in_again();

    // --- keeping ------------------------------------------------------------
    bool kept() const { return kept_; }
    void set_kept(bool kept);
    const std::string& label() const { return label_; }
    void set_label(const std::string& label);
    // Seconds since 1970 when the mailbox was made; 0 when not known.
    std::int64_t created_time() const { return created_; }
    // What a keyring needs to log in again; empty address while not known.
    KeptAccount kept_account() const;
    // How full the mailbox is, once the service said.
    const std::optional<Usage>& usage() const { return usage_; }
    // Ends the account on the service; account_deleted() or delete_failed().
    void delete_account();

    // --- the list -----------------------------------------------------------
    // Lists the pages read so far anew; a background refresh lists the first
    // page only, and what the list held further down stays. One refresh is
    // out at a time; asks meanwhile lead to one more once it is back, and a
    // job holds them back until it has ended.
    void refresh(Origin origin);
    // Reads the next page, when the service has more than is listed.
    void load_more();
    bool has_more() const;
    bool refreshing() const { return refresh_in_flight_; }
    // What is left of the wait the service asked for before the list is asked
    // for again (a 429 on it), rounded up; 0 when there is none. Meanwhile a
    // refresh sends nothing: the list is asked for once the wait is over.
    std::chrono::seconds list_wait_left() const;
    const std::vector<MessageSummary>& messages() const { return messages_; }
    // The service's count of the whole mailbox.
    std::size_t total() const { return total_; }
    bool is_read(const std::string& id) const { return read_.contains(id); }
    std::size_t unread_count() const;
    const MessageSummary* summary(const std::string& id) const;

    // --- reading ------------------------------------------------------------
    // Makes `id` the message being read ("" for none) and loads it unless it
    // is at hand; message_ready() or message_failed() follows for it. Unless
    // told not to, it is marked read (here and on the service) once it is
    // shown, or its failure is: a message passed on the way to another is
    // neither loaded to the end nor marked.
    void select(const std::string& id, bool mark_read = true);
    // Marks `id` read, here and on the service, when it is not yet.
    void mark_read(const std::string& id);
    const std::string& selected() const { return selected_; }
    // The mailbox's client, for what the window fetches on the user's click
    // (a file of a message); it lives as long as the session.
    MailboxClient& client() const { return *client_; }
    // Fetches a part of a message (a picture its HTML shows) into memory, at
    // most `max_bytes` of it. `done` runs on the GUI thread with the bytes or
    // the failure, unless cancel_fetch() or the session's end came first.
    // Returns what cancel_fetch() takes; 0 once the session has shut down,
    // and `done` never runs.
    std::uint64_t fetch_part(const std::string& where, std::uint64_t max_bytes,
                             std::function<void(Result<std::string>)> done);
    // Ends that fetch: its `done` does not run. One that has ended is left alone.
    void cancel_fetch(std::uint64_t fetch);
    // What the mailbox saves for the user: files of its messages, messages
    // whole. They go on whatever is shown, and end when the session shuts down.
    Transfers& transfers() const { return *transfers_; }
    // The message read so far, null when it is not at hand.
    std::shared_ptr<const ReadMessage> read_message(const std::string& id) const;
    // Loads `id` for a notification's sake, without marking it read; a body
    // over the preload bound is not read. `then(read)` runs with what came,
    // null when nothing did.
    void preload(const std::string& id, std::function<void(std::shared_ptr<const ReadMessage>)> then);

    // --- jobs ---------------------------------------------------------------
    // Marks every unread message read, here at once and on the service one by
    // one.
    void mark_all_read();
    // Deletes every message the mailbox had when this was called, those on
    // pages not listed yet too, page after page until none is left.
    void delete_all();
    Job job() const;

    // Ends the session's requests and its news; the session stays as it is
    // on screen. The destructor does it too.
    void shut_down();
    // Out of the window for now, with its account, token, list and place kept:
    // its rhythm, news, loads, jobs and saves end as for a shut-down, and it
    // asks nothing until resume() (which opens it as after a login, without one).
    void suspend();
    void resume();
    bool suspended() const { return suspended_; }

signals:
    void created();
    void logged_in();
    // `retry_in` is the pause before the next try, zero when none comes by itself.
    void login_failed(const Failure& failure, std::chrono::milliseconds retry_in);
    // The service no longer knows the account; nothing is tried any more.
    void gone();
    // The service refused the mailbox's password (access() is
    // password_refused); told again when the user's next try is refused too.
    void password_refused(const Failure& failure);
    // Kept or not, or its label changed.
    void keeping_changed();
    void usage_changed();
    void account_deleted();
    void delete_failed(const Failure& failure);
    void creation_failed(const Failure& failure);
    // A refresh started, and the list it brought or the failure it met.
    void refresh_started(Origin origin);
    void list_changed();
    void list_failed(const Failure& failure, Origin origin);
    // Read marks changed without the list changing.
    void read_changed();
    // A read mark could not be kept on the service (it stays here).
    void mark_failed(const std::string& id, const Failure& failure);
    void message_loading(const std::string& id);
    void message_ready(const std::string& id);
    void message_failed(const std::string& id, const Failure& failure);
    // Mail that is new in this mailbox, newest first, and nobody has read.
    void new_mail(const std::vector<MessageSummary>& fresh);
    // Mail that is no longer new for the user: read, deleted or gone with its
    // mailbox. A notification of it is withdrawn.
    void mail_settled(const std::vector<std::string>& ids);
    void job_started(Job job);
    void job_finished(const JobOutcome& outcome);

private:
    struct Load;
    struct Listing;
    struct JobState;
    struct PartFetch;

    // A completion of the client that hands `result` to `handler` on the GUI
    // thread while this session lives.
    template <typename T, typename Handler>
    MailboxClient::Completion<T> _here(Handler handler);

    // After creation or login: news, the periodic refresh, the first list.
    void _open();
    void _try_login();
    void _after_login(Result<Account> done);
    void _become_gone();
    // What every answer's failure says of the account: a password the service
    // refused closes the mailbox until the user asks again.
    void _note_failure(const Failure& failure);
    void _refuse_password(const Failure& failure);
    void _make_login_timer();
    void _read_usage();

    void _start_refresh(Origin origin);
    void _list_page(std::shared_ptr<Listing> listing);
    void _after_listing(std::shared_ptr<Listing> listing, Result<InboxPage>& page);
    void _take_list(std::vector<MessageSummary> listed, std::size_t total, Origin origin);
    void _watch();

    // Loads `id` once; every ask of it meanwhile waits for that one load.
    void _load(const std::string& id, bool for_preload);
    void _after_load(const std::string& id, std::uint64_t load, Result<Message> loaded);
    void _after_reading(const std::string& id, std::uint64_t load, Message message, MessageReading reading);
    // Nobody wanted the message read by the time its turn came.
    void _finish_load_unread(const std::string& id, std::uint64_t load);
    void _finish_load(const std::string& id, std::shared_ptr<const ReadMessage> read,
                      const std::optional<Failure>& failure);
    void _mark_on_service(const std::string& id, int tries = 0);
    // The selection moved away from `id`: a load that nobody else wants ends.
    void _let_go(const std::string& id);
    // Whom a listing's request is for.
    MailboxClient::Priority _priority_of(Origin origin) const;

    // `confirmed` and `newest`: what a delete-all may take besides `ids`.
    void _start_job(Job kind, std::vector<std::string> ids, std::unordered_set<std::string> confirmed = {},
                    std::optional<Instant> newest = std::nullopt);
    void _job_step();
    void _job_listed(Result<InboxPage> page);
    void _job_next_later(std::chrono::milliseconds pause);
    void _end_job();
    void _forget(const std::vector<std::string>& ids);

    const std::uint64_t serial_;
    const Settings settings_;
    std::unique_ptr<MailboxClient> client_;
    std::shared_ptr<MessageCache> cache_;
    std::shared_ptr<WorkerThread> reader_;
    std::shared_ptr<GuiQueue> gui_;
    // After the client: gone before it.
    std::unique_ptr<Transfers> transfers_;

    std::string provider_;
    std::string address_;
    bool creating_ = false;
    Access access_ = Access::none;
    std::string password_;  // of a kept mailbox, for its logins
    std::string account_id_;
    std::string label_;
    std::int64_t created_ = 0;
    bool kept_ = false;
    unsigned login_failures_ = 0;  // in a row, for the pause before the next try
    bool password_refused_ = false;  // since the last login that worked
    QTimer* login_timer_ = nullptr;
    std::optional<Usage> usage_;
    bool usage_in_flight_ = false;
    bool usage_again_ = false;
    bool deleting_ = false;

    std::vector<MessageSummary> messages_;
    std::size_t total_ = 0;
    int pages_ = 1;  // pages listed so far
    std::unordered_set<std::string> read_;
    // Read here, with the mark on the service not confirmed yet or failed: a
    // listing that still says unread does not undo it.
    std::unordered_set<std::string> read_here_;
    std::unordered_set<std::string> known_;
    // The newest creation time listed so far: older mail that shows up (from
    // a page further down, after deletions) is not new.
    std::string newest_seen_;
    bool listed_once_ = false;
    bool refresh_in_flight_ = false;
    bool refresh_again_ = false;
    Origin again_origin_ = Origin::background;
    std::uint64_t listing_serial_ = 0;
    // The wait a 429 on the list asked for, and whose refresh comes after it.
    std::chrono::steady_clock::time_point list_wait_until_{};
    Origin waited_origin_ = Origin::background;
    Request listing_request_;
    // The first listing after a login that was not the user's (a kept mailbox
    // restored) is background work.
    bool opened_by_user_ = true;
    Request account_request_;  // the creation or login under way
    Request usage_request_;
    Request deletion_request_;
    Requests marks_;  // read marks on their way to the service

    std::string selected_;
    std::unordered_map<std::string, std::shared_ptr<Load>> loads_;
    std::uint64_t load_serial_ = 0;
    // The message to be marked read once it is shown; "" for none.
    std::string mark_when_shown_;
    QTimer* settle_timer_ = nullptr;

    std::unique_ptr<JobState> job_;

    std::unordered_map<std::uint64_t, std::shared_ptr<PartFetch>> fetches_;
    std::uint64_t fetch_serial_ = 0;

    QTimer* refresh_timer_ = nullptr;
    QTimer* news_timer_ = nullptr;
    bool shut_down_ = false;
    bool suspended_ = false;
};

}  // namespace skorvane
