/*
 * Turns stream bytes into events through a chain of steps, each handing on a larger unit: bytes
 * without the mark, whole characters, lines, fields, then events on an empty line. What a step
 * holds between bytes sits in stream_, so input may be cut anywhere and a restart only replaces
 * that struct. Text that would outgrow the limit marks the event in progress as spoiled, and its
 * closing empty line clears the mark. The reconnect functions at the end are separate arithmetic
 * and keep no state.
 */
#include "mailbox/event_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace skorvane {

namespace {

constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};
constexpr std::string_view replacement_char = "\xEF\xBF\xBD";  // U+FFFD

// The `retry` value in milliseconds: ASCII digits only, and small enough.
std::optional<std::chrono::milliseconds> retry_value(std::string_view text) {
    if (text.empty()) return std::nullopt;
    using Rep = std::chrono::milliseconds::rep;
    constexpr Rep most = std::numeric_limits<Rep>::max();
    Rep value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const Rep digit = c - '0';
        // Tested before multiplying, as signed overflow is undefined. With a 64-bit count,
        // 922337203685477580 may still take a 7 but not an 8.
        if (value > (most - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return std::chrono::milliseconds(value);
}

// Whether `start` can begin the name of a field that makes up an event.
bool may_name_event_field(std::string_view start) {
    for (std::string_view known : {"data", "event", "id"}) {
        if (known.starts_with(start)) return true;
    }
    return false;
}

}  // namespace

EventStreamParser::EventStreamParser(std::size_t limit) : limit_(limit) {}

std::vector<EventStreamParser::Event> EventStreamParser::feed(std::string_view bytes) {
    std::vector<Event> events;
    // dispatch() writes through this pointer, so it may run only inside feed().
    out_ = &events;
    activity_.bytes += bytes.size();
    for (char c : bytes) take_byte(static_cast<unsigned char>(c));
    out_ = nullptr;
    return events;
}

void EventStreamParser::restart() {
    stream_ = Stream{};
}

std::size_t EventStreamParser::buffered() const {
    return stream_.sequence.size() + stream_.line.size() + stream_.data.size() + stream_.type.size() +
           stream_.id.size();
}

void EventStreamParser::take_byte(unsigned char byte) {
    Stream& s = stream_;
    if (!s.bom_done) {
        if (byte == byte_order_mark[s.bom_matched]) {
            if (++s.bom_matched == std::size(byte_order_mark)) s.bom_done = true;
            return;
        }
        // Not a byte order mark after all: what looked like one is text.
        s.bom_done = true;
        // The held bytes go first to keep the order: EF BB 41 comes out as one U+FFFD, then "A".
        for (std::size_t i = 0; i < s.bom_matched; ++i) decode(byte_order_mark[i]);
    }
    decode(byte);
}

// UTF-8 decoding as browsers do it: a broken sequence becomes one U+FFFD, and
// the byte that broke it is read again on its own.
void EventStreamParser::decode(unsigned char byte) {
    Stream& s = stream_;
    if (s.needed == 0) {
        if (byte < 0x80) {
            const char c = static_cast<char>(byte);
            take_char(std::string_view(&c, 1));
            return;
        }
        if (byte >= 0xC2 && byte <= 0xDF) {
            s.needed = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            // The narrowed bounds apply to the second byte only: they shut out overlong forms (E0,
            // F0), surrogates (ED) and values above U+10FFFF (F4).
            if (byte == 0xE0) s.lower = 0xA0;
            if (byte == 0xED) s.upper = 0x9F;
            s.needed = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            if (byte == 0xF0) s.lower = 0x90;
            if (byte == 0xF4) s.upper = 0x8F;
            s.needed = 3;
        } else {
            take_char(replacement_char);
            return;
        }
        s.sequence.assign(1, static_cast<char>(byte));
        return;
    }
    if (byte < s.lower || byte > s.upper) {
        s.sequence.clear();
        s.needed = 0;
        s.lower = 0x80;
        s.upper = 0xBF;
        take_char(replacement_char);
        // Recurses once at most, since needed is already 0: E2 82 41 gives U+FFFD, then "A".
        decode(byte);
        return;
    }
    s.lower = 0x80;
    s.upper = 0xBF;
    s.sequence += static_cast<char>(byte);
    // needed is not counted down: E2 82 AC sets it to 2 and is complete at three bytes.
    if (s.sequence.size() == s.needed + 1) {
        s.needed = 0;
        take_char(s.sequence);
        s.sequence.clear();
    }
}

void EventStreamParser::take_char(std::string_view utf8) {
    Stream& s = stream_;
    const char c = utf8.front();
    // A CR ends its line at once, without waiting for an LF that may come in a later feed(). That
    // LF must be swallowed here, or it would read as an empty line and complete the event early.
    if (s.after_cr) {
        s.after_cr = false;
        if (c == '\n') return;
    }
    if (c == '\r' || c == '\n') {
        s.after_cr = c == '\r';
        end_line();
        return;
    }
    if (s.skipping_line) return;
    if (s.line.size() + utf8.size() > limit_) {
        line_too_long();
        return;
    }
    s.line += utf8;
}

// With a limit of 4, "database: x" is cut at "data" with no colon seen, so the event is given up
// as if data were lost. Over-long lines of other fields do no harm to it.
void EventStreamParser::line_too_long() {
    Stream& s = stream_;
    // Only the line's beginning is known: enough to tell a comment or a field.
    const std::string_view start = s.line;
    const auto colon = start.find(':');
    const std::string_view name = start.substr(0, colon);
    if (colon == 0) {
        ++activity_.comments;
    } else if (colon == std::string_view::npos) {
        // The name itself is cut short: it may still be any field's.
        if (may_name_event_field(name)) spoil(Spoiled::data);
    } else if (name == "data") {
        spoil(Spoiled::data);
    } else if (name == "event" || name == "id") {
        spoil(Spoiled::header);
    }
    s.skipping_line = true;
    s.line.clear();
}

void EventStreamParser::spoil(Spoiled how) {
    Stream& s = stream_;
    // The order of Spoiled matters: lost data outranks a lost header and is never downgraded.
    s.spoiled = std::max(s.spoiled, how);
    if (how == Spoiled::data) s.data.clear();
}

void EventStreamParser::end_line() {
    Stream& s = stream_;
    // The line was judged when it was cut. Its text is now empty, and going on would take it for
    // the empty line that completes an event.
    if (s.skipping_line) {
        s.skipping_line = false;
        return;
    }
    const std::string_view line = s.line;
    if (line.empty()) {
        dispatch();
    } else if (line.front() == ':') {
        ++activity_.comments;
    } else {
        const auto colon = line.find(':');
        std::string_view value;
        if (colon != std::string_view::npos) {
            value = line.substr(colon + 1);
            // Only one space is dropped: "data:  x" keeps one. A line without a colon is a field
            // with an empty value.
            if (value.starts_with(' ')) value.remove_prefix(1);
        }
        field(line.substr(0, colon), value);
    }
    s.line.clear();
}

void EventStreamParser::field(std::string_view name, std::string_view value) {
    Stream& s = stream_;
    if (name == "data") {
        if (s.spoiled == Spoiled::data) return;
        if (s.data.size() + value.size() > limit_) {
            spoil(Spoiled::data);
            return;
        }
        s.data += value;
        // Added even for an empty value, so data is empty only if no data line was kept;
        // dispatch() relies on this and removes the last newline.
        s.data += '\n';
    } else if (name == "event") {
        s.type = value;
    } else if (name == "id") {
        // An id containing NUL is ignored and the earlier one stays; an empty id clears it.
        if (value.find('\0') == std::string_view::npos) s.id = value;
    } else if (name == "retry") {
        if (auto pause = retry_value(value)) retry_ = pause;
    }
}

void EventStreamParser::dispatch() {
    Stream& s = stream_;
    // Taken at every empty line, even when no event comes of it or the event is dropped.
    last_event_id_ = s.id;
    // Lost data proves there was a data line, although s.data is empty by now; after a lost
    // header, s.data itself must show one.
    if (s.spoiled != Spoiled::no) {
        // Counted only if it would have been an event at all.
        if (s.spoiled == Spoiled::data || !s.data.empty()) ++activity_.discarded;
        s.spoiled = Spoiled::no;
    } else if (!s.data.empty()) {
        s.data.pop_back();
        out_->push_back(Event{s.type.empty() ? "message" : s.type, std::move(s.data), s.id});
    }
    // The id is left alone, so later events carry it until another id line.
    s.data.clear();
    s.type.clear();
}

std::chrono::milliseconds reconnect_pause(unsigned n, const ReconnectBackoff& backoff) {
    const double longest = static_cast<double>(backoff.most.count());
    double pause = static_cast<double>(backoff.first.count());
    // Stopping at the ceiling keeps a large n from growing the product further. By default n = 5
    // gives 32000 ms, and n = 6 reaches 64000, cut to 60000.
    for (unsigned i = 0; i < n && pause < longest; ++i) pause *= backoff.factor;
    return std::chrono::milliseconds(std::llround(std::min(pause, longest)));
}

std::chrono::milliseconds reconnect_wait(unsigned n, const ReconnectBackoff& backoff, double unit,
                                         std::optional<std::chrono::milliseconds> retry) {
    const double step = static_cast<double>(reconnect_pause(n, backoff).count());
    const double share = std::clamp(backoff.jitter, 0.0, 1.0);
    // A unit of 0.5 gives the step itself. By default, n = 2 and unit 0.25 give 4000 × 0.9 = 3600
    // ms.
    double pause = step * (1.0 - share + 2.0 * share * std::clamp(unit, 0.0, 1.0));
    if (retry) pause = std::max(pause, static_cast<double>(retry->count()));
    // Clamped last, so the ceiling also holds against the hub: by default a retry of 120000 waits
    // 60000 ms. first must not exceed most, as std::clamp requires.
    pause = std::clamp(pause, static_cast<double>(backoff.first.count()), static_cast<double>(backoff.most.count()));
    return std::chrono::milliseconds(std::llround(pause));
}

}  // namespace skorvane
