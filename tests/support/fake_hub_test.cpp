// The fake event hub, seen from a plain libcurl subscriber on its own thread.
#include "support/fake_hub.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a working hub answers in milliseconds.
constexpr auto patience = 20s;

// Runs during static initialisation, before any Subscriber starts its thread, because global
// initialisation is not thread-safe in every libcurl build. The result is kept so that a test can
// assert it.
const CURLcode curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT);

// The query brings its own "?", so an empty one yields the bare hub path. The default topic is
// percent-encoded and decodes to /accounts/acc-1.
std::string subscription(const FakeHub& hub, const std::string& query = "?topic=%2Faccounts%2Facc-1") {
    return hub.base() + "/.well-known/mercure" + query;
}

// One GET held open on a thread of its own; what arrives is collected.
class Subscriber {
public:
    // Sets up the whole transfer before the thread starts. From then on the handles belong to
    // run() until hang_up() has joined the thread, since libcurl handles must not be used from two
    // threads at once. libcurl copies the URL but not the header list, so headers_ has to outlive
    // the transfer.
    explicit Subscriber(const std::string& url, const std::string& ca_file = "")
        : multi_(curl_multi_init()), easy_(curl_easy_init()) {
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        headers_ = curl_slist_append(headers_, "Accept: text/event-stream");
        headers_ = curl_slist_append(headers_, "Authorization: Bearer tok-1");
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Subscriber::on_body);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        if (!ca_file.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, ca_file.c_str());
        curl_multi_add_handle(multi_, easy_);
        thread_ = std::thread([this] { run(); });
    }

    // The list is freed only after hang_up() has stopped the transfer that refers to it.
    ~Subscriber() {
        hang_up();
        curl_slist_free_all(headers_);
    }

    // Ends the transfer from this side and closes the connection.
    void hang_up() {
        // The thread is joinable only until the first call has joined it, so an explicit hang_up()
        // followed by the destructor frees the handles once.
        if (!thread_.joinable()) return;
        quit_ = true;
        // The worker may be asleep in curl_multi_poll for up to a second. The flag is set before
        // the wake-up, so the loop condition sees it as soon as the poll returns.
        curl_multi_wakeup(multi_);
        thread_.join();
        // libcurl wants this order: detach the easy handle, free it, then free the multi handle.
        // Freeing the multi handle also closes its pooled connection, which is what the hub
        // notices.
        curl_multi_remove_handle(multi_, easy_);
        curl_easy_cleanup(easy_);
        curl_multi_cleanup(multi_);
    }

    // What arrived once the body has `size` bytes, the transfer has ended or the
    // patience has run out.
    std::string body_of_size(std::size_t size) {
        std::unique_lock lock(mutex_);
        // A transfer that ends early also stops the wait, so a short body comes back and fails the
        // caller's comparison at once instead of using up the patience.
        changed_.wait_for(lock, patience, [&] { return body_.size() >= size || ended_; });
        return body_;
    }

    // Whether the transfer has ended within the patience.
    bool ended() {
        std::unique_lock lock(mutex_);
        // hang_up() does not set ended_, so this reports an end that came from the hub's side or
        // from a transfer error.
        return changed_.wait_for(lock, patience, [&] { return ended_; });
    }

    // Meaningful once ended() has said yes: until then it holds the initial CURLE_OK, just as
    // status() holds 0.
    CURLcode result() {
        std::lock_guard lock(mutex_);
        return result_;
    }
    long status() {
        std::lock_guard lock(mutex_);
        return status_;
    }
    std::string body() {
        std::lock_guard lock(mutex_);
        return body_;
    }

