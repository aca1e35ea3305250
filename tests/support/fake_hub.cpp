#include "support/fake_hub.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <utility>

#include "support/test_server.h"

namespace skorvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* hub_path = "/.well-known/mercure";
// How often an idle stream looks whether its subscriber has hung up.
constexpr std::chrono::milliseconds hangup_check{20};

struct Stream {
    enum class End { no, drop, finish };
    std::string pending;  // sent, not yet written
    End end = End::no;
    int socket = -1;  // the connection's socket, to notice a hang-up; -1 if not found
};

// httplib does not hand its connection's socket to a handler, so look it up:
// the socket of this process whose own end is `local_port` and whose peer's is
// `peer_port`. While the handler or its content provider runs, the connection
// and so that descriptor stay open.
int find_socket(int local_port, int peer_port) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string name = entry.path().filename().string();
        int fd = -1;
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET ||
            ntohs(local.sin_port) != local_port) {
            continue;
        }
        size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == peer_port) {
            return fd;
        }
    }
    return -1;
}

// Whether the subscriber has closed its end (a subscriber sends nothing more
// after its request, so any end of its data means it has gone).
bool hung_up(int socket) {
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::string status_text(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 503:
            return "Service Unavailable";
        default:
            return "Refused";
    }
}

}  // namespace

struct FakeHub::Impl {
    explicit Impl(Tls tls) : server("fake hub", tls == Tls::on) {}

    TestServer server;

    mutable std::mutex mutex;
    // Signalled on every change: a request, a send, a stream's end.
    mutable std::condition_variable changed;
    bool stopping = false;
    std::vector<std::shared_ptr<Stream>> open;
    std::vector<HubConnection> log;
    int refusals = 0;
    int refusal_status = 0;

    void handle(const httplib::Request& req, httplib::Response& res);
    bool provide(Stream& stream, httplib::DataSink& sink);
    void forget(const Stream* stream);  // with the mutex held
    std::size_t send(const std::string& bytes);
    void end_all(Stream::End how);
};

void FakeHub::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    // httplib writes without MSG_NOSIGNAL: a subscriber gone between two writes
    // must not end the whole test process with SIGPIPE. This thread is one of
    // the hub's own workers, so the mask touches nothing else.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    HubConnection entry;
    entry.target = req.target;
    auto [first, last] = req.params.equal_range("topic");
    for (auto it = first; it != last; ++it) entry.topics.push_back(it->second);
    auto header = [&req](const char* name) -> std::optional<std::string> {
        if (!req.has_header(name)) return std::nullopt;
        return req.get_header_value(name);
    };
    entry.authorization = header("Authorization");
    entry.accept = header("Accept");
    entry.last_event_id = header("Last-Event-ID");
    entry.at = Clock::now();
    const std::string path = req.target.substr(0, req.target.find('?'));
    const int socket = find_socket(server.port(), req.remote_port);

    std::shared_ptr<Stream> stream;
    {
        std::lock_guard lock(mutex);
        if (stopping) {
            entry.status = 503;
        } else if (refusals > 0) {
            --refusals;
            entry.status = refusal_status;
        } else if (req.method != "GET" || path != hub_path) {
            entry.status = 404;
        } else if (entry.topics.empty()) {
            entry.status = 400;
        } else {
            entry.status = 200;
            stream = std::make_shared<Stream>();
            stream->socket = socket;
            open.push_back(stream);
        }
        log.push_back(entry);
    }
    changed.notify_all();

    if (!stream) {
        res.status = entry.status;
        res.set_content(status_text(entry.status) + "\n", "text/plain; charset=utf-8");
        return;
    }
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream](std::size_t, httplib::DataSink& sink) { return provide(*stream, sink); },
        [this, stream](bool) {
            // In case the provider never ran (the subscriber left before the headers went out).
            std::lock_guard lock(mutex);
            forget(stream.get());
        });
}

