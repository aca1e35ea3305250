#include "mailbox/http_session.h"

#include <future>
#include <utility>

#include "mailbox/mailbox_client.h"

namespace skorvane {

namespace {

void global_init_once() {
    // Never paired with curl_global_cleanup: other sessions or late workers may
    // still be inside libcurl when one session goes away.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t append_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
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

constexpr int idle_wait_ms = 24 * 3600 * 1000;

}  // namespace

// What the network thread hands back: a reply, or the text of its failure. The
// failure becomes an exception on the caller's own thread, so no exception object
// is ever shared between threads.
struct Outcome {
    HttpReply reply;
    std::string error;
    bool failed = false;
};

struct HttpSession::Transfer {
    HttpRequest request;
    std::promise<Outcome> promise;

    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
    void fail(std::string text) {
        Outcome outcome;
        outcome.error = std::move(text);
        outcome.failed = true;
        promise.set_value(std::move(outcome));
    }
};

HttpSession::HttpSession(Options options) : options_(std::move(options)) {
    global_init_once();
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    if (!multi_ || !share_) {
        if (multi_) curl_multi_cleanup(multi_);
        if (share_) curl_share_cleanup(share_);
        throw MailboxError("Не удалось создать HTTP-сессию");
    }
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, long{CURLPIPE_MULTIPLEX});
    // The share handle is used from the network thread only, so it needs no locks.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    thread_ = std::thread([this] { run(); });
}

HttpSession::~HttpSession() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
}

HttpReply HttpSession::perform(HttpRequest request) {
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    auto future = transfer->promise.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_) throw MailboxError("HTTP-сессия закрыта");
        pending_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
    Outcome outcome = future.get();
    if (outcome.failed) throw MailboxError(outcome.error);
    return std::move(outcome.reply);
}

void HttpSession::start(Transfer& t) {
    t.easy = curl_easy_init();
    if (!t.easy) throw MailboxError("Не удалось создать HTTP-запрос");
    CURL* e = t.easy;
    const HttpRequest& r = t.request;

    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The token must never reach another host: redirects are not followed.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // The path is sent exactly as built; "." or ".." segments are never resolved.
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // Cookies live in memory only, in the store shared by all transfers.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t.body);

    if (r.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    } else if (r.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.has_body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    }
    for (const auto& h : r.headers) {
        curl_slist* next = curl_slist_append(t.headers, h.c_str());
        if (!next) throw MailboxError("Не удалось создать HTTP-запрос");
        t.headers = next;
    }
    // No "Expect: 100-continue" round trip for the small bodies sent here.
    curl_slist* next = curl_slist_append(t.headers, "Expect:");
    if (!next) throw MailboxError("Не удалось создать HTTP-запрос");
    t.headers = next;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    CURLMcode added = curl_multi_add_handle(multi_, e);
    if (added != CURLM_OK) throw MailboxError(curl_multi_strerror(added));
}

void HttpSession::run() {
    std::vector<std::shared_ptr<Transfer>> active;
    for (;;) {
        std::deque<std::shared_ptr<Transfer>> fresh;
        bool stop;
        {
            std::lock_guard lock(mutex_);
            fresh.swap(pending_);
            stop = stopping_;
        }
        if (stop) {
            for (auto& t : fresh) t->fail("HTTP-сессия закрыта");
            for (auto& t : active) {
                curl_multi_remove_handle(multi_, t->easy);
                t->fail("HTTP-сессия закрыта");
            }
            return;
        }
        for (auto& t : fresh) {
            try {
                start(*t);
                active.push_back(std::move(t));
            } catch (const MailboxError& error) {
                t->fail(error.what());
            }
        }

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode result = msg->data.result;
            Transfer* t = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
            curl_multi_remove_handle(multi_, easy);
            if (result == CURLE_OK) {
                Outcome outcome;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.reply.status);
                outcome.reply.body = std::move(t->body);
                t->promise.set_value(std::move(outcome));
            } else {
                t->fail(describe(result, t->error));
            }
            for (auto it = active.begin(); it != active.end(); ++it) {
                if (it->get() == t) {
                    active.erase(it);
                    break;
                }
            }
        }
        // libcurl wakes sooner for its own timers (time-outs, connection upkeep) and
        // a new request wakes it at once; an idle session sleeps for good.
        curl_multi_poll(multi_, nullptr, 0, active.empty() ? idle_wait_ms : 1000, nullptr);
    }
}

}  // namespace skorvane
