// The network module: HttpSession on libcurl. Built as skorvane_http.so and
// loaded by HttpSession::open; nothing else of the program links libcurl.
#include "mailbox/http_session.h"

#include <algorithm>
#include <ctime>
#include <new>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <curl/curl.h>

namespace skorvane {

namespace {

using Clock = std::chrono::steady_clock;

void global_init_once() {
    // Never paired with curl_global_cleanup: another session may still be using
    // libcurl when one session goes away.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string describe(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail && *detail) {
        std::string extra = detail;
        while (!extra.empty() && (extra.back() == '\n' || extra.back() == '\r')) extra.pop_back();
        if (!extra.empty() && extra != text) text += ": " + extra;
    }
    return text;
}

TransportError kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TransportError::name_not_found;
        case CURLE_COULDNT_CONNECT:
            return TransportError::connection_refused;
        // The peer is not who it says it is, or it could not be checked: the
        // connection may be someone else's.
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return TransportError::certificate_refused;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return TransportError::tls_failed;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return TransportError::no_connection;
        case CURLE_OPERATION_TIMEDOUT:
            return TransportError::timed_out;
        case CURLE_FILESIZE_EXCEEDED:
            return TransportError::too_large;
        // The reply was cut: CURLE_RECV_ERROR, CURLE_SEND_ERROR,
        // CURLE_PARTIAL_FILE, CURLE_GOT_NOTHING, a broken HTTP/2 stream.
        default:
            return TransportError::interrupted;
    }
}

constexpr int idle_wait_ms = 24 * 3600 * 1000;

struct Transfer {
    using Id = HttpSession::Id;
    Id id = 0;
    HttpRequest request;
    HttpSession::Completion done;
    std::size_t max_body = 0;

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    bool too_large = false;
    bool stopped_by_reader = false;
    std::uint64_t streamed = 0;  // bytes handed to on_data
    bool not_taken = false;  // taking the body in threw (no memory, a reader's fault)
    Clock::time_point last_data{};

    ~Transfer() {
        // Dropped on the way by a failure of the network loop's own (no memory):
        // its completion still runs, once.
        if (done) fail(TransportError::interrupted, "out of memory");
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    // Runs the completion, at most once. Whatever it throws stops here: the
    // completion has run, so there is no one left to tell, and the network
    // thread goes on with the other requests.
    void finish(HttpOutcome outcome) noexcept {
        HttpSession::Completion call = std::move(done);
        done = nullptr;
        if (!call) return;
        try {
            call(std::move(outcome));
        } catch (...) {
        }
    }
    // `detail` stays short enough to need no memory of its own.
    void fail(TransportError error, const char* detail) noexcept {
        HttpOutcome outcome;
        outcome.error = error;
        try {
            outcome.detail = detail;
        } catch (...) {
        }
        finish(std::move(outcome));
    }
    void fail(TransportError error, std::string detail) noexcept {
        HttpOutcome outcome;
        outcome.error = error;
        outcome.detail = std::move(detail);
        finish(std::move(outcome));
    }
    bool streaming() const { return static_cast<bool>(request.on_data); }
};

size_t take_body_of(Transfer* t, char* data, size_t n) {
    t->last_data = Clock::now();
    if (t->streaming()) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) {
            const std::uint64_t limit = t->request.stream_limit;
            if (limit > 0 && (t->streamed > limit || n > limit - t->streamed)) {
                t->too_large = true;
                return 0;
            }
            t->streamed += n;
            if (!t->request.on_data(std::string_view(data, n))) {
                t->stopped_by_reader = true;
                return 0;
            }
            return n;
        }
        // A refusal's body is kept, within the limit, for its completion.
    }
    if (t->body.size() + n > t->max_body) {
        t->too_large = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

// libcurl's write callback: nothing may be thrown through libcurl's C frames.
size_t take_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto* t = static_cast<Transfer*>(user);
    try {
        return take_body_of(t, data, size * count);
    } catch (...) {
        t->not_taken = true;
        return 0;
    }
}

class CurlSession final : public HttpSession {
public:
    explicit CurlSession(Options options);
    ~CurlSession() override;

    Id start(HttpRequest request, Completion done) override;
    void cancel(Id id) override;
    void shutdown() override;
    std::string escape(std::string_view text) const override;

private:
    void run();
    void _begin(Transfer& transfer);

    const Options options_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    curl_slist* resolve_ = nullptr;  // Options::resolve, for every transfer

    std::mutex mutex_;  // guards the fields up to stopping_
    std::deque<std::shared_ptr<Transfer>> pending_;
    std::vector<Id> cancelled_;
    Id next_id_ = 1;
    bool stopping_ = false;

    std::mutex join_mutex_;  // one joiner at a time
    std::thread thread_;     // starts once everything above exists
    std::thread::id network_thread_;
};

