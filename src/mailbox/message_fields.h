// Tolerant reading of the service's JSON into the client's typed values.
//
// The service's JSON is read as it comes: a member whose value has another type
// than expected (null, a number, an object) counts as missing, never as an error.
// This is the one place where that reading happens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mailbox/mailbox_types.h"

namespace skorvane::fields {

// The member `key` of `object` when it is a text; absent otherwise, also when
// `object` is no object at all.
std::optional<std::string> text_member(const nlohmann::json& object, const char* key);

// The member array of a collection: "hydra:member", or "member" as newer
// versions of the service name it. Null when neither is an array.
const nlohmann::json* collection_members(const nlohmann::json& collection);

// One list entry; absent when it has no text "id" (it could not be opened).
std::optional<MessageSummary> summary_of(const nlohmann::json& entry);
// Every usable entry of a message collection, in the service's order.
std::vector<MessageSummary> summaries_of(const nlohmann::json& collection);
// The collection's "hydra:totalItems" (or "totalItems") when it is a count.
std::optional<std::size_t> total_items_of(const nlohmann::json& collection);
// A whole message. "html" may be one text or an array of texts joined in
// order (entries of another type are skipped).
Message message_of(const nlohmann::json& object);

}  // namespace skorvane::fields
