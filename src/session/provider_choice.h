// Where a mailbox made before lives, from its address alone: the providers
// whose domains hold the address's domain.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skorvane {

// The domain of `address` (after its last "@"), in lower case; "" when none.
std::string domain_of(std::string_view address);

// Whether `domains` (a provider's list) holds `domain` (as domain_of gives it).
bool lists_domain(const std::vector<std::string>& domains, const std::string& domain);

// The providers whose lists hold `address`'s domain, in their own order.
// `domains[i]` is provider i's list, nullopt when it could not be had.
std::vector<std::size_t> providers_listing(std::string_view address,
                                           const std::vector<std::optional<std::vector<std::string>>>& domains);

// The providers to try for `address`, in order: those whose domains list
// its domain, or, when none does (or a list is not known), every one whose
// list does not exclude it, in their own order. `domains[i]` is provider i's
// list, nullopt when it could not be had.
std::vector<std::size_t> providers_for(std::string_view address,
                                       const std::vector<std::optional<std::vector<std::string>>>& domains);

}  // namespace skorvane
