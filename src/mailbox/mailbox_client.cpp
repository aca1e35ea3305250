#include "mailbox/mailbox_client.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <new>
#include <utility>

#include <nlohmann/json.hpp>

#include "mailbox/event_stream.h"
#include "mailbox/http_session.h"
#include "mailbox/random_text.h"
#include "mailbox/reply_reading.h"
#include "mailbox/url_path.h"

namespace skorvane {

namespace {

using Clock = std::chrono::steady_clock;

using replies::bad_reply;

// A completion that runs at most once, whichever way to it comes first: the
// reply's own result, or the failure of a handler that threw on the way.
template <typename Arg>
class Once {
public:
    explicit Once(std::function<void(Arg)> call) : state_(std::make_shared<State>(std::move(call))) {}
    void operator()(Arg arg) const {
        if (state_->called.exchange(true)) return;
        state_->call(std::move(arg));
    }

private:
    struct State {
        explicit State(std::function<void(Arg)> c) : call(std::move(c)) {}
        std::function<void(Arg)> call;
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

// Seconds to wait from a Retry-After header: a number of seconds, within a
// minute; one second when missing or unreadable (an HTTP date, for one).
std::chrono::seconds retry_after_of(const std::string& header) {
    std::string digits;
    for (char c : header) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            digits.clear();
            break;
        }
    }
    if (digits.empty() || digits.size() > 6) return std::chrono::seconds(1);
    return std::chrono::seconds(std::clamp(std::stol(digits), 1L, 60L));
}

std::optional<std::string> present(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

}  // namespace

MailboxClient::MailboxClient() : MailboxClient(Settings{}) {}

MailboxClient::MailboxClient(Settings settings) : settings_(std::move(settings)) {}

MailboxClient::~MailboxClient() {
    shutdown();
}

void MailboxClient::shutdown() {
    HttpSession* session;
    {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
        session = session_.get();
    }
    if (session) session->shutdown();
}

void MailboxClient::_send(const std::string& method, const std::string& path, const std::string* json_body,
                          Reply reply, const char* content_type) {
    HttpRequest request;
    request.method = method;
    request.url = settings_.base + path;
    // The JSON-LD form carries collections as objects with "hydra:member".
    request.headers.emplace_back("Accept: application/ld+json");
    if (json_body) {
        request.headers.emplace_back(std::string("Content-Type: ") +
                                     (content_type ? content_type : "application/json"));
        request.has_body = true;
        request.body = *json_body;
    }
    HttpSession* session = nullptr;
    // Opened on the first request: a window that never talks to the service
    // never loads the network module or starts the network thread. Loading
    // the module happens outside the guard, which is never held for long.
    std::unique_ptr<HttpSession> opened;
    {
        std::lock_guard lock(mutex_);
        session = session_.get();
    }
    if (!session) {
        opened = HttpSession::open(HttpSession::Options{settings_.ca_file, settings_.connect_timeout,
                                                        settings_.total_timeout, settings_.max_body});
    }
    {
        std::lock_guard lock(mutex_);
        session = nullptr;
        if (!shut_down_) {
            // Two first requests at once: the one that comes here first wins.
            if (!session_) session_ = std::move(opened);
            session = session_.get();
            if (!authorization_.empty()) request.headers.push_back("Authorization: " + authorization_);
            request.not_before = not_before_;
        }
    }
    if (!session) {
        HttpOutcome closed;
        closed.error = TransportError::closed;
        reply(std::move(closed));
        return;
    }
    session->start(std::move(request), [this, reply = std::move(reply)](HttpOutcome outcome) {
        _note_rate_limit(outcome);
        reply(std::move(outcome));
    });
}

void MailboxClient::_note_rate_limit(const HttpOutcome& outcome) {
    if (!outcome.ok() || outcome.status != 429) return;
    const auto until = Clock::now() + retry_after_of(outcome.retry_after);
    std::lock_guard lock(mutex_);
    not_before_ = std::max(not_before_, until);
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
                failure.retry_after = retry_after_of(outcome.retry_after);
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
    }
    return failure;
}

void MailboxClient::_send_on_mailbox(const std::string& method, const std::string& path, Reply reply) {
    _send_on_mailbox(Call{method, path, nullptr, nullptr}, std::move(reply));
}

void MailboxClient::_send_on_mailbox(Call call, Reply reply) {
    const std::string used = token().value_or(std::string{});
    const Call sent = call;
    _send(
        sent.method, sent.path, sent.body.get(),
        [this, call = std::move(call), used, reply = std::move(reply)](HttpOutcome outcome) mutable {
            if (outcome.ok() && outcome.status == 401) {
                _renew_and_retry(std::move(call), used, std::move(reply));
                return;
            }
            reply(std::move(outcome));
        },
        sent.content_type);
}

void MailboxClient::_renew(const std::string& used_token, std::function<void(bool)> next) {
    const Once<bool> then(std::move(next));
    guarded(
        [&] {
            std::optional<std::string> address, secret, current;
            {
                std::lock_guard lock(mutex_);
                address = mailbox_address_;
                secret = mailbox_password_;
                current = token_;
            }
            if (current && *current != used_token) {
                // Logged in again meanwhile: the newer token is there already.
                then(true);
                return;
            }
            if (!address || !secret) {
                then(false);
                return;
            }
            nlohmann::ordered_json credentials;
            credentials["address"] = *address;
            credentials["password"] = *secret;
            const std::string body = credentials.dump();
            _send("POST", "/token", &body, [this, used_token, then](HttpOutcome login) {
                guarded(
                    [&] {
                        if (!login.ok() || login.status != 200) return then(false);
                        Result<std::string> fresh = replies::token(login.body);
                        if (!fresh.ok()) return then(false);
                        {
                            std::lock_guard lock(mutex_);
                            // Only the mailbox the request was made for gets the new token.
                            if (token_ && *token_ == used_token) {
                                token_ = fresh.value();
                                authorization_ = "Bearer " + fresh.value();
                            }
                        }
                        then(true);
                    },
                    [&](const char*) { then(false); });
            });
        },
        [&](const char*) { then(false); });
}

void MailboxClient::_renew_and_retry(Call call, const std::string& used_token, Reply reply) {
    _renew(used_token, [this, call, reply](bool renewed) {
        if (!renewed) {
            HttpOutcome unauthorized;
            unauthorized.status = 401;
            reply(std::move(unauthorized));
            return;
        }
        // The one more try, whose answer is final whatever it is.
        _send(call.method, call.path, call.body.get(), reply, call.content_type);
    });
}

void MailboxClient::create_account(Completion<Account> completion) {
    const Once<Result<Account>> done(std::move(completion));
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
        Result<std::string> token = replies::token(login.body);
        if (!token.ok()) return done(token.failure());
        {
            std::lock_guard lock(mutex_);
            token_ = token.value();
            mailbox_address_ = address;
            mailbox_password_ = secret;
            account_id_ = account_id;
            authorization_ = "Bearer " + token.value();
        }
        done(Account{account_id, address});
    };

