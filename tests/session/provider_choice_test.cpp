// Where a mailbox made before is logged in to: the provider whose domains
// hold its address's, every one in turn when none does.
#include "session/provider_choice.h"

#include <gtest/gtest.h>

namespace skorvane {
namespace {

TEST(ProvidersFor, ChoosesByTheAddresssDomain) {
    using Lists = std::vector<std::optional<std::vector<std::string>>>;
    struct Case {
        const char* what;
        const char* address;
        // A provider's place in this list is the number expected back for it; std::nullopt stands
        // for a provider whose domains are not known.
        Lists domains;
        std::vector<std::size_t> expected;
    };
    // The two lists share only web-mail.test, so one address can match either provider alone or
    // both at once.
    const std::vector<std::string> tm = {"punkproof.com", "web-mail.test"};
    const std::vector<std::string> gw = {"leadwizzer.com", "web-mail.test"};
    const Case cases[] = {
        {"the first provider's domain", "me@punkproof.com", {tm, gw}, {0}},
        {"the second provider's domain", "me@leadwizzer.com", {tm, gw}, {1}},
        {"in capitals", "Me@LeadWizzer.COM", {tm, gw}, {1}},
        {"on both: both, for the user to choose", "me@web-mail.test", {tm, gw}, {0, 1}},
        {"on neither any more: each in turn", "me@retired.example", {tm, gw}, {0, 1}},
        {"a list not had: the others' verdict stands", "me@leadwizzer.com", {std::nullopt, gw}, {1}},
        {"no list had: each in turn", "me@punkproof.com", {std::nullopt, std::nullopt}, {0, 1}},
        {"an '@' in the name: the last one counts", "\"a@b\"@punkproof.com", {tm, gw}, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(providers_for(c.address, c.domains), c.expected) << c.what;
}

}  // namespace
}  // namespace skorvane