// Called by httplib again and again while it returns true, on the connection's
// own thread; returning false closes the connection without the last chunk.
bool FakeHub::Impl::provide(Stream& stream, httplib::DataSink& sink) {
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (stream.socket >= 0 && hung_up(stream.socket)) break;
        if (!stream.pending.empty()) {
            const std::string bytes = std::exchange(stream.pending, {});
            lock.unlock();
            const bool written = sink.write(bytes.data(), bytes.size());
            lock.lock();
            if (!written) break;
            continue;
        }
        if (stream.end == Stream::End::finish) {
            forget(&stream);
            lock.unlock();
            sink.done();
            return true;
        }
        if (stream.end == Stream::End::drop) break;
        changed.wait_for(lock, hangup_check);
    }
    forget(&stream);
    return false;
}

void FakeHub::Impl::forget(const Stream* stream) {
    auto it = std::find_if(open.begin(), open.end(), [&](const auto& s) { return s.get() == stream; });
    if (it == open.end()) return;
    open.erase(it);
    changed.notify_all();
}

std::size_t FakeHub::Impl::send(const std::string& bytes) {
    std::lock_guard lock(mutex);
    for (const auto& stream : open) stream->pending += bytes;
    changed.notify_all();
    return open.size();
}

void FakeHub::Impl::end_all(Stream::End how) {
    std::lock_guard lock(mutex);
    for (const auto& stream : open) stream->end = how;
    open.clear();
    changed.notify_all();
}

FakeHub::FakeHub(Tls tls) : impl_(std::make_unique<Impl>(tls)) {
    Impl& impl = *impl_;
    httplib::Server& server = impl.server.http();
    // Each open stream holds a worker for as long as it lasts.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // One request a connection ("Connection: close"): an idle kept-alive
    // connection would hold its worker, and so the destructor, for seconds.
    server.set_keep_alive_max_count(1);
    server.Get(".*", [&impl](const httplib::Request& req, httplib::Response& res) { impl.handle(req, res); });
    impl.server.start();
}

FakeHub::~FakeHub() {
    // The providers return at once; only then can the server's workers finish.
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->end_all(Stream::End::drop);
    impl_->server.stop();
}

std::string FakeHub::base() const {
    return impl_->server.base();
}

std::string FakeHub::ca_file() const {
    return impl_->server.ca_file();
}

std::size_t FakeHub::send_event(const std::string& data, const std::string& type, const std::string& id) {
    std::string text;
    if (!type.empty()) text += "event: " + type + "\n";
    if (!id.empty()) text += "id: " + id + "\n";
    for (std::size_t start = 0;;) {
        const auto end = data.find('\n', start);
        text += "data: " + data.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    text += "\n";
    return impl_->send(text);
}

std::size_t FakeHub::send_raw(const std::string& bytes) {
    return impl_->send(bytes);
}

std::size_t FakeHub::send_keepalive() {
    return impl_->send(": \n");
}

void FakeHub::drop() {
    impl_->end_all(Stream::End::drop);
}

void FakeHub::finish() {
    impl_->end_all(Stream::End::finish);
}

void FakeHub::refuse_next(int status, int count) {
    std::lock_guard lock(impl_->mutex);
    impl_->refusal_status = status;
    impl_->refusals = count;
}

std::vector<HubConnection> FakeHub::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void FakeHub::clear_connections() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

bool FakeHub::wait_for_connections(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->log.size() >= n; });
}

std::size_t FakeHub::connected() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->open.size();
}

bool FakeHub::wait_for_connected(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->open.size() == n; });
}

}  // namespace skorvane::testing

#if defined(__SANITIZE_THREAD__)
// libcpp-httplib is a system library, built without ThreadSanitizer: the
// sanitizer sees its memcpy and memcmp calls but not its synchronisation. Two
// streams' first requests parsed at once then look like a race on data httplib
// builds once (a function-local static), under a guard the sanitizer cannot see.
// So the calls the library makes are not checked; every access of our own code,
// the handlers and providers included, still is.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
#endif