    auto on_domains = [this, done, step_failure, on_token](HttpOutcome domains) {
        if (!domains.ok() || domains.status != 200)
            return done(step_failure(domains, FailureKind::domains_refused));
        Result<std::string> domain = replies::first_domain(domains.body);
        if (!domain.ok()) return done(domain.failure());

        std::string address, secret;
        try {
            address = random_text(10, lower_and_digits) + "@" + domain.value();
            secret = random_text(12, letters_and_digits);
        } catch (const std::exception& error) {
            return done(Failure{FailureKind::interrupted, 0, std::chrono::seconds(0), error.what()});
        }
        {
            std::lock_guard lock(mutex_);
            email_ = address;
            password_ = secret;
        }
        nlohmann::ordered_json credentials;
        credentials["address"] = address;
        credentials["password"] = secret;
        auto body = std::make_shared<const std::string>(credentials.dump());

        _send("POST", "/accounts", body.get(),
              [this, done, step_failure, on_token, address, secret, body](HttpOutcome registered) {
                  guarded(
                      [&] {
                          if (!registered.ok() || registered.status != 201)
                              return done(step_failure(registered, FailureKind::registration_refused));
                          const std::string account_id = replies::account_id(registered.body);
                          _send("POST", "/token", body.get(),
                                [done, on_token, address, secret, account_id](HttpOutcome login) {
                                    guarded([&] { on_token(std::move(login), address, secret, account_id); },
                                            failing(done));
                                });
                      },
                      failing(done));
              });
    };

    guarded(
        [&] {
            _send("GET", "/domains", nullptr, [done, on_domains](HttpOutcome domains) {
                guarded([&] { on_domains(std::move(domains)); }, failing(done));
            });
        },
        failing(done));
}