CurlSession::CurlSession(Options options) : options_(std::move(options)) {
    global_init_once();
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    if (!multi_ || !share_) {
        // A session that cannot start fails every request it is given.
        if (multi_) curl_multi_cleanup(multi_);
        if (share_) curl_share_cleanup(share_);
        multi_ = nullptr;
        share_ = nullptr;
        stopping_ = true;
        return;
    }
    for (const std::string& entry : options_.resolve) {
        if (curl_slist* longer = curl_slist_append(resolve_, entry.c_str())) resolve_ = longer;
    }
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, long{CURLPIPE_MULTIPLEX});
    // The share handle is used from the network thread only, so it needs no locks.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    thread_ = std::thread([this] { run(); });
    network_thread_ = thread_.get_id();
}

CurlSession::~CurlSession() {
    shutdown();
    if (multi_) curl_multi_cleanup(multi_);
    if (share_) curl_share_cleanup(share_);
    curl_slist_free_all(resolve_);
}

void CurlSession::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (std::this_thread::get_id() == network_thread_) {
        // From a completion: the loop ends every transfer once it returns; the
        // thread is joined by whoever destroys the session.
        curl_multi_wakeup(multi_);
        return;
    }
    {
        std::lock_guard lock(join_mutex_);
        if (thread_.joinable()) {
            curl_multi_wakeup(multi_);
            thread_.join();
        }
    }
    // Requests handed over while the thread was ending.
    std::deque<std::shared_ptr<Transfer>> left;
    {
        std::lock_guard lock(mutex_);
        left.swap(pending_);
    }
    for (auto& t : left) t->fail(TransportError::closed, "session closed");
}

std::string CurlSession::escape(std::string_view text) const {
    if (text.empty()) return {};
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) throw std::bad_alloc();
    std::string out = escaped;
    curl_free(escaped);
    return out;
}

// Retry-After as a number of seconds or as an HTTP date.
std::optional<std::chrono::seconds> wait_of(const std::string& header) {
    std::size_t begin = header.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::nullopt;
    std::size_t end = header.find_last_not_of(" \t") + 1;
    const std::string value = header.substr(begin, end - begin);
    if (value.find_first_not_of("0123456789") == std::string::npos) {
        if (value.size() > 9) return std::chrono::seconds(999'999'999);
        return std::chrono::seconds(std::stol(value));
    }
    const time_t when = curl_getdate(value.c_str(), nullptr);
    if (when == -1) return std::nullopt;
    const time_t now = std::time(nullptr);
    return std::chrono::seconds(when > now ? when - now : 0);
}

CurlSession::Id CurlSession::start(HttpRequest request, Completion done) {
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    transfer->max_body = options_.max_body;
    {
        std::lock_guard lock(mutex_);
        transfer->id = next_id_++;
        if (!stopping_) {
            pending_.push_back(transfer);
            curl_multi_wakeup(multi_);
            return transfer->id;
        }
    }
    transfer->fail(TransportError::closed, "session closed");
    return transfer->id;
}

void CurlSession::cancel(Id id) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    cancelled_.push_back(id);
    curl_multi_wakeup(multi_);
}

