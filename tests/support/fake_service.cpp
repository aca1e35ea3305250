/*
 * Runs an in-process HTTP server that answers like a mail service, with domains, accounts, tokens,
 * messages and files kept in memory. A request is logged, waits at a gate if one is queued for its
 * route, passes the rate limit, and is then answered by a one-time script, a standing script or
 * the built-in behaviour, in that order. The test's threads and the server's workers share this
 * state under one mutex, which is given up while a request waits at a gate or sleeps, so a test
 * can still inspect, script or release. Destruction opens every gate before it stops the server.
 */
#include "support/fake_service.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "support/test_server.h"

namespace skorvane::testing {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using Route = std::pair<std::string, std::string>;

// Ignores case, as HTTP does for header names. The sizes must match first, because std::equal
// reads as many characters from b as a has.
bool same_name(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for a negative char.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Turns "a%2Fb" into "a/b" (2 * 16 + 15 = 47, the slash). A '+' stays a '+', and an escape that is
// cut off or not hexadecimal is copied as it stands.
std::string percent_decode(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: "%41" has i + 2 = 2 below its size of 3 and is decoded, while
        // "%4" fails the test and stays literal.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Headers httplib adds to a request itself; they were not sent by the client.
bool added_by_server(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The short form used in listings. A key the message lacks is left out rather than set to null,
// and members such as "text" or "eml" come only with the single message.
json summary_of(const json& full) {
    json summary = json::object();
    for (const char* key : {"id", "subject", "from", "createdAt", "seen", "retentionDate"}) {
        if (full.contains(key)) summary[key] = full[key];
    }
    return summary;
}

void set_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/ld+json; charset=utf-8");
}

}  // namespace

// The first match wins when a header was sent more than once; nullopt means absent, which differs
// from present but empty.
std::optional<std::string> LoggedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

// The state behind the public class. Request handlers on server threads and calls from the test
// both reach it, so the plain members below the mutex are touched only with it held.
struct FakeService::Impl {
    explicit Impl(Tls tls) : server("fake service", tls == Tls::on) {}

    // Declared first and so destroyed last, after the state its handlers use; that is why the
    // destructor stops it explicitly.
    TestServer server;

    mutable std::mutex mutex;
    // Counts the fakes made in this process; atomic because it is shared by all of them and no
    // single fake's mutex covers it.
    static inline std::atomic<int> instances{0};
    // Service state.
    struct Account {
        std::string id;
        std::string password;
        std::vector<json> messages;  // newest first
    };
    std::map<std::string, Account> accounts;    // by address
    std::map<std::string, std::string> tokens;  // token -> address
    // Empty until a token is issued, and again once that mailbox is removed.
    std::string newest_address;                 // mailbox of the newest token
    std::vector<json> unclaimed;                // added before any token
    // Numbers accounts and tokens from one sequence: in the first fake, the first account is
    // "acc-1" and its first token "tok-1.2-acc-1".
    int serial = 0;
    std::map<std::string, std::string> files;  // path -> bytes, for a mailbox's token
    const std::string instance = std::to_string(++instances);
    json domains = json::array({json{{"id", "1"},
                                     {"domain", FakeService::domain},
                                     {"isActive", true},
                                     {"isPrivate", false},
                                     {"createdAt", "2024-01-01T00:00:00+00:00"}}});
    std::uint64_t quota = 40'000'000;  // bytes a mailbox may hold, as GET /me says
    // Scripts, log and rate limit.
    std::map<Route, ScriptedReply> scripts;
    // Replies used up one by one, ahead of any standing script for the same route.
    std::map<Route, std::deque<ScriptedReply>> once;
    // Gates not yet reached by a request; each stops a single request.
    std::map<Route, std::deque<std::shared_ptr<Gate>>> holds;
    // Also keeps the gates already taken from the queues, so that the destructor can open those
    // with a request still waiting.
    std::vector<std::shared_ptr<Gate>> all_gates;
    std::vector<LoggedRequest> log;
    int per_second = 0;
    // Arrival times of the requests the limit let through, oldest first.
    std::deque<Clock::time_point> recent;
    int limited = 0;
    std::atomic<int> cut_short{0};  // chunked replies the client went away from

    void handle(const httplib::Request& req, httplib::Response& res);
    void builtin(const LoggedRequest& req, httplib::Response& res);
    std::vector<json>* mailbox_of(const LoggedRequest& req);
    // GET /me and DELETE /accounts/{id}; false for any other request.
    bool account_request(const LoggedRequest& req, httplib::Response& res);
    std::vector<json>& newest_mailbox();
};

// Needs the mutex held. The lookup finds an existing account, because the places that erase one
// also clear newest_address if it names it.
std::vector<json>& FakeService::Impl::newest_mailbox() {
    if (newest_address.empty()) return unclaimed;
    return accounts[newest_address].messages;
}

// Needs the mutex held for as long as the pointer is used. Null means no bearer token or an
// unknown one, which callers answer with 401.
std::vector<json>* FakeService::Impl::mailbox_of(const LoggedRequest& req) {
    auto auth = req.header("Authorization");
    static const std::string bearer = "Bearer ";
    if (!auth || auth->compare(0, bearer.size(), bearer) != 0) return nullptr;
    auto it = tokens.find(auth->substr(bearer.size()));
    if (it == tokens.end()) return nullptr;
    return &accounts[it->second].messages;
}

// Called with the mutex held.
bool FakeService::Impl::account_request(const LoggedRequest& req, httplib::Response& res) {
    static const std::string accounts_prefix = "/accounts/";
    const bool me = req.method == "GET" && req.path == "/me";
    const bool removal = req.method == "DELETE" && req.path.rfind(accounts_prefix, 0) == 0;
    // Not ours: builtin goes on to its other routes.
    if (!me && !removal) return false;
    auto auth = req.header("Authorization");
    static const std::string bearer = "Bearer ";
    // A missing header, another scheme and an unknown token all end up as end(), and so get the
    // same 401.
    const auto token = auth && auth->rfind(bearer, 0) == 0 ? tokens.find(auth->substr(bearer.size())) : tokens.end();
    if (token == tokens.end()) {
        set_json(res, 401, json{{"code", 401}, {"message", "JWT Token not found"}});
        return true;
    }
    // A copy, since the removal below still compares with it while erasing the token entry it came
    // from.
    const std::string address = token->second;
    const auto account = accounts.find(address);
    if (account == accounts.end()) {
        set_json(res, 404, json{{"detail", "Not Found"}});
        return true;
    }
    if (me) {
        // "used" counts the "size" members of the messages, as the service counts bytes.
        std::uint64_t used = 0;
        for (const json& m : account->second.messages) {
            // Only positive whole numbers count: sizes of 100, "250" and -5 add up to 100.
            if (m.contains("size") && m["size"].is_number_integer() && m["size"].get<std::int64_t>() > 0)
                used += m["size"].get<std::uint64_t>();
        }
        set_json(res, 200,
                 json{{"id", account->second.id}, {"address", address}, {"quota", quota}, {"used", used}});
        return true;
    }
    // A token removes only its own account: the holder of "acc-1" asking to delete "acc-2" is
    // refused.
    if (percent_decode(req.path.substr(accounts_prefix.size())) != account->second.id) {
        set_json(res, 403, json{{"detail", "Access Denied."}});
        return true;
    }
    accounts.erase(account);
    // Every token of the mailbox goes with it, so later requests using one get 401 instead of
    // reaching an account that is gone.
    std::erase_if(tokens, [&](const auto& t) { return t.second == address; });
    if (newest_address == address) newest_address.clear();
    res.status = 204;
    return true;
}

// Runs on one of the server's worker threads, several at a time. It takes the mutex twice, with
// the wait at the gate between.
void FakeService::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    LoggedRequest entry;
    entry.method = req.method;
    entry.target = req.target;
    // "/messages?page=2" gives "/messages"; without a '?' the whole target is kept. Escapes are
    // not decoded, so scripts, gates and files match the path as it was sent.
    entry.path = req.target.substr(0, req.target.find('?'));
    entry.body = req.body;
    for (const auto& [name, value] : req.headers) {
        if (!added_by_server(name)) entry.headers.emplace_back(name, value);
    }
    // Address and port together tell connections apart; accepted_connections counts these.
    entry.remote = req.remote_addr + ":" + std::to_string(req.remote_port);
    // Taken before the gate, so the rate limit goes by arrival and not by release.
    entry.at = Clock::now();

    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(mutex);
        // Logged before any waiting, so a test sees a request that is still held.
        log.push_back(entry);
        if (auto it = holds.find({entry.method, entry.path}); it != holds.end() && !it->second.empty()) {
            // Taken off the queue, so the next request for this route passes unless another gate
            // was queued.
            gate = std::move(it->second.front());
            it->second.pop_front();
        }
    }
    // Must wait without the mutex: the destructor needs it to open the gates, and the test needs
    // it for nearly every call.
    if (gate) gate->_hold();

