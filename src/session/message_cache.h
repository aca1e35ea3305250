// The messages read so far, for every open mailbox together: kept by the bytes
// they hold, the least recently used given up first once the bound is reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QByteArrayView>
#include <QCache>
#include <QHashFunctions>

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

// The bound is QCache's total cost: each message costs its bytes().
class MessageCache {
public:
    explicit MessageCache(std::size_t most_bytes) : entries_(static_cast<qsizetype>(most_bytes)) {}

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

    std::size_t bytes() const { return static_cast<std::size_t>(entries_.totalCost()); }
    std::size_t size() const { return static_cast<std::size_t>(entries_.size()); }

private:
    struct Key {
        std::uint64_t owner = 0;
        std::string id;
        bool operator==(const Key&) const = default;
        friend std::size_t qHash(const Key& key, std::size_t seed) noexcept {
            return qHashMulti(seed, key.owner,
                              QByteArrayView(key.id.data(), static_cast<qsizetype>(key.id.size())));
        }
    };
    QCache<Key, std::shared_ptr<const ReadMessage>> entries_;
};

}  // namespace skorvane
