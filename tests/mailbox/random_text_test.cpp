#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mailbox/random_text.h"

namespace skorvane {
namespace {

TEST(RandomText, DrawsEverySymbolAndNothingElse) {
    for (std::string_view alphabet : {lower_and_digits, letters_and_digits}) {
        const std::string text = random_text(alphabet.size() * 200, alphabet);
        ASSERT_EQ(text.size(), alphabet.size() * 200);
        std::map<char, int> counts;
        for (char c : text) {
            ASSERT_NE(alphabet.find(c), std::string_view::npos) << c;
            ++counts[c];
        }
        // Each symbol is expected 200 times; missing or grossly skewed symbols
        // would mean a short or biased draw (the bounds are many deviations wide).
        EXPECT_EQ(counts.size(), alphabet.size());
        for (const auto& [c, n] : counts) {
            EXPECT_GT(n, 100) << c;
            EXPECT_LT(n, 320) << c;
        }
    }
}

}  // namespace
}  // namespace skorvane