    std::optional<ScriptedReply> scripted;
    {
        std::lock_guard lock(mutex);
        // A sliding window of one second; 0 means no limit. With a limit of 2 and arrivals at 0.0,
        // 0.3 and 0.5 s, the third gets 429; one at 1.0 s passes, because the first has just left
        // the window.
        if (per_second > 0) {
            while (!recent.empty() && entry.at - recent.front() >= std::chrono::seconds(1)) {
                recent.pop_front();
            }
            if (static_cast<int>(recent.size()) >= per_second) {
                ++limited;
                set_json(res, 429, json{{"detail", "Too Many Requests"}});
                // Refused before the scripts are looked at, so a one-time reply is still there for
                // the retry. The refusal is not added to the window either.
                return;
            }
            recent.push_back(entry.at);
        }
        const Route route{entry.method, entry.path};
        if (auto it = once.find(route); it != once.end() && !it->second.empty()) {
            scripted = std::move(it->second.front());
            it->second.pop_front();
        } else if (auto it2 = scripts.find(route); it2 != scripts.end()) {
            // Copied, not moved: a standing script answers again next time.
            scripted = it2->second;
        } else {
            builtin(entry, res);
            return;
        }
    }

    // Sleeps with the mutex released, so a slow reply does not hold up other requests.
    if (scripted->delay.count() > 0) std::this_thread::sleep_for(scripted->delay);
    res.status = scripted->status;
    for (const auto& [name, value] : scripted->headers) res.set_header(name, value);
    if (scripted->drop) {
        // Promise more than is sent, then give up: the client sees a cut reply.
        auto body = std::make_shared<std::string>(scripted->body);
        // A body of 100 bytes is announced as 164. Even an empty body promises 64, so the reply is
        // cut short in that case too.
        res.set_content_provider(body->size() + 64, scripted->content_type,
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0 && !body->empty())
                                         sink.write(body->data(), body->size());
                                     return false;
                                 });
        return;
    }
    if (scripted->chunked) {
        // Shared with the provider, which httplib calls after this function has returned and the
        // scripted reply is gone.
        auto body = std::make_shared<std::string>(scripted->body);
        res.set_chunked_content_provider(
            scripted->content_type, [this, body](std::size_t offset, httplib::DataSink& sink) {
                // At most 64 KiB a call: 150,000 bytes go out as 65,536, 65,536 and 18,928, and
                // the last call ends the reply. An empty body writes nothing and ends at once.
                const std::size_t n = std::min<std::size_t>(body->size() - offset, 64 * 1024);
                if (n > 0 && !sink.write(body->data() + offset, n)) {
                    // Atomic because the mutex is not held while a reply is being written.
                    ++cut_short;
                    return false;
                }
                if (offset + n == body->size()) sink.done();
                return true;
            });
        return;
    }
    // These statuses carry no body; one sent anyway would corrupt the connection.
    if (scripted->status == 204 || scripted->status == 304 || scripted->status < 200) return;
    res.set_content(scripted->body, scripted->content_type);
}

