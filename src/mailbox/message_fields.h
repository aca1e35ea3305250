// Tolerant readers of the members of a message as the service sends it.
//
// The service's JSON is read as it comes: a member whose value has another type
// than expected (null, a number, an object) counts as missing, never as an error.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace skorvane::fields {

// The member `key` of `object` when it is a text; absent otherwise, also when
// `object` is no object at all.
std::optional<std::string> text_member(const nlohmann::json& object, const char* key);

// "id"; "" when missing.
std::string id(const nlohmann::json& message);
// "subject"; absent when missing (an empty text stays an empty text).
std::optional<std::string> subject(const nlohmann::json& message);
// "from" -> "address"; absent when "from" is missing or has no "address".
std::optional<std::string> sender(const nlohmann::json& message);
// "createdAt"; "" when missing.
std::string created_at(const nlohmann::json& message);
// "text", the plain-text body; "" when missing.
std::string text(const nlohmann::json& message);
// "html", the HTML body: a single text, or an array of texts joined in order
// (entries of another type are skipped); "" when missing.
std::string html(const nlohmann::json& message);

}  // namespace skorvane::fields