void MailboxClient::get_inbox(Completion<std::vector<MessageSummary>> completion) {
    const Once<Result<std::vector<MessageSummary>>> done(std::move(completion));
    guarded(
        [&] {
            if (!has_token()) return done(std::vector<MessageSummary>{});
            _send_on_mailbox("GET", "/messages", [this, done](HttpOutcome outcome) {
                guarded(
                    [&] {
                        if (!outcome.ok() || outcome.status != 200) return done(_failure_of(outcome));
                        done(replies::message_list(outcome.body));
                    },
                    failing(done));
            });
        },
        failing(done));
}

void MailboxClient::get_message(const std::string& msg_id, Completion<Message> completion) {
    const Once<Result<Message>> done(std::move(completion));
    guarded(
        [&] {
            if (!has_token()) return done(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
            _send_on_mailbox("GET", "/messages/" + path_segment(msg_id), [this, done](HttpOutcome outcome) {
                guarded(
                    [&] {
                        if (!outcome.ok() || outcome.status != 200) return done(_failure_of(outcome));
                        done(replies::message(outcome.body));
                    },
                    failing(done));
            });
        },
        failing(done));
}

void MailboxClient::delete_message(const std::string& msg_id, Completion<Done> completion) {
    const Once<Result<Done>> done(std::move(completion));
    guarded(
        [&] {
            if (!has_token()) return done(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
            _send_on_mailbox("DELETE", "/messages/" + path_segment(msg_id),
                             [this, done](HttpOutcome outcome) {
                                 guarded(
                                     [&] {
                                         if (!outcome.ok() || outcome.status != 204)
                                             return done(_failure_of(outcome));
                                         done(Done{});
                                     },
                                     failing(done));
                             });
        },
        failing(done));
}

void MailboxClient::get_inbox_page(int page, Completion<InboxPage> completion) {
    const Once<Result<InboxPage>> done(std::move(completion));
    guarded(
        [&] {
            if (!has_token()) return done(InboxPage{page, {}, 0});
            const std::string path =
                page <= 1 ? std::string("/messages") : "/messages?page=" + std::to_string(page);
            _send_on_mailbox("GET", path, [this, page, done](HttpOutcome outcome) {
                guarded(
                    [&] {
                        if (!outcome.ok() || outcome.status != 200) return done(_failure_of(outcome));
                        done(replies::message_page(page, outcome.body));
                    },
                    failing(done));
            });
        },
        failing(done));
}

void MailboxClient::mark_seen(const std::string& msg_id, Completion<Done> completion) {
    const Once<Result<Done>> done(std::move(completion));
    static const auto seen = std::make_shared<const std::string>(R"({"seen":true})");
    guarded(
        [&] {
            if (!has_token()) return done(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
            _send_on_mailbox(Call{"PATCH", "/messages/" + path_segment(msg_id), seen, "application/merge-patch+json"},
                             [this, done](HttpOutcome outcome) {
                                 guarded(
                                     [&] {
                                         if (!outcome.ok() || outcome.status / 100 != 2)
                                             return done(_failure_of(outcome));
                                         done(Done{});
                                     },
                                     failing(done));
                             });
        },
        failing(done));
}

void MailboxClient::log_in(const std::string& address, const std::string& secret, const std::string& account_id,
                           Completion<Account> completion) {
    const Once<Result<Account>> done(std::move(completion));
    guarded(
        [&] {
            nlohmann::ordered_json credentials;
            credentials["address"] = address;
            credentials["password"] = secret;
            const std::string body = credentials.dump();
            _send("POST", "/token", &body, [this, done, address, secret, account_id](HttpOutcome login) {
                guarded(
                    [&] {
                        if (!login.ok() || login.status != 200) return done(_failure_of(login));
                        Result<std::string> token = replies::token(login.body);
                        if (!token.ok()) return done(token.failure());
                        {
                            std::lock_guard lock(mutex_);
                            token_ = token.value();
                            email_ = address;
                            password_ = secret;
                            mailbox_address_ = address;
                            mailbox_password_ = secret;
                            account_id_ = account_id;
                            authorization_ = "Bearer " + token.value();
                        }
                        done(Account{account_id, address});
                    },
                    failing(done));
            });
        },
        failing(done));
}

void MailboxClient::delete_account(Completion<Done> completion) {
    const Once<Result<Done>> done(std::move(completion));
    guarded(
        [&] {
            const std::optional<std::string> id = account_id();
            if (!has_token() || !id) return done(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
            _send_on_mailbox("DELETE", "/accounts/" + path_segment(*id), [this, done](HttpOutcome outcome) {
                guarded(
                    [&] {
                        if (!outcome.ok() || outcome.status != 204) return done(_failure_of(outcome));
                        done(Done{});
                    },
                    failing(done));
            });
        },
        failing(done));
}

void MailboxClient::get_me(Completion<Usage> completion) {
    const Once<Result<Usage>> done(std::move(completion));
    guarded(
        [&] {
            if (!has_token()) return done(Failure{FailureKind::unauthorized, 0, std::chrono::seconds(0), {}});
            _send_on_mailbox("GET", "/me", [this, done](HttpOutcome outcome) {
                guarded(
                    [&] {
                        if (!outcome.ok() || outcome.status != 200) return done(_failure_of(outcome));
                        done(replies::usage(outcome.body));
                    },
                    failing(done));
            });
        },
        failing(done));
}

// One stream of news: what survives its reconnections.
struct MailboxClient::Watch {
    std::function<void()> on_event;
    std::string account_id;
    EventStreamParser parser;
    unsigned failures = 0;     // consecutive ones, for the pause before the next try
    bool renewed = false;      // the last try came right after a renewal
    HttpSession::Id stream = 0;
};

void MailboxClient::watch_mailbox(std::function<void()> on_event) {
    auto watch = std::make_shared<Watch>();
    watch->on_event = std::move(on_event);
    {
        std::lock_guard lock(mutex_);
        watch->account_id = account_id_.value_or(std::string{});
    }
    _end_watch(watch);
    _open_stream(watch, Clock::time_point{});
}

void MailboxClient::stop_watching() {
    _end_watch(nullptr);
}

void MailboxClient::_end_watch(std::shared_ptr<Watch> next) {
    HttpSession::Id ended = 0;
    HttpSession* session;
    {
        std::lock_guard lock(mutex_);
        if (watch_) ended = watch_->stream;
        watch_ = std::move(next);
        session = session_.get();
    }
    if (ended != 0 && session) session->cancel(ended);
}

void MailboxClient::_open_stream(std::shared_ptr<Watch> watch, Clock::time_point not_before) {
    HttpRequest request;
    request.method = "GET";
    request.url = settings_.hub_base + "/.well-known/mercure?topic=" +
                  path_segment("/accounts/" + watch->account_id);
    request.headers.emplace_back("Accept: text/event-stream");
    request.not_before = not_before;
    request.silence_timeout = settings_.hub_silence;
    std::string used_token;
    HttpSession* session = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (shut_down_ || watch_ != watch || !session_ || !token_) return;
        used_token = *token_;
        request.headers.push_back("Authorization: Bearer " + used_token);
        session = session_.get();
    }
    watch->parser.restart();
    request.on_data = [this, watch](std::string_view bytes) {
        {
            std::lock_guard lock(mutex_);
            if (watch_ != watch) return false;
        }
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
        // Something came: the hub is there, and the next failure starts the
        // pauses from the shortest again.
        watch->failures = 0;
        watch->renewed = false;
        for (std::size_t i = 0; i < news; ++i) {
            // A watcher that throws has had its news; the stream goes on.
            guarded([&] { watch->on_event(); }, [](const char*) {});
        }
        return true;
    };
    const HttpSession::Id id =
        session->start(std::move(request), [this, watch, used_token](HttpOutcome outcome) {
            // Nothing is waiting for the stream's end to be told of a failure.
            guarded([&] { _after_stream(watch, outcome, used_token); }, [](const char*) {});
        });
    std::lock_guard lock(mutex_);
    watch->stream = id;
}

void MailboxClient::_after_stream(std::shared_ptr<Watch> watch, const HttpOutcome& outcome,
                                  const std::string& used_token) {
    {
        std::lock_guard lock(mutex_);
        if (shut_down_ || watch_ != watch) return;
    }
    if (outcome.ok() && outcome.status == 401 && !watch->renewed) {
        // Renewed once; a second refusal in a row waits like any other failure.
        watch->renewed = true;
        _renew(used_token, [this, watch](bool) { _open_stream(watch, Clock::time_point{}); });
        return;
    }
    watch->renewed = false;
    const auto pause = reconnect_pause(watch->failures);
    if (watch->failures < 64) ++watch->failures;
    _open_stream(watch, Clock::now() + pause);
}

std::optional<std::string> MailboxClient::token() const {
    std::lock_guard lock(mutex_);
    return present(token_);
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
    return token_ && !token_->empty();
}

std::optional<std::string> MailboxClient::mailbox_address() const {
    std::lock_guard lock(mutex_);
    return present(mailbox_address_);
}

std::optional<std::string> MailboxClient::account_id() const {
    std::lock_guard lock(mutex_);
    return present(account_id_);
}

}  // namespace skorvane