// Called with the mutex held.
void FakeService::Impl::builtin(const LoggedRequest& req, httplib::Response& res) {
    // Only an Accept of exactly this value gets plain arrays; anything else gets the object with
    // "hydra:member" and "hydra:totalItems".
    const bool bare = req.header("Accept") == std::optional<std::string>("application/json");
    auto collection = [&](json members) {
        if (bare) return members;
        // Read before the move below empties members.
        const auto count = members.size();
        return json{{"hydra:member", std::move(members)}, {"hydra:totalItems", count}};
    };
    static const std::string messages_prefix = "/messages/";

    if (req.method == "GET" && req.path == "/domains") {
        set_json(res, 200, collection(domains));
        return;
    }
    if (req.method == "POST" && (req.path == "/accounts" || req.path == "/token")) {
        // With exceptions off, broken JSON yields a discarded value, which is not an object and so
        // gets the 400 below.
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("address") || !body["address"].is_string() ||
            !body.contains("password") || !body["password"].is_string()) {
            set_json(res, 400, json{{"detail", "address and password required"}});
            return;
        }
        const std::string address = body["address"];
        const std::string password = body["password"];
        if (req.path == "/accounts") {
            bool well_formed = false;
            for (const json& offered : domains) {
                const std::string suffix = "@" + offered.value("domain", std::string{});
                well_formed = well_formed ||
                              (address.size() > suffix.size() &&
                               address.compare(address.size() - suffix.size(), suffix.size(), suffix) == 0);
            }
            if (!well_formed || password.empty()) {
                set_json(res, 422, json{{"hydra:description", "address: This value is not valid."}});
                return;
            }
            if (accounts.count(address)) {
                set_json(res, 422, json{{"hydra:description", "address: This value is already used."}});
                return;
            }
            // Reached only after all checks, since operator[] creates the entry and a refused
            // address must leave none behind.
            Account& account = accounts[address];
            account.id = "acc-" + std::to_string(++serial);
            account.password = password;
            // While no mailbox is the newest, messages added early go to the account created next.
            // The exchange empties the list, so a later account does not get them again.
            if (newest_address.empty()) account.messages = std::exchange(unclaimed, {});
            set_json(res, 201, json{{"id", account.id}, {"address", address}});
            return;
        }
        auto it = accounts.find(address);
        if (it == accounts.end() || it->second.password != password) {
            set_json(res, 401, json{{"code", 401}, {"message", "Invalid credentials."}});
            return;
        }
        // Tokens of two fakes never coincide: a test can tell whose one it is.
        const std::string token = "tok-" + instance + "." + std::to_string(++serial) + "-" + it->second.id;
        tokens[token] = address;
        // From here add_message fills this mailbox. Tokens issued earlier stay valid.
        newest_address = address;
        set_json(res, 200, json{{"token", token}, {"id", it->second.id}});
        return;
    }
    if (account_request(req, res)) return;
    // Comes before the message routes, so a file served under "/messages/" wins over them. Any
    // mailbox's token will do.
    if (auto file = files.find(req.path); req.method == "GET" && file != files.end()) {
        if (!mailbox_of(req)) {
            set_json(res, 401, json{{"code", 401}, {"message", "JWT Token not found"}});
            return;
        }
        res.status = 200;
        res.set_content(file->second, "application/octet-stream");
        return;
    }
    if (req.path == "/messages" || req.path.rfind(messages_prefix, 0) == 0) {
        std::vector<json>* mailbox = mailbox_of(req);
        if (!mailbox) {
            set_json(res, 401, json{{"code", 401}, {"message", "JWT Token not found"}});
            return;
        }
        if (req.method == "GET" && req.path == "/messages") {
            // 30 a page, as the service lists them; the count is of the whole mailbox.
            constexpr std::size_t per_page = 30;
            std::size_t page = 1;
            const auto query = req.target.find("page=");
            // A missing page, 0 or text that is no number means page 1. With 35 messages, page 2
            // covers indexes 30 to 34.
            if (query != std::string::npos)
                page = std::max<std::size_t>(1, std::strtoul(req.target.c_str() + query + 5, nullptr, 10));
            json members = json::array();
            for (std::size_t i = (page - 1) * per_page; i < mailbox->size() && i < page * per_page; ++i)
                members.push_back(summary_of((*mailbox)[i]));
            json listed = collection(std::move(members));
            // collection counted just this page, 5 in that example; the total has to be 35. A
            // plain array carries no count.
            if (listed.is_object()) listed["hydra:totalItems"] = mailbox->size();
            set_json(res, 200, listed);
            return;
        }
        static const std::string download_suffix = "/download";
        // The strict comparison asks for an id between the two: "/messages/m1/download" has 21
        // characters, and 21 - 10 - 9 leaves the 2 of "m1".
        if (req.method == "GET" && req.path.size() > messages_prefix.size() + download_suffix.size() &&
            req.path.compare(req.path.size() - download_suffix.size(), download_suffix.size(), download_suffix) == 0) {
            const std::string id = percent_decode(req.path.substr(
                messages_prefix.size(), req.path.size() - messages_prefix.size() - download_suffix.size()));
            auto it = std::find_if(mailbox->begin(), mailbox->end(),
                                   [&](const json& m) { return m.value("id", "") == id; });
            if (it != mailbox->end()) {
                // The message as it was sent: its "eml" member when the test gave one.
                std::string eml = it->value("eml", "");
                if (eml.empty())
                    eml = "Subject: " + it->value("subject", "") + "\r\n\r\n" + it->value("text", "") + "\r\n";
                res.status = 200;
                res.set_content(eml, "message/rfc822");
                return;
            }
        }
        if (req.path.size() > messages_prefix.size()) {
            // Decoded, so "a%2Fb" finds the message whose id is "a/b".
            const std::string id = percent_decode(req.path.substr(messages_prefix.size()));
            auto it = std::find_if(mailbox->begin(), mailbox->end(),
                                   [&](const json& m) { return m.value("id", "") == id; });
            if (req.method == "GET" && it != mailbox->end()) {
                set_json(res, 200, *it);
                return;
            }
            if (req.method == "PATCH" && it != mailbox->end()) {
                const json patch = json::parse(req.body, nullptr, false);
                // Only "seen" can change; other members of the patch are ignored, and the reply
                // shows the message as it now stands.
                if (patch.is_object() && patch.contains("seen")) (*it)["seen"] = patch["seen"];
                set_json(res, 200, *it);
                return;
            }
            if (req.method == "DELETE" && it != mailbox->end()) {
                mailbox->erase(it);
                res.status = 204;
                return;
            }
        }
    }
    // Unknown routes, unknown ids and methods without a case above all end here.
    set_json(res, 404, json{{"detail", "Not Found"}});
}

