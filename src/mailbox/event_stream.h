// Reading the event hub's stream (server-sent events) as its bytes arrive, and
// the pause before connecting to the hub again after a failure.
//
// The parser follows the browsers' EventSource rules: the bytes are UTF-8 (a
// leading byte order mark is skipped, broken sequences become U+FFFD), lines end
// with CRLF, LF or CR, a line starting with ':' is a comment, `field: value`
// lines fill the event and an empty line completes it. It never looks inside an
// event's data: the hub may send anything there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skorvane {

class EventStreamParser {
public:
    struct Event {
        std::string type;  // the `event` field; "message" when the stream gave none
        std::string data;  // the `data` lines joined with "\n"
        std::string id;    // the last `id` the stream gave, maybe in an earlier event
        bool operator==(const Event&) const = default;
    };

    // Running totals since the parser was made (restart() keeps them). Any growth
    // of `bytes` means the hub is still there; `comments` are its keep-alives.
    struct Activity {
        std::uint64_t bytes = 0;      // bytes fed
        std::uint64_t comments = 0;   // comment lines completed or cut short
        std::uint64_t discarded = 0;  // events dropped because something in them was too long
    };

    static constexpr std::size_t default_limit = 1024 * 1024;

    // `limit` bounds, in bytes, one line and one event's joined data. A longer
    // line is dropped up to its end; the event holding an over-long data, event
    // or id line, or whose data would grow past the limit, is dropped when it
    // completes and counts in Activity::discarded. A caller that acts on every
    // event can act on a growth of `discarded` the same way.
    explicit EventStreamParser(std::size_t limit = default_limit);

    // Takes the next bytes of the stream, split anywhere, and returns the events
    // they complete, in order. An event still open at the end waits for more.
    std::vector<Event> feed(std::string_view bytes);

    // The connection ended: what was not complete is dropped and the next bytes
    // start a new stream (a byte order mark may come again). retry() and
    // last_event_id() stay, as they belong to the subscription, not the stream.
    void restart();

    const Activity& activity() const { return activity_; }
    // The latest `retry` value the hub gave (digits only; one too large for 64
    // bits is ignored like any other bad value).
    std::optional<std::chrono::milliseconds> retry() const { return retry_; }
    // The id of the latest completed event, to send back as Last-Event-ID.
    const std::string& last_event_id() const { return last_event_id_; }
    // Bytes held for the line, data, type and id in progress: each about `limit` at most.
    std::size_t buffered() const;

private:
    // Why the event in progress will be dropped: an over-long event or id line,
    // or its data lost.
    enum class Spoiled { no, header, data };

    void take_byte(unsigned char byte);
    void decode(unsigned char byte);
    void take_char(std::string_view utf8);
    void end_line();
    void line_too_long();
    void spoil(Spoiled how);
    void field(std::string_view name, std::string_view value);
    void dispatch();

    // Everything that belongs to one connection's stream.
    struct Stream {
        // Byte order mark: how many of its bytes the stream began with so far,
        // until it has been skipped or ruled out.
        std::size_t bom_matched = 0;
        bool bom_done = false;
        // UTF-8 sequence in progress: its bytes so far and how many more follow.
        std::string sequence;
        std::size_t needed = 0;
        unsigned char lower = 0x80;
        unsigned char upper = 0xBF;
        // Line in progress.
        std::string line;
        bool skipping_line = false;  // it grew too long: dropped up to its end
        bool after_cr = false;       // an LF now only completes the CRLF
        // Event in progress.
        std::string data;  // each data line followed by "\n"
        std::string type;
        std::string id;
        Spoiled spoiled = Spoiled::no;
    };

    std::size_t limit_;
    std::vector<Event>* out_ = nullptr;
    Stream stream_;
    std::optional<std::chrono::milliseconds> retry_;
    std::string last_event_id_;
    Activity activity_;
};

// The pauses before connecting to the hub again after a failure.
struct ReconnectBackoff {
    std::chrono::milliseconds first{1'000};  // also the shortest pause
    double factor = 2.0;
    std::chrono::milliseconds most{60'000};
    // Each pause is drawn from ±this share around its step, so that many
    // windows cut off together do not come back together.
    double jitter = 0.2;
};

// The step after `n` consecutive failures (0 after the first): first × factorⁿ,
// at most `most`.
std::chrono::milliseconds reconnect_pause(unsigned n, const ReconnectBackoff& backoff = {});

// The pause to wait: the step with its jitter (`unit` in [0, 1) picks where in
// the span), never shorter than the hub's own `retry` when it gave one, and
// always between the backoff's first step and its ceiling.
std::chrono::milliseconds reconnect_wait(unsigned n, const ReconnectBackoff& backoff, double unit,
                                         std::optional<std::chrono::milliseconds> retry);

}  // namespace skorvane
