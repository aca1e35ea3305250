#include "mailbox/mailbox_client.h"

#include <utility>

#include "mailbox/http_session.h"
#include "mailbox/random_text.h"
#include "mailbox/url_path.h"

namespace skorvane {

namespace {

using nlohmann::json;

// nlohmann's parse errors quote the text around the fault ("last read: '...'"),
// which in a token reply could be the token itself; the rest of the description
// (line, column, what was expected) is kept.
std::string parse_error_text(const std::string& what) {
    static const std::string marker = "; last read: '";
    const auto start = what.find(marker);
    if (start == std::string::npos) return what;
    auto end = what.rfind("'; expected ");
    if (end == std::string::npos || end < start + marker.size()) {
        end = what.size() - 1;
    }
    return what.substr(0, start) + what.substr(end + 1);
}

json parse_body(const std::string& body) {
    try {
        return json::parse(body);
    } catch (const json::parse_error& error) {
        throw MailboxError(parse_error_text(error.what()));
    }
}

// The member array of a collection: "hydra:member", or "member" as newer
// versions of the service name it. Null when neither is an array.
const json* collection_members(const json& collection) {
    if (!collection.is_object()) return nullptr;
    for (const char* key : {"hydra:member", "member"}) {
        auto it = collection.find(key);
        if (it != collection.end() && it->is_array()) return &*it;
    }
    return nullptr;
}

std::string first_domain(const json& collection) {
    const json* members = collection_members(collection);
    try {
        if (!members) {
            // Lets the JSON library describe what is wrong with the reply.
            (void)collection.at("hydra:member").at(0);
        }
        const json& domain = members->at(0).at("domain");
        std::string text = domain.get<std::string>();
        if (text.empty()) throw MailboxError("Сервис вернул пустое имя домена");
        return text;
    } catch (const json::exception& error) {
        throw MailboxError(error.what());
    }
}

std::string token_of(const json& reply) {
    try {
        std::string token = reply.at("token").get<std::string>();
        if (token.empty()) throw MailboxError("Сервис вернул пустой токен");
        return token;
    } catch (const json::exception& error) {
        throw MailboxError(error.what());
    }
}

std::optional<std::string> present(const std::optional<std::string>& text) {
    if (text && !text->empty()) return text;
    return std::nullopt;
}

}  // namespace

struct MailboxClient::Reply {
    long status = 0;
    std::string body;
};

MailboxClient::MailboxClient() : MailboxClient(Settings{}) {}

MailboxClient::MailboxClient(Settings settings)
    : settings_(std::move(settings)),
      base_(settings_.base) {}

MailboxClient::~MailboxClient() = default;

HttpSession& MailboxClient::_session() {
    // Started on the first request: a window that never talks to the service
    // never loads TLS or starts the network thread.
    std::call_once(session_started_, [this] {
        session = std::make_unique<HttpSession>(
            HttpSession::Options{settings_.ca_file, settings_.connect_timeout, settings_.total_timeout});
    });
    return *session;
}

MailboxClient::Reply MailboxClient::_send(const std::string& method, const std::string& path,
                                          const std::string* json_body) {
    HttpRequest request;
    request.method = method;
    request.url = base_ + path;
    // The JSON-LD form carries collections as objects with "hydra:member".
    request.headers.emplace_back("Accept: application/ld+json");
    {
        std::lock_guard lock(mutex_);
        if (!authorization_.empty()) request.headers.push_back("Authorization: " + authorization_);
    }
    if (json_body) {
        request.headers.emplace_back("Content-Type: application/json");
        request.has_body = true;
        request.body = *json_body;
    }
    HttpReply reply = _session().perform(std::move(request));
    return Reply{reply.status, std::move(reply.body)};
}

std::string MailboxClient::create_account() {
    Reply domains = _send("GET", "/domains", nullptr);
    if (domains.status != 200) throw MailboxError("Не удалось получить домены");
    const std::string domain = first_domain(parse_body(domains.body));

    const std::string address = random_text(10, lower_and_digits) + "@" + domain;
    const std::string secret = random_text(12, letters_and_digits);
    {
        std::lock_guard lock(mutex_);
        email_ = address;
        password_ = secret;
    }

    nlohmann::ordered_json credentials;
    credentials["address"] = address;
    credentials["password"] = secret;
    const std::string body = credentials.dump();

    if (_send("POST", "/accounts", &body).status != 201) throw MailboxError("Ошибка регистрации");

    Reply token_reply = _send("POST", "/token", &body);
    if (token_reply.status != 200) throw MailboxError("Не удалось получить токен");
    const std::string token = token_of(parse_body(token_reply.body));
    {
        std::lock_guard lock(mutex_);
        token_ = token;
        mailbox_address_ = address;
        authorization_ = "Bearer " + token;
    }
    return address;
}

nlohmann::json MailboxClient::get_inbox() {
    if (!has_token()) return json::array();
    Reply reply = _send("GET", "/messages", nullptr);
    if (reply.status != 200) return json::array();
    json collection = parse_body(reply.body);
    if (const json* members = collection_members(collection)) return *members;
    return json::array();
}

std::optional<nlohmann::json> MailboxClient::get_message(const std::string& msg_id) {
    if (!has_token()) return std::nullopt;
    Reply reply = _send("GET", "/messages/" + path_segment(msg_id), nullptr);
    if (reply.status != 200) return std::nullopt;
    json message = parse_body(reply.body);
    if (!message.is_object()) return std::nullopt;
    return message;
}

bool MailboxClient::delete_message(const std::string& msg_id) {
    if (!has_token()) return false;
    return _send("DELETE", "/messages/" + path_segment(msg_id), nullptr).status == 204;
}

std::optional<std::string> MailboxClient::token() const {
    std::lock_guard lock(mutex_);
    return present(token_);
}

std::optional<std::string> MailboxClient::email() const {
    std::lock_guard lock(mutex_);
    return present(email_);
}

std::optional<std::string> MailboxClient::password() const {
    std::lock_guard lock(mutex_);
    return present(password_);
}

bool MailboxClient::has_token() const {
    std::lock_guard lock(mutex_);
    return token_ && !token_->empty();
}

std::optional<std::string> MailboxClient::mailbox_address() const {
    std::lock_guard lock(mutex_);
    return present(mailbox_address_);
}

}  // namespace skorvane