// The path is compared as sent, without the query. Serving it again replaces the bytes.
void FakeService::serve_file(const std::string& path, std::string bytes) {
    std::lock_guard lock(impl_->mutex);
    impl_->files[path] = std::move(bytes);
}

FakeService::FakeService(Tls tls) : impl_(std::make_unique<Impl>(tls)) {
    Impl& impl = *impl_;
    httplib::Server& server = impl.server.http();
    // Keep-alive connections each hold a worker, so allow plenty of both.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_keep_alive_max_count(1000);
    // One handler takes every path for the five methods below. They are registered before the
    // start, so the first request already finds them.
    auto handler = [&impl](const httplib::Request& req, httplib::Response& res) { impl.handle(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);

    impl.server.start();
}

FakeService::~FakeService() {
    {
        // Held requests end, so that the server's threads can.
        std::lock_guard lock(impl_->mutex);
        // Can be done under the service's mutex because a held request waits on its gate's own.
        // The block must end before stop(), as the requests let go need this mutex to be answered.
        for (auto& gate : impl_->all_gates) gate->release();
    }
    impl_->server.stop();
}

std::string FakeService::base() const {
    return impl_->server.base();
}

std::string FakeService::ca_file() const {
    return impl_->server.ca_file();
}

// Stays until unscript or another script for the route, and hides the built-in answer meanwhile.
void FakeService::script(const std::string& method, const std::string& path, ScriptedReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts[{method, path}] = std::move(reply);
}

// Replies queue up and are used in the order added.
void FakeService::script_once(const std::string& method, const std::string& path, ScriptedReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->once[{method, path}].push_back(std::move(reply));
}

// Call it before the request is sent. Two calls for a route stop its next two requests, one at
// each gate.
std::shared_ptr<Gate> FakeService::hold(const std::string& method, const std::string& path) {
    auto gate = std::make_shared<Gate>();
    std::lock_guard lock(impl_->mutex);
    impl_->holds[{method, path}].push_back(gate);
    impl_->all_gates.push_back(gate);
    return gate;
}

// Returns true at once if the request is already there, and also after the release, since arrived_
// is never reset.
bool Gate::wait_arrived(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return arrived_; });
}

