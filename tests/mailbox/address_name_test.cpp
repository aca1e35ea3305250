/*
 * Runs address_name over a table of typed names and compares each answer with the expected one:
 * the name in lower case, or no value when it is refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mailbox/address_name.h"

namespace skorvane {
namespace {

TEST(AddressName, TakesTheServicesCharactersAndLengthsOnly) {
    struct Case {
        std::string typed;
        std::optional<std::string> sent;
    };
    const std::string longest(64, 'a');
    // The NUL case needs its explicit length of 4: built from the bare literal it would end at
    // "ab" and be refused for being short.
    const Case cases[] = {
        {"shop-2026", "shop-2026"},
        {"a.b_c-d", "a.b_c-d"},
        {"Shop-2026", "shop-2026"},  // sent in lower case
        {"ABC", "abc"},
        {"abc", "abc"},      // the shortest
        {longest, longest},  // the longest
        {"ab", std::nullopt},
        {"", std::nullopt},
        {longest + "a", std::nullopt},
        {"shop 2026", std::nullopt},
        {" shop", std::nullopt},  // nothing is trimmed
        {"shop+tag", std::nullopt},
        {"shop@fake", std::nullopt},
        {"магазин", std::nullopt},  // letters beyond ASCII
        {"a\xC3\x84"
         "b",
         std::nullopt},
        {std::string("ab\0c", 4), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(address_name(c.typed), c.sent) << '"' << c.typed << '"';
}

}  // namespace
}  // namespace skorvane
