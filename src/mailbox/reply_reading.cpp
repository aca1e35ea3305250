#include "mailbox/reply_reading.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "mailbox/message_fields.h"

namespace skorvane::replies {

namespace {

using nlohmann::json;

// nlohmann's parse errors quote the text around the fault ("last read: '...'"),
// which in a token reply could be the token itself. What comes before the quote
// is the library's own words (line, column, what is wrong); what may follow it
// is "; expected " and one of the library's token names, kept only when the
// text ends in one of those, so that nothing of the quote itself survives.
std::string parse_error_text(const std::string& what) {
    static const std::string marker = "; last read: '";
    const auto start = what.find(marker);
    if (start == std::string::npos) return what;
    std::string text = what.substr(0, start);
    static const char* const expected_names[] = {
        "true literal",
        "false literal",
        "null literal",
        "string literal",
        "number literal",
        "'['",
        "'{'",
        "']'",
        "'}'",
        "':'",
        "','",
        "end of input",
        "'[', '{', or a literal",
    };
    const std::string_view rest = std::string_view(what).substr(start + marker.size());
    for (const char* name : expected_names) {
        const std::string suffix = std::string("'; expected ") + name;
        if (rest.size() >= suffix.size() && rest.ends_with(suffix)) {
            text += std::string("; expected ") + name;
            break;
        }
    }
    return text;
}

// Words for whatever the JSON library threw while a reply was read.
std::string words_of(const json::exception& error) {
    if (dynamic_cast<const json::parse_error*>(&error)) return parse_error_text(error.what());
    // Its own text quotes the number.
    if (error.id == 406) return "a number in the reply is too large";
    return "the reply could not be read (JSON error " + std::to_string(error.id) + ")";
}

// No reply of the service nests deeper or lists more than this; the JSON
// library would take whatever it is sent, at many times the size of the text
// (a 32 MB reply of nested lists costs it over a gigabyte).
constexpr int most_depth = 64;
constexpr std::size_t most_members = 10'000;

// What is wrong with the shape of `body` before it is parsed: lists or objects
// nested deeper than most_depth, or one with more than most_members members;
// "" when neither. One pass over the bytes, counting brackets and commas
// outside strings; everything else (the syntax itself) is the parser's.
std::string shape_fault(std::string_view body) {
    // The commas seen so far in each open list or object, outermost first.
    std::size_t commas[most_depth] = {};
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (depth == most_depth) return "the reply nests deeper than 64 levels";
                commas[depth++] = 0;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            case ',':
                // n commas part n + 1 members.
                if (depth > 0 && ++commas[depth - 1] >= most_members)
                    return "a list in the reply has more than 10000 members";
                break;
            default:
                break;
        }
    }
    return {};
}

// Parses `body` and hands the JSON to `read`; a body of a shape no reply has,
// and any JSON error on the way, is a bad reply in words.
template <typename T, typename Read>
Result<T> read_body(const std::string& body, Read read) {
    if (std::string fault = shape_fault(body); !fault.empty()) return bad_reply(std::move(fault));
    try {
        return read(json::parse(body));
    } catch (const json::exception& error) {
        return bad_reply(words_of(error));
    }
}

}  // namespace

Failure bad_reply(std::string detail) {
    return Failure{FailureKind::bad_reply, 0, std::chrono::seconds(0), std::move(detail)};
}

Result<std::vector<MessageSummary>> message_list(const std::string& body) {
    return read_body<std::vector<MessageSummary>>(
        body, [](const json& collection) -> Result<std::vector<MessageSummary>> {
            if (!collection.is_object()) return bad_reply("the message list is not an object");
            return fields::summaries_of(collection);
        });
}

Result<InboxPage> message_page(int page, const std::string& body) {
    return read_body<InboxPage>(body, [page](const json& collection) -> Result<InboxPage> {
        if (!collection.is_object()) return bad_reply("the message list is not an object");
        InboxPage listed{page, fields::summaries_of(collection), 0};
        listed.total = std::max(fields::total_items_of(collection).value_or(0), listed.messages.size());
        return listed;
    });
}

Result<Message> message(const std::string& body) {
    return read_body<Message>(body, [](const json& object) -> Result<Message> {
        if (!object.is_object() || object.empty()) return bad_reply("the message is not an object");
        return fields::message_of(object);
    });
}

Result<std::vector<std::string>> usable_domains(const std::string& body) {
    return read_body<std::vector<std::string>>(
        body, [](const json& collection) -> Result<std::vector<std::string>> {
            const json* members = fields::collection_members(collection);
            if (!members) return bad_reply("the domain list has no members");
            struct Offered {
                std::string name;
                std::string created_at;
            };
            std::vector<Offered> offered;
            for (const json& member : *members) {
                if (!member.is_object()) continue;
                // The service marks every domain; one without a mark is taken as
                // it is offered: active and public.
                const auto active = member.find("isActive");
                if (active != member.end() && !(active->is_boolean() && active->get<bool>())) continue;
                const auto hidden = member.find("isPrivate");
                if (hidden != member.end() && !(hidden->is_boolean() && !hidden->get<bool>())) continue;
                std::optional<std::string> name = fields::text_member(member, "domain");
                if (!name || name->empty()) continue;
                offered.push_back(
                    {std::move(*name), fields::text_member(member, "createdAt").value_or(std::string{})});
            }
            // The service writes every createdAt with the same offset, so the
            // texts order as the instants do.
            std::stable_sort(offered.begin(), offered.end(), [](const Offered& a, const Offered& b) {
                if (a.created_at.empty() != b.created_at.empty()) return b.created_at.empty();
                return a.created_at > b.created_at;
            });
            std::vector<std::string> names;
            names.reserve(offered.size());
            for (Offered& domain : offered) names.push_back(std::move(domain.name));
            return names;
        });
}

std::string account_id(const std::string& body) {
    if (!shape_fault(body).empty()) return {};
    try {
        const json account = json::parse(body, nullptr, false);
        return fields::text_member(account, "id").value_or(std::string{});
    } catch (const json::exception&) {
        return {};
    }
}

Result<std::string> token(const std::string& body) {
    return read_body<std::string>(body, [](const json& reply) -> Result<std::string> {
        std::optional<std::string> text = fields::text_member(reply, "token");
        if (!text) return bad_reply("the reply holds no token");
        if (text->empty()) return bad_reply("empty token");
        return std::move(*text);
    });
}

Result<Usage> usage(const std::string& body) {
    return read_body<Usage>(body, [](const json& reply) -> Result<Usage> {
        if (!reply.is_object()) return bad_reply("the account is not an object");
        auto count = [&](const char* key) -> std::optional<std::uint64_t> {
            const auto it = reply.find(key);
            if (it == reply.end() || !it->is_number_unsigned()) return std::nullopt;
            return it->get<std::uint64_t>();
        };
        const auto used = count("used");
        if (!used) return bad_reply("the account holds no count of used bytes");
        return Usage{*used, count("quota").value_or(0)};
    });
}

}  // namespace skorvane::replies
