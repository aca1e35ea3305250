/*
 * Compares an address's lower-cased domain with each provider's list, and falls back to all the
 * providers when no list matches.
 */
#include "session/provider_choice.h"

#include <algorithm>
#include <cctype>

namespace skorvane {

std::string domain_of(std::string_view address) {
    const auto at = address.rfind('@');
    if (at == std::string_view::npos) return {};
    std::string domain(address.substr(at + 1));
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return domain;
}

bool lists_domain(const std::vector<std::string>& domains, const std::string& domain) {
    // The added "@" sends a listed name through the same lower-casing; `domain` must be in lower
    // case already.
    return std::any_of(domains.begin(), domains.end(),
                       [&](const std::string& d) { return domain_of("@" + d) == domain; });
}

std::vector<std::size_t> providers_listing(std::string_view address,
                                           const std::vector<std::optional<std::vector<std::string>>>& domains) {
    const std::string domain = domain_of(address);
    std::vector<std::size_t> listing;
    if (domain.empty()) return listing;
    for (std::size_t i = 0; i < domains.size(); ++i)
        if (domains[i] && lists_domain(*domains[i], domain)) listing.push_back(i);
    return listing;
}

std::vector<std::size_t> providers_for(std::string_view address,
                                       const std::vector<std::optional<std::vector<std::string>>>& domains) {
    std::vector<std::size_t> listing = providers_listing(address, domains);
    if (!listing.empty()) return listing;
    // Listed nowhere (any more): each in turn.
    std::vector<std::size_t> every(domains.size());
    // An address without a domain ends up here as well; three providers give 0, 1, 2.
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    return every;
}

}  // namespace skorvane