private:
    // Runs on the worker thread, inside curl_multi_perform. libcurl passes 1 as the second
    // argument, so `size` is the byte count; returning any other number would abort the transfer.
    static std::size_t on_body(char* data, std::size_t, std::size_t size, void* self_pointer) {
        auto* self = static_cast<Subscriber*>(self_pointer);
        std::lock_guard lock(self->mutex_);
        self->body_.append(data, size);
        self->changed_.notify_all();
        return size;
    }

    // Alternates between moving the transfer on and sleeping until there is something to do. It
    // leaves when the transfer is done or quit_ is set, and frees nothing: hang_up() does that
    // after the join.
    void run() {
        while (!quit_) {
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                long status = 0;
                curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
                // One lock covers the three fields, so a waiter that sees ended_ also sees the
                // matching result and status.
                std::lock_guard lock(mutex_);
                result_ = message->data.result;
                status_ = status;
                ended_ = true;
                changed_.notify_all();
                return;
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
    }

    CURLM* multi_;
    CURL* easy_;
    curl_slist* headers_ = nullptr;
    std::atomic<bool> quit_{false};
    // Started in the constructor's body, when the members declared below it already exist for
    // run() to use.
    std::thread thread_;

    // Guards the fields below it, which the worker writes and the test's thread reads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string body_;
    bool ended_ = false;
    CURLcode result_ = CURLE_OK;
    long status_ = 0;
};

TEST(FakeHub, StreamsWhatTheTestSendsAndLogsTheSubscriber) {
    ASSERT_EQ(curl_ready, CURLE_OK);
    FakeHub hub;
    Subscriber subscriber(subscription(hub, "?topic=%2Faccounts%2Facc-1&topic=/other"));
    // Waiting first matters in these tests: an event sent before the stream is open would be lost
    // and the count would be 0.
    ASSERT_TRUE(hub.wait_for_connections(1, patience));
    EXPECT_EQ(hub.connected(), 1u);

    EXPECT_EQ(hub.send_event("hello"), 1u);
    // The line break in the data must come out as two `data:` lines of the same event.
    EXPECT_EQ(hub.send_event("2\n{\"id\":\"m1\"}", "update", "urn:uuid:7"), 1u);
    EXPECT_EQ(hub.send_keepalive(), 1u);
    EXPECT_EQ(hub.send_raw("data: half"), 1u);
    const std::string expected =
        "data: hello\n\n"
        "event: update\nid: urn:uuid:7\ndata: 2\ndata: {\"id\":\"m1\"}\n\n"
        ": \n"
        "data: half";
    EXPECT_EQ(subscriber.body_of_size(expected.size()), expected);

    const auto log = hub.connections();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[0].topics, (std::vector<std::string>{"/accounts/acc-1", "/other"}));
    EXPECT_EQ(log[0].target, "/.well-known/mercure?topic=%2Faccounts%2Facc-1&topic=/other");
    EXPECT_EQ(log[0].authorization, "Bearer tok-1");
    EXPECT_EQ(log[0].accept, "text/event-stream");
    EXPECT_EQ(log[0].last_event_id, std::nullopt);
}

TEST(FakeHub, EndsStreamsAfterWhatWasSent) {
    struct Case {
        const char* name;
        // A pointer to member lets both endings run through the same checks.
        void (FakeHub::*end)();
        bool complete;  // whether the chunked body gets its last chunk
    };
    for (const Case& c : {Case{"drop", &FakeHub::drop, false}, Case{"finish", &FakeHub::finish, true}}) {
        FakeHub hub;
        Subscriber subscriber(subscription(hub));
        ASSERT_TRUE(hub.wait_for_connections(1, patience)) << c.name;
        hub.send_event("last");
        (hub.*c.end)();
        // There is no waiting here: the stream must be out of the count by the time drop() or
        // finish() returns.
        EXPECT_EQ(hub.connected(), 0u) << c.name;
        ASSERT_TRUE(subscriber.ended()) << c.name;
        EXPECT_EQ(subscriber.status(), 200) << c.name;
        EXPECT_EQ(subscriber.body(), "data: last\n\n") << c.name;
        // Without the last chunk libcurl reports an error although the status and all the data
        // arrived, so the result code is what tells the two endings apart.
        EXPECT_EQ(subscriber.result() == CURLE_OK, c.complete) << c.name << ": " << subscriber.result();
    }
}

TEST(FakeHub, EventsSentWhileNobodyListensAreLost) {
    FakeHub hub;
    EXPECT_EQ(hub.send_event("before"), 0u);
    Subscriber subscriber(subscription(hub));
    ASSERT_TRUE(hub.wait_for_connections(1, patience));
    hub.send_event("after");
    hub.finish();
    ASSERT_TRUE(subscriber.ended());
    EXPECT_EQ(subscriber.body(), "data: after\n\n");
}

