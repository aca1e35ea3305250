/*
 * Keeps read messages in a QCache by owner and message id, each costed by its bytes(), and hands
 * out shared pointers, so a message pushed out stays alive for a caller still holding it.
 */
#include "session/message_cache.h"

namespace skorvane {

std::size_t ReadMessage::bytes() const {
    std::size_t total = sizeof(ReadMessage) + message.id.size() + message.text.size() + message.html.size();
    if (message.subject) total += message.subject->size();
    if (message.sender) total += message.sender->size();
    if (reading.html_text) total += reading.html_text->size();
    total += reading.verification.code.size() + reading.verification.link.size();
    for (const MessageLink& link : reading.links) total += sizeof(MessageLink) + link.text.size() + link.url.size();
    return total;
}

void MessageCache::put(std::uint64_t owner, const std::string& id, std::shared_ptr<const ReadMessage> read) {
    Key key{owner, id};
    // The one kept before goes first: it makes no room for itself.
    entries_.remove(key);
    if (!read) return;
    // Taken before the insert below moves `read` away; the message is const, so the cost stays
    // true while it is kept.
    const auto cost = static_cast<qsizetype>(read->bytes());
    // One over the bound is not kept and pushes nothing out.
    entries_.insert(std::move(key), new std::shared_ptr<const ReadMessage>(std::move(read)), cost);
}

std::shared_ptr<const ReadMessage> MessageCache::get(std::uint64_t owner, const std::string& id) {
    const std::shared_ptr<const ReadMessage>* found = entries_.object(Key{owner, id});
    return found ? *found : nullptr;
}

// Unlike get(), asking here leaves the order of use as it was.
bool MessageCache::contains(std::uint64_t owner, const std::string& id) const {
    return entries_.contains(Key{owner, id});
}

void MessageCache::remove(std::uint64_t owner, const std::string& id) {
    entries_.remove(Key{owner, id});
}

void MessageCache::remove_all(std::uint64_t owner) {
    // keys() returns a list of its own, so entries can be removed while walking it.
    for (const Key& key : entries_.keys())
        if (key.owner == owner) entries_.remove(key);
}

}  // namespace skorvane