void CurlSession::_begin(Transfer& t) {
    t.easy = curl_easy_init();
    if (!t.easy) {
        t.fail(TransportError::interrupted, "out of memory");
        return;
    }
    CURL* e = t.easy;
    const HttpRequest& r = t.request;

    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Ending a transfer never waits for a name lookup still running on its
    // resolver thread: closing the program is not held up by a silent DNS server.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The token must never reach another host: redirects are not followed.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // The path is sent exactly as built; "." or ".." segments are never resolved.
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
    if (resolve_) curl_easy_setopt(e, CURLOPT_RESOLVE, resolve_);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    if (!t.streaming()) {
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
        // A declared length over the limit is refused before any of it arrives.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_body));
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    } else if (r.stream_limit > 0) {
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.stream_limit));
    }
    // Cookies live in memory only, in the store shared by all transfers.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);

    if (r.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (r.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.has_body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    }
    std::vector<std::string> lines = r.headers;
    // No "Expect: 100-continue" round trip for the small bodies sent here.
    lines.emplace_back("Expect:");
    for (const auto& h : lines) {
        curl_slist* next = curl_slist_append(t.headers, h.c_str());
        if (!next) {
            t.fail(TransportError::interrupted, "out of memory");
            return;
        }
        t.headers = next;
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    t.last_data = Clock::now();
    CURLMcode added = curl_multi_add_handle(multi_, e);
    if (added != CURLM_OK) t.fail(TransportError::interrupted, curl_multi_strerror(added));
}

void CurlSession::run() {
    std::vector<std::shared_ptr<Transfer>> active;
    std::vector<std::shared_ptr<Transfer>> waiting;  // not due yet

    auto drop = [&](std::vector<std::shared_ptr<Transfer>>& list, std::size_t i) {
        std::shared_ptr<Transfer> t = std::move(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        if (t->easy) curl_multi_remove_handle(multi_, t->easy);
        return t;
    };

    for (;;) {
        // Every completion guards itself (see Transfer::finish), so what can
        // land here is the loop's own want of memory: the transfers it held at
        // that moment were failed by their destructors, the others go on.
        try {
            std::deque<std::shared_ptr<Transfer>> fresh;
            std::vector<Id> cancelled;
            bool stop;
            {
                std::lock_guard lock(mutex_);
                fresh.swap(pending_);
                cancelled.swap(cancelled_);
                stop = stopping_;
            }
            if (stop) {
                for (auto& t : active) curl_multi_remove_handle(multi_, t->easy);
                for (auto* list : {&active, &waiting}) {
                    for (auto& t : *list) t->fail(TransportError::closed, "session closed");
                    list->clear();
                }
                for (auto& t : fresh) t->fail(TransportError::closed, "session closed");
                return;
            }

            const auto now = Clock::now();
            for (auto& t : fresh) waiting.push_back(std::move(t));
            for (std::size_t i = 0; i < waiting.size();) {
                if (waiting[i]->request.not_before > now) {
                    ++i;
                    continue;
                }
                std::shared_ptr<Transfer> t = drop(waiting, i);
                try {
                    _begin(*t);
                    if (t->done) active.push_back(t);
                } catch (...) {
                    // No memory to set it up or to keep it.
                    if (t->easy) curl_multi_remove_handle(multi_, t->easy);
                    t->fail(TransportError::interrupted, "out of memory");
                }
            }
            for (Id id : cancelled) {
                for (auto* list : {&active, &waiting}) {
                    for (std::size_t i = 0; i < list->size(); ++i) {
                        if ((*list)[i]->id != id) continue;
                        std::shared_ptr<Transfer> t = drop(*list, i);
                        t->fail(TransportError::closed, "cancelled");
                        break;
                    }
                }
            }
            // Streams that went silent for too long.
            for (std::size_t i = 0; i < active.size();) {
                const Transfer& t = *active[i];
                if (t.request.silence_timeout.count() > 0 && now - t.last_data >= t.request.silence_timeout) {
                    drop(active, i)->fail(TransportError::timed_out, "no data from the server");
                    continue;
                }
                ++i;
            }

            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                const CURLcode result = msg->data.result;
                Transfer* raw = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
                auto it = std::find_if(active.begin(), active.end(),
                                       [raw](const auto& p) { return p.get() == raw; });
                if (it == active.end()) continue;
                std::shared_ptr<Transfer> t = drop(active, static_cast<std::size_t>(it - active.begin()));
                if (t->too_large) {
                    t->fail(TransportError::too_large, "reply body over the size limit");
                } else if (t->not_taken) {
                    t->fail(TransportError::interrupted, "the reply could not be taken in");
                } else if (t->stopped_by_reader) {
                    t->fail(TransportError::closed, "stopped by the reader");
                } else if (result != CURLE_OK) {
                    t->fail(kind_of(result), describe(result, t->error));
                } else {
                    HttpOutcome outcome;
                    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
                    outcome.body = std::move(t->body);
                    curl_header* header = nullptr;
                    if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
                        header)
                        outcome.retry_after = header->value;
                    outcome.retry_wait = wait_of(outcome.retry_after);
                    t->finish(std::move(outcome));
                }
            }

            // libcurl shortens the wait to its own timers (time-outs, connection
            // upkeep) and a new request wakes it at once; beyond that the loop wakes
            // only for a request that is due or a stream that went silent, so an
            // open stream adds no wake-ups of its own.
            auto wake = Clock::now() + std::chrono::milliseconds(idle_wait_ms);
            for (const auto& t : waiting) wake = std::min(wake, t->request.not_before);
            for (const auto& t : active) {
                if (t->request.silence_timeout.count() > 0)
                    wake = std::min(wake, t->last_data + t->request.silence_timeout);
            }
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
            curl_multi_poll(multi_, nullptr, 0,
                            static_cast<int>(std::clamp<long long>(wait + 1, 0, idle_wait_ms)), nullptr);
        } catch (...) {
            curl_multi_poll(multi_, nullptr, 0, 10, nullptr);
        }
    }
}

}  // namespace

}  // namespace skorvane

extern "C" __attribute__((visibility("default"))) skorvane::HttpSession* skorvane_open_http_session(
    const skorvane::HttpSession::Options& options) {
    static_assert(std::is_same_v<decltype(&skorvane_open_http_session), skorvane::OpenHttpSession>);
    try {
        return new skorvane::CurlSession(options);
    } catch (...) {
        return nullptr;
    }
}
