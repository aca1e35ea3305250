// One persistent HTTP(S) session shared by every worker of a MailboxClient.
//
// A single network thread owns a curl multi handle and every transfer on it, so
// the connection cache, HTTP/2 multiplexing, the in-memory cookie store and the
// DNS and TLS-session caches are used from that one thread only. Callers on any
// thread hand over a request and block until its reply (or its failure) is ready;
// requests from several callers are in flight at once, each with its own
// time-outs, and a slow one never holds up the others.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace skorvane {

struct HttpRequest {
    std::string method;  // "GET", "POST" or "DELETE"
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    bool has_body = false;
    std::string body;
};

struct HttpReply {
    long status = 0;
    std::string body;
};

class HttpSession {
public:
    struct Options {
        std::string ca_file;  // extra trust anchors; empty for the system store only
        std::chrono::milliseconds connect_timeout{10'000};
        std::chrono::milliseconds total_timeout{30'000};
    };

    explicit HttpSession(Options options);
    // Stops the network thread; requests still out fail with an error.
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // Blocks until the reply is complete. Throws MailboxError with the transport's
    // own description when no complete reply arrived (time-out included).
    HttpReply perform(HttpRequest request);

    struct Transfer;

private:
    void run();
    void start(Transfer& transfer);

    const Options options_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;

    std::mutex mutex_;  // guards pending_ and stopping_
    std::deque<std::shared_ptr<Transfer>> pending_;
    bool stopping_ = false;

    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace skorvane