TEST(FakeHub, RefusesTheNextConnectionsThenStreamsAgain) {
    FakeHub hub;
    hub.refuse_next(401, 2);
    for (int i = 0; i < 2; ++i) {
        Subscriber refused(subscription(hub));
        ASSERT_TRUE(refused.ended());
        // A 401 is still a complete HTTP exchange, so the transfer itself succeeds and only the
        // status shows the refusal.
        EXPECT_EQ(refused.result(), CURLE_OK);
        EXPECT_EQ(refused.status(), 401);
    }
    EXPECT_EQ(hub.connected(), 0u);
    Subscriber accepted(subscription(hub));
    // Three, because the two refused requests count as well.
    ASSERT_TRUE(hub.wait_for_connections(3, patience));
    hub.send_event("x");
    EXPECT_EQ(accepted.body_of_size(9), "data: x\n\n");

    const auto log = hub.connections();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].status, 401);
    EXPECT_EQ(log[1].status, 401);
    EXPECT_EQ(log[2].status, 200);
}

TEST(FakeHub, AnswersOtherRequestsWithoutAStream) {
    FakeHub hub;
    struct Case {
        std::string url;
        long status;
    };
    const Case cases[] = {
        {subscription(hub, ""), 400},
        {subscription(hub, "?other=1"), 400},
        {hub.base() + "/elsewhere?topic=x", 404},
    };
    for (const auto& c : cases) {
        Subscriber subscriber(c.url);
        ASSERT_TRUE(subscriber.ended()) << c.url;
        EXPECT_EQ(subscriber.status(), c.status) << c.url;
    }
    EXPECT_EQ(hub.connected(), 0u);
    EXPECT_EQ(hub.connections().size(), std::size(cases));
}

TEST(FakeHub, SendsToEveryOpenStreamAndNoticesHangUps) {
    FakeHub hub;
    auto first = std::make_unique<Subscriber>(subscription(hub));
    Subscriber second(subscription(hub));
    ASSERT_TRUE(hub.wait_for_connections(2, patience));
    EXPECT_EQ(hub.send_event("both"), 2u);
    EXPECT_EQ(first->body_of_size(12), "data: both\n\n");
    EXPECT_EQ(second.body_of_size(12), "data: both\n\n");

    first->hang_up();
    // The hub finds out about a hang-up by looking, so the count may lag behind the client's
    // close.
    ASSERT_TRUE(hub.wait_for_connected(1, patience));
    EXPECT_EQ(hub.send_event("one"), 1u);
    // 12 bytes of the first event plus 11 of the second make 23.
    EXPECT_EQ(second.body_of_size(23), "data: both\n\ndata: one\n\n");
}

TEST(FakeHub, StreamsOverTls) {
    FakeHub hub(FakeHub::Tls::on);
    ASSERT_EQ(hub.base().rfind("https://127.0.0.1:", 0), 0u);
    Subscriber subscriber(subscription(hub), hub.ca_file());
    ASSERT_TRUE(hub.wait_for_connections(1, patience));
    hub.send_event("secret");
    EXPECT_EQ(subscriber.body_of_size(14), "data: secret\n\n");
    subscriber.hang_up();
    EXPECT_TRUE(hub.wait_for_connected(0, patience));
}

// Destroying the hub with streams open must not wait for them: if it hung, the
// test would run into ctest's timeout.
TEST(FakeHub, ShutsDownWithStreamsOpen) {
    // Held by pointer so that the hub can be destroyed while both subscribers are still alive to
    // see it.
    auto hub = std::make_unique<FakeHub>();
    Subscriber first(subscription(*hub));
    Subscriber second(subscription(*hub));
    ASSERT_TRUE(hub->wait_for_connections(2, patience));
    ASSERT_TRUE(hub->wait_for_connected(2, patience));
    hub->send_keepalive();
    EXPECT_EQ(first.body_of_size(3), ": \n");
    hub.reset();
    ASSERT_TRUE(first.ended());
    ASSERT_TRUE(second.ended());
    // Destruction cuts the streams as drop() does, without a last chunk, so libcurl reports a
    // failure.
    EXPECT_NE(first.result(), CURLE_OK);
    EXPECT_NE(second.result(), CURLE_OK);
}

}  // namespace
}  // namespace skorvane::testing
