/*
 * Keeps a map of entries beside a list of keys in order of use, and each entry holds its own place
 * in that list, so a hit or an eviction needs no scan. put() drops an older copy, evicts from the
 * back until the new message fits, then enters it in map, list and byte count together. _erase()
 * takes it out of all three, and every removal goes through it.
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
    remove(owner, id);
    if (!read) return;
    const std::size_t size = read->bytes();
    // Tested before the eviction loop, so an oversized message does not empty the cache for
    // nothing; an older copy under the same id is already gone.
    if (size > most_bytes_) return;
    while (bytes_ + size > most_bytes_ && !uses_.empty()) _erase(entries_.find(uses_.back()));
    Key key{owner, id};
    uses_.push_front(key);
    entries_.emplace(std::move(key), Entry{std::move(read), size, uses_.begin()});
    bytes_ += size;
}

std::shared_ptr<const ReadMessage> MessageCache::get(std::uint64_t owner, const std::string& id) {
    const auto found = entries_.find(Key{owner, id});
    if (found == entries_.end()) return nullptr;
    // splice() relinks the node, so the iterator kept in the entry stays valid.
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return found->second.read;
}

bool MessageCache::contains(std::uint64_t owner, const std::string& id) const {
    return entries_.contains(Key{owner, id});
}

void MessageCache::remove(std::uint64_t owner, const std::string& id) {
    const auto found = entries_.find(Key{owner, id});
    if (found != entries_.end()) _erase(found);
}

void MessageCache::remove_all(std::uint64_t owner) {
    // Keys sort by owner first, so a mailbox's entries lie side by side and the loop ends at the
    // next owner.
    auto at = entries_.lower_bound(Key{owner, std::string{}});
    while (at != entries_.end() && at->first.first == owner) _erase(at++);
}

void MessageCache::_erase(std::map<Key, Entry>::iterator at) {
    bytes_ -= at->second.bytes;
    uses_.erase(at->second.use);
    entries_.erase(at);
}

}  // namespace skorvane