bool Gate::arrived() const {
    std::lock_guard lock(mutex_);
    return arrived_;
}

void Gate::release() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a waiter between its check and its sleep cannot miss the
        // wake-up. It stays set: a request arriving later goes straight through.
        released_ = true;
    }
    changed_.notify_all();
}

void Gate::_hold() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    // Both sides wait on one condition variable, hence notify_all. The wait below gives up mutex_,
    // which lets wait_arrived and release run.
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
}

// Drops the standing reply and any unused one-time ones; gates for the route remain.
void FakeService::unscript(const std::string& method, const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.erase({method, path});
    impl_->once.erase({method, path});
}

void FakeService::add_message(const nlohmann::json& full) {
    // Every stored message thus has a text id, which the id listings rely on when they convert it.
    if (!full.is_object() || !full.contains("id") || !full["id"].is_string()) {
        throw std::invalid_argument("fake service: a message needs a text \"id\"");
    }
    std::lock_guard lock(impl_->mutex);
    auto& mailbox = impl_->newest_mailbox();
    // Inserted at the front to keep the newest first, the order in which pages are cut.
    mailbox.insert(mailbox.begin(), full);
}

void FakeService::add_message_to(const std::string& address, const nlohmann::json& full) {
    if (!full.is_object() || !full.contains("id") || !full["id"].is_string()) {
        throw std::invalid_argument("fake service: a message needs a text \"id\"");
    }
    std::lock_guard lock(impl_->mutex);
    const auto account = impl_->accounts.find(address);
    // Throws instead of creating a mailbox, so a mistyped address shows up in the test at once.
    if (account == impl_->accounts.end()) throw std::invalid_argument("fake service: no mailbox " + address);
    auto& mailbox = account->second.messages;
    mailbox.insert(mailbox.begin(), full);
}

