#include "mailbox/mailbox_client.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <exception>
#include <new>
#include <utility>

#include <nlohmann/json.hpp>

#include "mailbox/event_stream.h"
#include "mailbox/http_session.h"
#include "mailbox/random_text.h"
#include "mailbox/reply_reading.h"
#include "mailbox/service_connection.h"
#include "mailbox/url_path.h"

namespace skorvane {

namespace {

using Clock = std::chrono::steady_clock;

using replies::bad_reply;

// A completion that runs at most once, whichever way to it comes first: the
// reply's own result, or the failure of a handler that threw on the way; and
// never once the operation's handle was cancelled.
template <typename Arg>
class Once {
public:
    explicit Once(std::function<void(Arg)> call, std::shared_ptr<Request::State> ticket = nullptr)
        : state_(std::make_shared<State>(std::move(call), std::move(ticket))) {}
    void operator()(Arg arg) const {
        if (state_->called.exchange(true)) return;
        const std::shared_ptr<Request::State>& ticket = state_->ticket;
        if (ticket && !ticket->enter()) return;
        struct Ended {
            Request::State* ticket;
            ~Ended() {
                if (ticket) ticket->ended();
            }
        } ended{ticket.get()};
        state_->call(std::move(arg));
    }
    // Nobody wants the result any more: work towards it can stop.
    bool unwanted() const { return state_->ticket && state_->ticket->cancelled(); }

private:
    struct State {
        State(std::function<void(Arg)> c, std::shared_ptr<Request::State> t)
            : call(std::move(c)), ticket(std::move(t)) {}
        std::function<void(Arg)> call;
        std::shared_ptr<Request::State> ticket;
        std::atomic<bool> called{false};
    };
    std::shared_ptr<State> state_;
};

// Runs the work of a reply handler (or of an operation being started).
// Whatever it throws (no memory, a completion of the caller's that threw) stops
// here, never on the network thread, and `otherwise` is told in words; a
// completion behind a Once that ran already is not called again.
template <typename Step, typename Otherwise>
void guarded(Step&& step, Otherwise&& otherwise) noexcept {
    const char* words = nullptr;
    try {
        step();
        return;
    } catch (const std::bad_alloc&) {
        words = "out of memory while handling the reply";
    } catch (...) {
        words = "the reply could not be handled";
    }
    try {
        otherwise(words);
    } catch (...) {
        // The completion itself threw: it has run, there is no one else to tell.
    }
}

template <typename T>
auto failing(const Once<Result<T>>& done) {
    return [done](const char* words) { done(bad_reply(words)); };
}

// A 429 without a Retry-After (or with one that cannot be read) waits this long.
constexpr std::chrono::seconds default_wait{1};

// Set while a completion of a client runs on the network thread.
thread_local bool in_completion = false;

struct InCompletion {
    InCompletion() : was(in_completion) { in_completion = true; }
    ~InCompletion() { in_completion = was; }
    bool was;
};

// Where in its span a pause falls: a draw of its own for every pause.
double jitter_unit() {
    thread_local std::minstd_rand draw{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(draw);
}

// The body of POST /accounts and of POST /token.
std::string credentials_of(const std::string& address, const std::string& secret) {
    nlohmann::ordered_json credentials;
    credentials["address"] = address;
    credentials["password"] = secret;
    return credentials.dump();
}

std::optional<std::string> present(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

}  // namespace

// One mailbox's credentials. The token changes with each renewal; the rest
// stays. Guarded by the client's mutex.
struct MailboxClient::Keys {
    std::string address;
    std::string password;
    std::string account_id;
    std::string token;
    std::shared_ptr<Renewal> renewal;  // the login under way, null when none
    // The service refused the password at a renewal: no login is sent for
    // these keys again; a new login makes new keys.
    bool refused = false;
};

// Everyone waiting for one renewal's end.
struct MailboxClient::Renewal {
    std::vector<std::function<void(std::shared_ptr<HttpOutcome>)>> waiting;
};

// One request of this client's still out.
struct MailboxClient::Pending {
    ServiceConnection::Id id = 0;
    bool started = false;
    bool ended = false;
};

ServiceConnection::Options MailboxClient::connection_options(const Settings& settings) {
    ServiceConnection::Options options;
    options.http = {settings.ca_file, settings.connect_timeout, settings.total_timeout, settings.max_body,
                    settings.resolve};
    options.requests_per_span = settings.requests_per_second;
    return options;
}

MailboxClient::MailboxClient() : MailboxClient(Settings{}) {}

MailboxClient::MailboxClient(Settings settings)
    : settings_(std::move(settings)),
      connection_(std::make_shared<ServiceConnection>(connection_options(settings_))),
      own_connection_(true) {}

MailboxClient::MailboxClient(Settings settings, std::shared_ptr<ServiceConnection> connection)
    : settings_(std::move(settings)), connection_(std::move(connection)), own_connection_(false) {}

MailboxClient::~MailboxClient() {
    shutdown();
}

void MailboxClient::shutdown() {
    std::vector<ServiceConnection::Id> out;
    {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
        watch_.reset();
        for (const auto& p : pending_)
            if (p->started) out.push_back(p->id);
    }
    if (own_connection_) {
        connection_->shutdown();
    } else {
        for (ServiceConnection::Id id : out) connection_->cancel(id);
    }
    // Their completions hold this client: they have all run once this returns.
    // The network thread ends a cancelled request at once. From a completion
    // it cannot wait for them; the client is not destroyed from there either.
    if (in_completion) return;
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return pending_.empty(); });
}

std::shared_ptr<Request::State> MailboxClient::_ticket() const {
    return std::make_shared<Request::State>(connection_);
}

std::shared_ptr<MailboxClient::Pending> MailboxClient::_start(HttpRequest request, Reply reply, bool paced,
                                                              const Step& step) {
    auto pending = std::make_shared<Pending>();
    bool refused = false;
    const bool cancelled = step.ticket && step.ticket->cancelled();
    {
        std::lock_guard lock(mutex_);
        refused = shut_down_;
        if (!refused && !cancelled) pending_.push_back(pending);
    }
    if (refused || cancelled) {
        HttpOutcome closed;
        closed.error = TransportError::closed;
        closed.detail = refused ? "client shut down" : "cancelled";
        reply(std::move(closed));
        return nullptr;
    }
    const ServiceConnection::Id id = connection_->start(
        std::move(request),
        [this, pending, reply = std::move(reply)](HttpOutcome outcome) {
            const InCompletion marked;
            guarded([&] { reply(std::move(outcome)); }, [](const char*) {});
            std::lock_guard lock(mutex_);
            pending->ended = true;
            std::erase(pending_, pending);
            settled_.notify_all();
        },
        paced ? ServiceConnection::Pace::service : ServiceConnection::Pace::free, step.priority);
    bool cancel = false;
    {
        std::lock_guard lock(mutex_);
        pending->id = id;
        pending->started = true;
        // Shut down while it was being started: it was not among those ended.
        cancel = shut_down_ && !pending->ended;
    }
    // Its operation cancelled meanwhile: nobody else knew this step to end it.
    if (step.ticket && !step.ticket->on_wire(id)) cancel = true;
    if (cancel) connection_->cancel(id);
    return pending;
}

void MailboxClient::_send(const std::string& method, const std::string& path, const std::string* body,
                          const std::string& token, Reply reply, const char* content_type, const Step& step) {
    HttpRequest request;
    request.method = method;
    request.url = settings_.base + path;
    // The JSON-LD form carries collections as objects with "hydra:member".
    request.headers.emplace_back("Accept: application/ld+json");
    if (body) {
        request.headers.emplace_back(std::string("Content-Type: ") +
                                     (content_type ? content_type : "application/json"));
        request.has_body = true;
        request.body = *body;
    }
    if (!token.empty()) request.headers.push_back("Authorization: Bearer " + token);
    const bool creation = method == "POST" && path == "/accounts";
    _start(
        std::move(request),
        [this, creation, reply = std::move(reply)](HttpOutcome outcome) {
            // The service's wait holds back every request of the program; the
            // one before a new mailbox holds back only the next creation.
            if (outcome.ok() && outcome.status == 429 && !creation) connection_->wait_for(_wait_of(outcome));
            reply(std::move(outcome));
        },
        true, step);
}

std::chrono::seconds MailboxClient::_wait_of(const HttpOutcome& outcome) const {
    const std::chrono::seconds asked = outcome.retry_wait.value_or(default_wait);
    return std::clamp(asked, std::chrono::seconds(1), connection_->longest_wait());
}

Failure MailboxClient::_failure_of(const HttpOutcome& outcome) const {
    Failure failure;
    failure.detail = outcome.detail;
    switch (outcome.error) {
        case TransportError::none:
            failure.http_status = outcome.status;
            if (outcome.status == 401) {
                failure.kind = FailureKind::unauthorized;
            } else if (outcome.status == 429) {
                failure.kind = FailureKind::rate_limited;
                failure.retry_after = _wait_of(outcome);
            } else {
                failure.kind = FailureKind::http_status;
            }
            break;
        case TransportError::no_connection:
            failure.kind = FailureKind::no_connection;
            break;
        case TransportError::timed_out:
            failure.kind = FailureKind::timed_out;
            break;
        case TransportError::interrupted:
            failure.kind = FailureKind::interrupted;
            break;
        case TransportError::too_large:
            failure.kind = FailureKind::too_large;
            break;
        case TransportError::closed:
            failure.kind = FailureKind::closed;
            break;
        case TransportError::name_not_found:
            failure.kind = FailureKind::name_not_found;
            break;
        case TransportError::connection_refused:
            failure.kind = FailureKind::connection_refused;
            break;
        case TransportError::certificate_refused:
            failure.kind = FailureKind::certificate_refused;
            break;
        case TransportError::tls_failed:
            failure.kind = FailureKind::tls_failed;
            break;
    }
    return failure;
}

std::optional<Failure> MailboxClient::_take_login(const HttpOutcome& login, const std::string& address,
                                                  const std::string& secret, const std::string& account_id) {
    Result<std::string> token = replies::token(login.body);
    if (!token.ok()) return token.failure();
    auto keys = std::make_shared<Keys>();
    keys->address = address;
    keys->password = secret;
    // A login that did not know the account learns it from the token's reply.
    keys->account_id = account_id.empty() ? replies::account_id(login.body) : account_id;
    keys->token = token.value();
    std::lock_guard lock(mutex_);
    email_ = address;
    password_ = secret;
    keys_ = std::move(keys);
    return std::nullopt;
}

std::string MailboxClient::_segment(const std::string& text) const {
    return path_segment(text, [this](std::string_view raw) { return connection_->escape(raw); });
}

std::shared_ptr<MailboxClient::Keys> MailboxClient::_keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

void MailboxClient::_send_on_mailbox(const std::string& method, const std::string& path, Reply reply) {
    _send_on_mailbox(Call{method, path, nullptr, nullptr, {}}, std::move(reply));
}

void MailboxClient::_send_on_mailbox(Call call, Reply reply) {
    const std::shared_ptr<Keys> keys = _keys();
    std::string used;
    if (keys) {
        std::lock_guard lock(mutex_);
        used = keys->token;
    }
    const Call sent = call;
    _send(
        sent.method, sent.path, sent.body.get(), used,
        [this, keys, call = std::move(call), used, reply = std::move(reply)](HttpOutcome outcome) mutable {
            if (!keys || !outcome.ok() || outcome.status != 401) return reply(std::move(outcome));
            _renew(keys, used, [this, keys, call, reply](std::shared_ptr<HttpOutcome> failed) {
                if (failed) return reply(std::move(*failed));
                std::string fresh;
                {
                    std::lock_guard lock(mutex_);
                    fresh = keys->token;
                }
                // The one more try, with its own mailbox's token, whose answer
                // is final whatever it is.
                _send(call.method, call.path, call.body.get(), fresh, reply, call.content_type, call.step);
            });
        },
        sent.content_type, sent.step);
}

void MailboxClient::_renew(const std::shared_ptr<Keys>& keys, const std::string& used_token,
                           std::function<void(std::shared_ptr<HttpOutcome>)> then) {
    std::shared_ptr<Renewal> renewal;
    std::shared_ptr<HttpOutcome> refusal;
    std::string body;
    {
        std::lock_guard lock(mutex_);
        if (keys->refused) {
            auto failed = std::make_shared<HttpOutcome>();
            failed->status = 401;
            refusal = std::move(failed);
        } else if (keys->token != used_token) {
            // Renewed meanwhile: the newer token is there already.
            renewal = nullptr;
        } else if (keys->renewal) {
            keys->renewal->waiting.push_back(std::move(then));
            return;
        } else {
            renewal = keys->renewal = std::make_shared<Renewal>();
            renewal->waiting.push_back(std::move(then));
            nlohmann::ordered_json credentials;
            credentials["address"] = keys->address;
            credentials["password"] = keys->password;
            body = credentials.dump();
        }
    }
    if (refusal) return then(std::move(refusal));
    if (!renewal) return then(nullptr);
    _send("POST", "/token", &body, std::string{}, [this, keys, renewal](HttpOutcome login) {
        std::shared_ptr<HttpOutcome> failed;
        guarded(
            [&] {
                if (login.ok() && login.status == 200) {
                    Result<std::string> fresh = replies::token(login.body);
                    if (fresh.ok()) {
                        std::lock_guard lock(mutex_);
                        keys->token = fresh.value();
                        return;
                    }
                    // A login answered without a token is as good as refused.
                    failed = std::make_shared<HttpOutcome>();
                    failed->status = 401;
                    std::lock_guard lock(mutex_);
                    keys->refused = true;
                    return;
                }
                if (login.ok() && login.status == 401) {
                    std::lock_guard lock(mutex_);
                    keys->refused = true;
                }
                // Only a refused login means the password no longer works;
                // anything else is the failure it is, and the next request
                // tries again.
                failed = std::make_shared<HttpOutcome>(std::move(login));
            },
            [&](const char* words) {
                failed = std::make_shared<HttpOutcome>();
                failed->error = TransportError::interrupted;
                failed->detail = words;
            });
        std::vector<std::function<void(std::shared_ptr<HttpOutcome>)>> waiting;
        {
            std::lock_guard lock(mutex_);
            waiting.swap(renewal->waiting);
            if (keys->renewal == renewal) keys->renewal = nullptr;
        }
        for (auto& next : waiting) guarded([&] { next(failed); }, [](const char*) {});
    });
}

Request MailboxClient::create_account(Completion<Account> completion) {
    return create_account(NewAccount{}, std::move(completion));
}

Request MailboxClient::list_domains(Completion<std::vector<std::string>> completion) {
    const auto ticket = _ticket();
    const Once<Result<std::vector<std::string>>> done(std::move(completion), ticket);
    const Step step{ticket, Priority::user};
    guarded(
        [&] {
            _send(
                "GET", "/domains", nullptr, std::string{},
                [this, done](HttpOutcome domains) {
                    guarded(
                        [&] {
                            if (!domains.ok() || domains.status != 200) {
                                Failure failure = _failure_of(domains);
                                if (failure.kind == FailureKind::http_status)
                                    failure.kind = FailureKind::domains_refused;
                                return done(failure);
                            }
                            done(replies::usable_domains(domains.body));
                        },
                        failing(done));
                },
                nullptr, step);
        },
        failing(done));
    return Request(ticket);
}

Request MailboxClient::create_account(NewAccount wanted, Completion<Account> completion) {
    const auto ticket = _ticket();
    const Once<Result<Account>> done(std::move(completion), ticket);
    const Step step{ticket, Priority::user};
    // A refusal at one of the three steps: a transport failure or a 429 says
    // what it is, any other status is the step's own failure.
    auto step_failure = [this](const HttpOutcome& outcome, FailureKind refused) {
        Failure failure = _failure_of(outcome);
        if (failure.kind == FailureKind::unauthorized || failure.kind == FailureKind::http_status)
            failure.kind = refused;
        return failure;
    };

    auto on_token = [this, done, step_failure](HttpOutcome login, const std::string& address,
                                               const std::string& secret, const std::string& account_id) {
        if (!login.ok() || login.status != 200) return done(step_failure(login, FailureKind::token_refused));
        if (auto failed = _take_login(login, address, secret, account_id)) return done(std::move(*failed));
        done(Account{account_id, address});
    };

    auto registration = [this, done, step_failure, on_token, wanted, step](const std::string& domain) {
        std::string address, secret;
        try {
            address = (wanted.name.empty() ? random_text(10, lower_and_digits) : wanted.name) + "@" + domain;
            secret = wanted.password.empty() ? random_text(12, letters_and_digits) : wanted.password;
        } catch (const std::exception& error) {
            return done(Failure{FailureKind::interrupted, 0, std::chrono::seconds(0), error.what()});
        }
        {
            std::lock_guard lock(mutex_);
            email_ = address;
            password_ = secret;
        }
        auto body = std::make_shared<const std::string>(credentials_of(address, secret));

        _send(
            "POST", "/accounts", body.get(), token().value_or(std::string{}),
            [this, done, step_failure, on_token, address, secret, body, step](HttpOutcome registered) {
                guarded(
                    [&] {
                        if (registered.ok() && registered.status == 429) {
                            // Creating is limited much more tightly than the rest,
                            // often with no word of how long.
                            Failure failure = _failure_of(registered);
                            failure.retry_after =
                                std::clamp(registered.retry_wait.value_or(settings_.creation_wait),
                                           std::chrono::seconds(1), connection_->longest_wait());
                            connection_->wait_before_creating(failure.retry_after);
                            return done(failure);
                        }
                        if (registered.ok() && registered.status == 422) {
                            // The service tells a taken address from a malformed one
                            // only in its words.
                            Failure failure = _failure_of(registered);
                            failure.kind = registered.body.find("already used") != std::string::npos
                                               ? FailureKind::address_taken
                                               : FailureKind::address_refused;
                            return done(failure);
                        }
                        if (!registered.ok() || registered.status != 201)
                            return done(step_failure(registered, FailureKind::registration_refused));
                        const std::string account_id = replies::account_id(registered.body);
                        _send(
                            "POST", "/token", body.get(), token().value_or(std::string{}),
                            [done, on_token, address, secret, account_id](HttpOutcome login) {
                                guarded([&] { on_token(std::move(login), address, secret, account_id); },
                                        failing(done));
                            },
                            nullptr, step);
                    },
                    failing(done));
            },
            nullptr, step);
    };

    auto on_domains = [done, step_failure, registration](HttpOutcome domains) {
        if (!domains.ok() || domains.status != 200)
            return done(step_failure(domains, FailureKind::domains_refused));
        // The newest domain is the one least likely to be refused by a site yet.
        Result<std::vector<std::string>> offered = replies::usable_domains(domains.body);
        if (!offered.ok()) return done(offered.failure());
        if (offered.value().empty()) return done(bad_reply("no active public domain"));
        registration(offered.value().front());
    };

    guarded(
        [&] {
            if (const auto left = connection_->creation_wait_left(); left.count() > 0) {
                return done(Failure{FailureKind::rate_limited, 429, left, "wait before a new mailbox"});
            }
            if (!wanted.domain.empty()) return registration(wanted.domain);
            _send(
                "GET", "/domains", nullptr, token().value_or(std::string{}),
                [done, on_domains](HttpOutcome domains) {
                    guarded([&] { on_domains(std::move(domains)); }, failing(done));
                },
                nullptr, step);
        },
        failing(done));
    return Request(ticket);
}

template <typename T, typename Read>
Request MailboxClient::_ask(Call call, long expected, Read read, Completion<T> completion,
                            std::optional<T> without_mailbox) {
    const auto ticket = _ticket();
    call.step.ticket = ticket;
    const Once<Result<T>> done(std::move(completion), ticket);
    guarded(
        [&] {
            if (!has_token()) {
                if (without_mailbox) return done(std::move(*without_mailbox));
                return done(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
            }
            _send_on_mailbox(std::move(call), [this, done, expected, read](HttpOutcome outcome) {
                guarded(
                    [&] {
                        const bool answered = expected == any_success ? outcome.status / 100 == 2
                                                                      : outcome.status == expected;
                        if (!outcome.ok() || !answered) return done(_failure_of(outcome));
                        if (settings_.read_large && outcome.body.size() >= settings_.large_reply) {
                            auto got = std::make_shared<const HttpOutcome>(std::move(outcome));
                            return settings_.read_large([got, done, read] {
                                // Cancelled while it waited: nobody reads it.
                                if (done.unwanted()) return;
                                guarded([&] { done(read(*got)); }, failing(done));
                            });
                        }
                        done(read(outcome));
                    },
                    failing(done));
            });
        },
        failing(done));
    return Request(ticket);
}

Request MailboxClient::get_inbox(Completion<std::vector<MessageSummary>> completion, Priority priority) {
    // Without a mailbox there is nothing to list: an empty list, no request.
    return _ask<std::vector<MessageSummary>>(
        Call{"GET", "/messages", nullptr, nullptr, {nullptr, priority}}, 200,
        [](const HttpOutcome& got) { return replies::message_list(got.body); }, std::move(completion),
        std::vector<MessageSummary>{});
}

Request MailboxClient::get_message(const std::string& msg_id, Completion<Message> completion,
                                   Priority priority) {
    return _ask<Message>(
        Call{"GET", "/messages/" + _segment(msg_id), nullptr, nullptr, {nullptr, priority}}, 200,
        [](const HttpOutcome& got) { return replies::message(got.body); }, std::move(completion));
}

// One download still out: the request of it now on the way (the first, or
// the one more try after a renewal). Guarded by the client's mutex.
struct MailboxClient::Download {
    std::string url;
    std::uint64_t limit = 0;
    Sink sink;
};

void MailboxClient::_send_download(const std::shared_ptr<Download>& download, const std::string& token,
                                   Reply reply, const Step& step) {
    HttpRequest request;
    request.method = "GET";
    request.url = download->url;
    if (!token.empty()) request.headers.push_back("Authorization: Bearer " + token);
    request.on_data = download->sink;
    request.stream_limit = download->limit;
    // A stream has no total time-out: a large file on a slow line is fine, a
    // line on which nothing comes is not.
    request.silence_timeout = settings_.total_timeout;
    _start(
        std::move(request),
        [this, reply = std::move(reply)](HttpOutcome outcome) {
            if (outcome.ok() && outcome.status == 429) connection_->wait_for(_wait_of(outcome));
            reply(std::move(outcome));
        },
        true, step);
}

Request MailboxClient::download(const std::string& where, std::uint64_t limit, Sink sink,
                                Completion<std::uint64_t> completion, Priority priority) {
    const auto ticket = _ticket();
    const Once<Result<std::uint64_t>> done(std::move(completion), ticket);
    const Step step{ticket, priority};
    auto download = std::make_shared<Download>();
    download->limit = limit;
    guarded(
        [&] {
            if (!has_token()) return done(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
            // The token is the mailbox's key: it goes to the service's own
            // base only, never to a host a message named.
            const std::string own = settings_.base + "/";
            if (where.size() > 1 && where[0] == '/' && where[1] != '/') {
                download->url = settings_.base + where;
            } else if (where.size() > own.size() && where.compare(0, own.size(), own) == 0) {
                download->url = where;
            } else {
                return done(bad_reply("the file is not on the service"));
            }
            auto count = std::make_shared<std::atomic<std::uint64_t>>(0);
            download->sink = [count, ticket, sink = std::move(sink)](std::string_view bytes) {
                // Let go of: nothing more is handed on.
                if (!ticket->live() || !sink(bytes)) return false;
                *count += bytes.size();
                return true;
            };
            const std::shared_ptr<Keys> keys = _keys();
            std::string used;
            {
                std::lock_guard lock(mutex_);
                if (keys) used = keys->token;
            }
            auto finish = [this, done, count](HttpOutcome outcome) {
                guarded(
                    [&] {
                        if (!outcome.ok() || outcome.status != 200) return done(_failure_of(outcome));
                        done(count->load());
                    },
                    failing(done));
            };
            _send_download(
                download, used,
                [this, keys, used, download, finish, step](HttpOutcome outcome) {
                    if (!keys || !outcome.ok() || outcome.status != 401) return finish(std::move(outcome));
                    _renew(keys, used, [this, keys, download, finish, step](std::shared_ptr<HttpOutcome> failed) {
                        if (failed) return finish(std::move(*failed));
                        std::string fresh;
                        {
                            std::lock_guard lock(mutex_);
                            fresh = keys->token;
                        }
                        _send_download(download, fresh, finish, step);
                    });
                },
                step);
        },
        failing(done));
    return Request(ticket);
}

std::string MailboxClient::message_source_path(const std::string& msg_id) const {
    return "/messages/" + _segment(msg_id) + "/download";
}

Request MailboxClient::delete_message(const std::string& msg_id, Completion<Done> completion,
                                      Priority priority) {
    return _ask<Done>(
        Call{"DELETE", "/messages/" + _segment(msg_id), nullptr, nullptr, {nullptr, priority}}, 204,
        [](const HttpOutcome&) { return Result<Done>(Done{}); }, std::move(completion));
}

Request MailboxClient::get_inbox_page(int page, Completion<InboxPage> completion, Priority priority) {
    const std::string path = page <= 1 ? std::string("/messages") : "/messages?page=" + std::to_string(page);
    return _ask<InboxPage>(
        Call{"GET", path, nullptr, nullptr, {nullptr, priority}}, 200,
        [page](const HttpOutcome& got) { return replies::message_page(page, got.body); },
        std::move(completion), InboxPage{page, {}, 0});
}

Request MailboxClient::mark_seen(const std::string& msg_id, Completion<Done> completion, Priority priority) {
    static const auto seen = std::make_shared<const std::string>(R"({"seen":true})");
    // The service answers 200 with the message; any success will do.
    return _ask<Done>(
        Call{"PATCH",
             "/messages/" + _segment(msg_id),
             seen,
             "application/merge-patch+json",
             {nullptr, priority}},
        any_success, [](const HttpOutcome&) { return Result<Done>(Done{}); }, std::move(completion));
}

Request MailboxClient::log_in(const std::string& address, const std::string& secret,
                              const std::string& account_id, Completion<Account> completion,
                              Priority priority) {
    const auto ticket = _ticket();
    const Once<Result<Account>> done(std::move(completion), ticket);
    const Step step{ticket, priority};
    guarded(
        [&] {
            const std::string body = credentials_of(address, secret);
            // A login of its own: no token of any mailbox goes with it.
            _send(
                "POST", "/token", &body, std::string{},
                [this, done, address, secret, account_id](HttpOutcome login) {
                    guarded(
                        [&] {
                            if (!login.ok() || login.status != 200) return done(_failure_of(login));
                            if (auto failed = _take_login(login, address, secret, account_id))
                                return done(std::move(*failed));
                            done(Account{this->account_id().value_or(std::string{}), address});
                        },
                        failing(done));
                },
                nullptr, step);
        },
        failing(done));
    return Request(ticket);
}

Request MailboxClient::delete_account(Completion<Done> completion) {
    const std::optional<std::string> id = account_id();
    if (!id) {
        completion(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
        return Request();
    }
    return _ask<Done>(
        Call{"DELETE", "/accounts/" + _segment(*id), nullptr, nullptr, {}}, 204,
        [](const HttpOutcome&) { return Result<Done>(Done{}); }, std::move(completion));
}

Request MailboxClient::get_me(Completion<Usage> completion, Priority priority) {
    return _ask<Usage>(
        Call{"GET", "/me", nullptr, nullptr, {nullptr, priority}}, 200,
        [](const HttpOutcome& got) { return replies::usage(got.body); }, std::move(completion));
}

// One stream of news: what survives its reconnections.
struct MailboxClient::Watch {
    std::function<void()> on_event;
    std::shared_ptr<Keys> keys;
    EventStreamParser parser;
    unsigned failures = 0;  // consecutive ones, for the pause before the next try
    bool renewed = false;   // the last try came right after a renewal
    HttpSession::Id stream = 0;
    bool started = false;  // `stream` is set
    bool ended = false;    // that stream has ended
    // When the stream's first bytes came, zero before any.
    std::chrono::steady_clock::time_point opened{};
};

void MailboxClient::watch_mailbox(std::function<void()> on_event) {
    auto watch = std::make_shared<Watch>();
    watch->on_event = std::move(on_event);
    watch->keys = _keys();
    // A mailbox whose account the service did not name has no topic to hear.
    const bool topic = watch->keys && [&] {
        std::lock_guard lock(mutex_);
        return !watch->keys->account_id.empty();
    }();
    _end_watch(topic ? watch : nullptr);
    if (topic) _open_stream(watch, Clock::time_point{});
}

void MailboxClient::stop_watching() {
    _end_watch(nullptr);
}

bool MailboxClient::watching() const {
    std::lock_guard lock(mutex_);
    return watch_ != nullptr;
}

bool MailboxClient::password_refused() const {
    std::lock_guard lock(mutex_);
    return keys_ && keys_->refused;
}

void MailboxClient::_end_watch(std::shared_ptr<Watch> next) {
    HttpSession::Id ended = 0;
    {
        std::lock_guard lock(mutex_);
        if (watch_ && watch_->started) ended = watch_->stream;
        watch_ = std::move(next);
    }
    // A stream still being started is ended by its starter, which finds
    // itself replaced.
    if (ended != 0) connection_->cancel(ended);
}

void MailboxClient::_open_stream(std::shared_ptr<Watch> watch, Clock::time_point not_before) {
    HttpRequest request;
    request.method = "GET";
    request.url = settings_.hub_base + "/.well-known/mercure?topic=" + _segment("/accounts/" + watch->keys->account_id);
    request.headers.emplace_back("Accept: text/event-stream");
    request.not_before = not_before;
    request.silence_timeout = settings_.hub_silence;
    std::string used_token;
    {
        std::lock_guard lock(mutex_);
        if (shut_down_ || watch_ != watch) return;
        used_token = watch->keys->token;
        watch->started = false;
        watch->ended = false;
        watch->opened = {};
    }
    request.headers.push_back("Authorization: Bearer " + used_token);
    // What came before a break is not sent again.
    if (!watch->parser.last_event_id().empty())
        request.headers.push_back("Last-Event-ID: " + watch->parser.last_event_id());
    watch->parser.restart();
    request.on_data = [this, watch](std::string_view bytes) {
        const InCompletion marked;
        {
            std::lock_guard lock(mutex_);
            if (watch_ != watch) return false;
        }
        if (watch->opened == Clock::time_point{}) watch->opened = Clock::now();
        std::size_t news = 0;
        try {
            const auto dropped = watch->parser.activity().discarded;
            const auto events = watch->parser.feed(bytes);
            // An event too large to keep is still news.
            news = events.size() + (watch->parser.activity().discarded - dropped);
        } catch (...) {
            // No memory for the stream's bytes: it ends and is opened again.
            return false;
        }
        if (news == 0) return true;
        // News came: the hub works, and the next failure starts the pauses
        // from the shortest again. A keep-alive alone proves nothing: a hub
        // that sends one and hangs up is not to be called back at once.
        watch->failures = 0;
        watch->renewed = false;
        for (std::size_t i = 0; i < news; ++i) {
            // A watcher that throws has had its news; the stream goes on.
            guarded([&] { watch->on_event(); }, [](const char*) {});
        }
        return true;
    };
    HttpRequest sent = std::move(request);
    auto pending = std::make_shared<Pending>();
    {
        std::lock_guard lock(mutex_);
        if (shut_down_) return;
        pending_.push_back(pending);
    }
    const HttpSession::Id id = connection_->start(
        std::move(sent),
        [this, watch, pending, used_token](HttpOutcome outcome) {
            const InCompletion marked;
            {
                std::lock_guard lock(mutex_);
                watch->ended = true;
            }
            // Nothing is waiting for the stream's end to be told of a failure.
            guarded([&] { _after_stream(watch, outcome, used_token); }, [](const char*) {});
            std::lock_guard lock(mutex_);
            pending->ended = true;
            std::erase(pending_, pending);
            settled_.notify_all();
        },
        ServiceConnection::Pace::free);
    bool cancel = false;
    {
        std::lock_guard lock(mutex_);
        pending->id = id;
        pending->started = true;
        watch->stream = id;
        watch->started = true;
        // Replaced or shut down while it was being started: nobody else
        // knew its id to end it.
        cancel = (watch_ != watch || shut_down_) && !watch->ended;
    }
    if (cancel) connection_->cancel(id);
}

void MailboxClient::_after_stream(std::shared_ptr<Watch> watch, const HttpOutcome& outcome,
                                  const std::string& used_token) {
    {
        std::lock_guard lock(mutex_);
        if (shut_down_ || watch_ != watch) return;
    }
    if (outcome.ok() && outcome.status == 401) {
        // The hub refused a token just renewed, or the service the password:
        // no login helps any more, and the stream is given up until the
        // mailbox is watched anew.
        const auto give_up = [this, watch] {
            std::lock_guard lock(mutex_);
            if (watch_ == watch) watch_ = nullptr;
        };
        if (watch->renewed) return give_up();
        watch->renewed = true;
        _renew(watch->keys, used_token, [this, watch, give_up](std::shared_ptr<HttpOutcome> failed) {
            if (!failed) return _open_stream(watch, Clock::time_point{});
            if (failed->ok() && failed->status == 401) return give_up();
            const auto pause = reconnect_wait(watch->failures, settings_.hub_backoff, jitter_unit(),
                                              watch->parser.retry());
            if (watch->failures < 64) ++watch->failures;
            _open_stream(watch, Clock::now() + pause);
        });
        return;
    }
    watch->renewed = false;
    // A stream that held for long was a good one, whatever ended it.
    if (watch->opened != Clock::time_point{} && Clock::now() - watch->opened >= settings_.hub_steady)
        watch->failures = 0;
    const auto pause = reconnect_wait(watch->failures, settings_.hub_backoff, jitter_unit(), watch->parser.retry());
    if (watch->failures < 64) ++watch->failures;
    _open_stream(watch, Clock::now() + pause);
}

std::optional<std::string> MailboxClient::token() const {
    std::lock_guard lock(mutex_);
    if (!keys_) return std::nullopt;
    return present(keys_->token);
}

std::optional<std::string> MailboxClient::email() const {
    std::lock_guard lock(mutex_);
    return present(email_);
}

std::optional<std::string> MailboxClient::password() const {
    std::lock_guard lock(mutex_);
    return present(password_);
}

bool MailboxClient::has_token() const {
    std::lock_guard lock(mutex_);
    return keys_ && !keys_->token.empty();
}

std::optional<std::string> MailboxClient::mailbox_address() const {
    std::lock_guard lock(mutex_);
    if (!keys_) return std::nullopt;
    return present(keys_->address);
}

std::optional<std::string> MailboxClient::account_id() const {
    std::lock_guard lock(mutex_);
    if (!keys_) return std::nullopt;
    return present(keys_->account_id);
}

}  // namespace skorvane
