// The read messages of every mailbox, bounded by their bytes.
#include <gtest/gtest.h>

#include "session/message_cache.h"

namespace skorvane::testing {
namespace {

std::shared_ptr<const ReadMessage> of_size(std::size_t text_bytes) {
    auto read = std::make_shared<ReadMessage>();
    read->message.text.assign(text_bytes, 'x');
    return read;
}

TEST(MessageCacheTest, TheLeastRecentlyUsedGoFirstOnceTheBoundIsReached) {
    const std::size_t unit = of_size(1000)->bytes();
    MessageCache cache(3 * unit);
    cache.put(1, "a", of_size(1000));
    cache.put(1, "b", of_size(1000));
    cache.put(2, "a", of_size(1000));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.bytes(), 3 * unit);
    ASSERT_NE(cache.get(1, "a"), nullptr);  // used: "b" of mailbox 1 is the oldest now
    cache.put(1, "c", of_size(1000));
    EXPECT_FALSE(cache.contains(1, "b"));
    EXPECT_TRUE(cache.contains(1, "a"));
    EXPECT_TRUE(cache.contains(2, "a"));
    EXPECT_LE(cache.bytes(), 3 * unit);

    // One larger than the whole bound is not kept, and pushes nothing out.
    cache.put(1, "huge", of_size(10 * 1000));
    EXPECT_FALSE(cache.contains(1, "huge"));
    EXPECT_EQ(cache.size(), 3u);

    // A second put of one message replaces it, counted once.
    cache.put(2, "a", of_size(1000));
    EXPECT_EQ(cache.bytes(), 3 * unit);
}

TEST(MessageCacheTest, ADeletedMessageOrAClosedMailboxLeavesIt) {
    MessageCache cache(std::size_t{1} << 20);
    cache.put(1, "a", of_size(10));
    cache.put(1, "b", of_size(10));
    cache.put(2, "a", of_size(10));
    cache.put(3, "z", of_size(10));
    cache.remove(1, "a");
    EXPECT_FALSE(cache.contains(1, "a"));
    cache.remove_all(2);
    EXPECT_FALSE(cache.contains(2, "a"));
    EXPECT_TRUE(cache.contains(1, "b"));
    EXPECT_TRUE(cache.contains(3, "z"));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.bytes(), 2 * of_size(10)->bytes());
}

}  // namespace
}  // namespace skorvane::testing
