#include "mailbox/message_fields.h"

namespace skorvane::fields {

using nlohmann::json;

namespace {

// A "from" that is no object needs no check here, since text_member turns it away.
std::optional<std::string> sender_of(const json& message) {
    if (!message.is_object()) return std::nullopt;
    const auto from = message.find("from");
    if (from == message.end()) return std::nullopt;
    return text_member(*from, "address");
}

std::string sender_name_of(const json& message) {
    if (!message.is_object()) return {};
    const auto from = message.find("from");
    if (from == message.end()) return {};
    return text_member(*from, "name").value_or(std::string{});
}

// An array such as ["<p>a", 5, "b</p>"] gives "<p>ab</p>": nothing is put between the parts.
std::string html_of(const json& message) {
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

// A size in bytes: a whole number not below zero; 0 otherwise.
std::uint64_t size_of(const json& entry) {
    const auto it = entry.find("size");
    if (it == entry.end()) return 0;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    // The parser stores whole numbers from zero up as unsigned; this branch takes positive values
    // held as signed and keeps a negative one from wrapping to a huge size.
    if (it->is_number_integer() && it->get<std::int64_t>() > 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return 0;
}

// Unlike a list entry, an attachment without an id is kept, with "" in its place; only entries
// that are no objects are dropped.
std::vector<Attachment> attachments_of(const json& message) {
    std::vector<Attachment> list;
    if (!message.is_object()) return list;
    const auto it = message.find("attachments");
    if (it == message.end() || !it->is_array()) return list;
    for (const json& entry : *it) {
        if (!entry.is_object()) continue;
        Attachment a;
        a.id = text_member(entry, "id").value_or(std::string{});
        a.filename = text_member(entry, "filename").value_or(std::string{});
        a.content_type = text_member(entry, "contentType").value_or(std::string{});
        a.size = size_of(entry);
        a.download_url = text_member(entry, "downloadUrl").value_or(std::string{});
        const auto related = entry.find("related");
        a.related = related != entry.end() && related->is_boolean() && related->get<bool>();
        // "cid" counts only when "contentId" is no text; an empty "contentId" still wins.
        a.content_id = text_member(entry, "contentId").value_or(text_member(entry, "cid").value_or(std::string{}));
        list.push_back(std::move(a));
    }
    return list;
}

}  // namespace

std::optional<std::string> text_member(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The pointer refers into `collection` and is good only while that lives unchanged. A
// "hydra:member" that is no array does not end the search.
const json* collection_members(const json& collection) {
    if (!collection.is_object()) return nullptr;
    for (const char* key : {"hydra:member", "member"}) {
        auto it = collection.find(key);
        if (it != collection.end() && it->is_array()) return &*it;
    }
    return nullptr;
}

std::optional<MessageSummary> summary_of(const json& entry) {
    std::optional<std::string> id = text_member(entry, "id");
    if (!id || id->empty()) return std::nullopt;
    // The id check above has already shown that `entry` is an object.
    const auto seen = entry.find("seen");
    // Values are matched to the fields by position: subject and sender have the same type, so
    // swapping them would still compile.
    return MessageSummary{std::move(*id),
                          text_member(entry, "subject"),
                          sender_of(entry),
                          text_member(entry, "createdAt").value_or(std::string{}),
                          seen != entry.end() && seen->is_boolean() && seen->get<bool>(),
                          text_member(entry, "retentionDate")};
}

std::vector<MessageSummary> summaries_of(const json& collection) {
    std::vector<MessageSummary> list;
    if (const json* members = collection_members(collection)) {
        list.reserve(members->size());
        for (const auto& entry : *members) {
            if (auto summary = summary_of(entry)) list.push_back(std::move(*summary));
        }
    }
    return list;
}

// A count of 0 is returned as 0, distinct from absent; negative or fractional numbers are passed
// over.
std::optional<std::size_t> total_items_of(const json& collection) {
    if (!collection.is_object()) return std::nullopt;
    for (const char* key : {"hydra:totalItems", "totalItems"}) {
        auto it = collection.find(key);
        if (it != collection.end() && it->is_number_unsigned()) return it->get<std::size_t>();
    }
    return std::nullopt;
}

Message message_of(const json& object) {
    return Message{text_member(object, "id").value_or(std::string{}),
                   text_member(object, "subject"),
                   sender_of(object),
                   text_member(object, "text").value_or(std::string{}),
                   html_of(object),
                   text_member(object, "retentionDate"),
                   attachments_of(object),
                   sender_name_of(object)};
}

}  // namespace skorvane::fields
