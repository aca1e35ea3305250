// A booking confirmation as the service returns it, for the tests of what
// comes under the message's text: a code, a link, two pictures of its own and
// one from the net, and files, the first of them with a long name.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "mail_flow_support.h"

namespace skorvane::testing {

// 90 characters, so that no pane shows it whole beside its button.
inline const std::string booking_long_name =
    "Подтверждение бронирования TRV-48213 для поездки в Лиссабон с 12 по 19 мая, два взрослых.pdf";

// The code the booking's text gives.
inline const std::string booking_code = "482913";

inline nlohmann::json booking_file(const std::string& name, std::uint64_t size, int n) {
    return nlohmann::json{{"id", "F" + std::to_string(n)},
                          {"filename", name},
                          {"contentType", "application/pdf"},
                          {"size", size},
                          {"downloadUrl", "/files/" + std::to_string(n)},
                          {"related", false}};
}

inline nlohmann::json booking_picture(const std::string& cid, int n) {
    return nlohmann::json{{"id", "P" + std::to_string(n)},
                          {"filename", cid + ".png"},
                          {"contentType", "image/png"},
                          {"size", 60},
                          {"downloadUrl", "/pictures/" + std::to_string(n)},
                          {"related", true},
                          {"contentId", "<" + cid + ">"}};
}

// The subject of the booking of `id`.
inline std::string booking_subject(const std::string& id) {
    return "Ваше бронирование подтверждено (" + id + ")";
}

// The booking of `id` with `files` files.
inline nlohmann::json booking(const std::string& id, int files) {
    std::string text = "Здравствуйте!\n\nВаш код подтверждения: " + booking_code + "\n\n";
    std::string html = "<h1>Бронирование подтверждено</h1><p>Ваш код подтверждения: " + booking_code + "</p>";
    html += "<p><a href=\"https://travelio.example.net/confirm?t=1\">Подтвердить бронирование</a></p>";
    html += "<p><img src=\"cid:logo@x\"> <img src=\"cid:map@x\"> <img src=\"https://tracker.example/p\"></p>";
    for (int p = 0; p < 8; ++p) {
        const std::string words = "Абзац письма номер " + std::to_string(p) +
                                  ": условия поездки, отмены и возврата, описанные подробно.";
        text += words + "\n\n";
        html += "<p>" + words + "</p>";
    }
    text += "Подтвердите: https://travelio.example.net/confirm?t=1\n";
    nlohmann::json message =
        full_message(id, booking_subject(id), "booking@travelio.example.net", text, html);
    nlohmann::json parts = nlohmann::json::array({booking_picture("logo@x", 1), booking_picture("map@x", 2)});
    for (int n = 0; n < files; ++n)
        parts.push_back(booking_file(n == 0 ? booking_long_name : "маршрут-" + std::to_string(n) + ".txt",
                                     1200 + 243'000 * n, n));
    message["attachments"] = parts;
    return message;
}

}  // namespace skorvane::testing
