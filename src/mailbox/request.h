// A handle on one operation of the mailbox client under way.
//
// Cancelling it, or letting the handle go, ends the operation: the request it
// has on the wire is taken off it, one still queued at the connection never
// goes out, and the operation's completion is never called. When the
// completion is running meanwhile on another thread, cancel() waits for it to
// return; from within the completion itself it only marks the operation
// ended. A handle whose operation has ended holds nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace skorvane {

class ServiceConnection;

class Request {
public:
    // What the client and the handle share. The client names in it the
    // request on the wire now, step after step (a login, one more try).
    struct State {
        explicit State(std::shared_ptr<ServiceConnection> on) : connection(std::move(on)) {}

        // For the completion: false when the operation was cancelled, and
        // then it must not be called; otherwise the completion may run, and
        // ended() follows it.
        bool enter();
        void ended();
        // The connection's id of the step now on the wire (0 for none); false
        // when the operation was cancelled meanwhile, and the step is to be
        // ended by its starter.
        bool on_wire(std::uint64_t id);
        bool cancelled();
        // Neither ended nor cancelled.
        bool live();
        void cancel();

    private:
        const std::shared_ptr<ServiceConnection> connection;
        std::mutex mutex;
        std::condition_variable idle;
        bool was_cancelled = false;
        bool was_ended = false;
        bool running = false;
        std::thread::id running_on;
        std::uint64_t wire = 0;
    };

    Request() = default;
    explicit Request(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~Request() { cancel(); }
    Request(Request&& other) noexcept = default;
    // Cancels the operation this handle held before.
    Request& operator=(Request&& other) noexcept;
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    void cancel();
    // Neither ended nor cancelled.
    bool active() const;

private:
    std::shared_ptr<State> state_;
};

// Operations nobody cancels one by one, held until they end or the holder
// goes (which cancels what is left). Safe to add to from any thread, a
// completion's among them.
class Requests {
public:
    Requests() = default;
    ~Requests() { cancel_all(); }
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;

    // Holds `request`; those ended meanwhile are let go.
    void keep(Request request);
    void cancel_all();
    // How many are held and not ended.
    std::size_t active() const;

private:
    mutable std::mutex mutex_;
    std::vector<Request> held_;
};

}  // namespace skorvane
