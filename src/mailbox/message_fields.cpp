#include "mailbox/message_fields.h"

namespace skorvane::fields {

using nlohmann::json;

std::optional<std::string> text_member(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string id(const json& message) {
    return text_member(message, "id").value_or(std::string{});
}

std::optional<std::string> subject(const json& message) {
    return text_member(message, "subject");
}

std::optional<std::string> sender(const json& message) {
    if (!message.is_object()) return std::nullopt;
    const auto from = message.find("from");
    if (from == message.end()) return std::nullopt;
    return text_member(*from, "address");
}

std::string created_at(const json& message) {
    return text_member(message, "createdAt").value_or(std::string{});
}

std::string text(const json& message) {
    return text_member(message, "text").value_or(std::string{});
}

std::string html(const json& message) {
    if (!message.is_object()) return {};
    const auto it = message.find("html");
    if (it == message.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (!it->is_array()) return {};
    std::string joined;
    for (const auto& part : *it) {
        if (part.is_string()) joined += part.get_ref<const std::string&>();
    }
    return joined;
}

}  // namespace skorvane::fields