// An unknown address and an empty mailbox both give an empty list; has_mailbox tells them apart.
std::vector<std::string> FakeService::message_ids_of(const std::string& address) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> ids;
    const auto account = impl_->accounts.find(address);
    if (account == impl_->accounts.end()) return ids;
    for (const auto& m : account->second.messages) ids.push_back(m["id"].get<std::string>());
    return ids;
}

// Has the effect of the client's own DELETE, but needs no token; an unknown address changes
// nothing.
void FakeService::remove_mailbox(const std::string& address) {
    std::lock_guard lock(impl_->mutex);
    impl_->accounts.erase(address);
    std::erase_if(impl_->tokens, [&](const auto& token) { return token.second == address; });
    if (impl_->newest_address == address) impl_->newest_address.clear();
}

bool FakeService::has_mailbox(const std::string& address) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accounts.count(address) > 0;
}

void FakeService::add_account(const std::string& address, const std::string& password) {
    std::lock_guard lock(impl_->mutex);
    // Skips the domain check and leaves unclaimed messages where they are. An address already
    // present keeps its messages but gets a new id and password.
    Impl::Account& account = impl_->accounts[address];
    account.id = "acc-" + std::to_string(++impl_->serial);
    account.password = password;
}

void FakeService::change_password(const std::string& address, const std::string& password) {
    std::lock_guard lock(impl_->mutex);
    // Throws std::out_of_range for an unknown address. Tokens already issued go on working; only
    // the next POST /token needs the new password.
    impl_->accounts.at(address).password = password;
}

std::vector<std::string> FakeService::message_ids() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> ids;
    // Before any token, or after the newest mailbox is removed, these are the unclaimed messages.
    for (const auto& m : impl_->newest_mailbox()) ids.push_back(m["id"].get<std::string>());
    return ids;
}

void FakeService::offer_domains(nlohmann::json members) {
    std::lock_guard lock(impl_->mutex);
    // Also decides which addresses POST /accounts accepts from now on; existing accounts are not
    // checked again.
    impl_->domains = std::move(members);
}

void FakeService::limit_rate(int per_second) {
    std::lock_guard lock(impl_->mutex);
    impl_->per_second = per_second;
    // Requests made before the call do not count against the new limit.
    impl_->recent.clear();
}

int FakeService::replies_cut_short() const {
    return impl_->cut_short.load();
}

int FakeService::rate_limited() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->limited;
}

std::vector<LoggedRequest> FakeService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// The path is the one without a query, so "/messages" also finds requests for "/messages?page=2".
std::vector<LoggedRequest> FakeService::requests(const std::string& method, const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    std::vector<LoggedRequest> matching;
    for (const auto& r : impl_->log) {
        if (r.method == method && r.path == path) matching.push_back(r);
    }
    return matching;
}

void FakeService::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    // Resets accepted_connections too, as that is worked out from the log.
    impl_->log.clear();
}

std::size_t FakeService::accepted_connections() const {
    std::lock_guard lock(impl_->mutex);
    std::set<std::string> remotes;
    // Counts distinct client ends: three requests from one port and one from another make 2. A
    // connection that sent no request does not show.
    for (const auto& r : impl_->log) remotes.insert(r.remote);
    return remotes.size();
}

}  // namespace skorvane::testing
