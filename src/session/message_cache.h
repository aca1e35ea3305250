// The messages read so far, for every open mailbox together: kept by the bytes
// they hold, the least recently used given up first once the bound is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "mailbox/mailbox_types.h"
#include "session/message_reading.h"

namespace skorvane {

// A loaded message and what was read out of it, as the reading pane shows it.
struct ReadMessage {
    Message message;
    MessageReading reading;

    // What it holds, roughly: its texts and links.
    std::size_t bytes() const;
};

class MessageCache {
public:
    explicit MessageCache(std::size_t most_bytes) : most_bytes_(most_bytes) {}

    // Keeps `read` as the message `id` of mailbox `owner`, the most recently
    // used one; may give up others. A message larger than the whole bound is
    // not kept.
    void put(std::uint64_t owner, const std::string& id, std::shared_ptr<const ReadMessage> read);
    // The message, made the most recently used; null when not kept.
    std::shared_ptr<const ReadMessage> get(std::uint64_t owner, const std::string& id);
    bool contains(std::uint64_t owner, const std::string& id) const;
    void remove(std::uint64_t owner, const std::string& id);
    // Every message of mailbox `owner`.
    void remove_all(std::uint64_t owner);

    std::size_t bytes() const { return bytes_; }
    std::size_t size() const { return entries_.size(); }

private:
    using Key = std::pair<std::uint64_t, std::string>;
    struct Entry {
        std::shared_ptr<const ReadMessage> read;
        std::size_t bytes = 0;
        std::list<Key>::iterator use;
    };
    void _erase(std::map<Key, Entry>::iterator at);

    const std::size_t most_bytes_;
    std::size_t bytes_ = 0;
    std::map<Key, Entry> entries_;
    std::list<Key> uses_;  // most recently used first
};

}  // namespace skorvane
