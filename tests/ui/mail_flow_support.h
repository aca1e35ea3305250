// Helpers shared by the tests of the inbox list, the message view and the bulk
// actions: building service messages and reading the cards as a user sees them.
#pragma once

#include <string>
#include <vector>

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "ui/mail_window.h"
#include "ui/message_card.h"

namespace skorvane::testing {

// A whole message as GET /messages/{id} returns it, with the members given.
inline nlohmann::json full_message(const std::string& id, const std::string& subject,
                                   const std::string& sender, const std::string& text = "",
                                   const nlohmann::json& html = nullptr) {
    nlohmann::json message = {{"id", id},
                              {"subject", subject},
                              {"from", {{"address", sender}, {"name", ""}}},
                              {"createdAt", "2024-01-01T10:00:00+00:00"}};
    if (!text.empty()) message["text"] = text;
    if (!html.is_null()) message["html"] = html;
    return message;
}

// The cards of the list, top to bottom.
inline std::vector<MessageCard*> cards_of(const MailWindow& window) {
    std::vector<MessageCard*> cards;
    for (QObject* child : window.messages_frame->children()) {
        if (auto* card = qobject_cast<MessageCard*>(child)) cards.push_back(card);
    }
    return cards;
}

inline MessageCard* card_of(const MailWindow& window, const std::string& msg_id) {
    for (MessageCard* card : cards_of(window)) {
        if (card->msg_id == msg_id) return card;
    }
    return nullptr;
}

inline std::string shown_text(const MailWindow& window) {
    return window.detail_text->toPlainText().toStdString();
}

}  // namespace skorvane::testing
