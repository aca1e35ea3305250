// The words that tell what a number or a link in a mail is for.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skorvane {

enum class WordKind : unsigned char {
    Neutral,   // a longer word that only looks like one of the others ("входящие" for "вход")
    Code,      // announces a code to type: code, код, PIN, OTP, one-time
    Password,  // announces a password, which may be one to type or one to reset: password, пароль
    Purpose,  // says the mail confirms something: verify, confirm, подтвердить, reset, регистрация
    Login,   // says the mail signs someone in: sign in, log in, вход, войти
    Reject,  // says a number is something else: order, заказ, phone, тел, card, индекс, ID
    Promo,   // marks a line as advertising: promo, промокод, discount, скидка, coupon
    Label,   // names whom a number right after it belongs to: account, user, клиент, номер
};

// Words that speak for a code or a link.
constexpr bool is_positive(WordKind kind) {
    return kind == WordKind::Code || kind == WordKind::Password || kind == WordKind::Purpose ||
           kind == WordKind::Login;
}
// Words that name the thing to type.
constexpr bool names_code(WordKind kind) {
    return kind == WordKind::Code || kind == WordKind::Password;
}
// Words that make a number or a link something else.
constexpr bool is_negative(WordKind kind) {
    return kind == WordKind::Reject || kind == WordKind::Promo;
}

struct WordHit {
    std::size_t begin = 0;
    std::size_t end = 0;
    WordKind kind = WordKind::Neutral;
};

// `text` with ASCII and Cyrillic capitals in lower case and ё as е; every
// byte stays where it was, so positions in one are positions in the other.
std::string fold_case(std::string_view text);

// Every known word in `folded` (text from fold_case) that starts a word, the
// longest where several start at one place, in order and not overlapping.
// A hit runs to the end of the word it starts. Neutral words are left out of
// the result.
std::vector<WordHit> find_words(std::string_view folded);

// Whether `word` (folded, one whole word) is a unit or a word of time that
// follows a number that is not a code: руб, usd, kg, минут, years, utc, ...
bool is_unit_word(std::string_view word) noexcept;

// Whether the folded text of a link says it is no confirmation: unsubscribe,
// view in browser, privacy, help, app stores, ...
bool is_side_link_text(std::string_view folded) noexcept;

// Whether a folded URL leads to no confirmation: unsubscribe and preference
// pages, web versions of the mail, open-tracking images, share buttons.
bool is_side_link_url(std::string_view folded_url) noexcept;

// Whether a folded URL's path or query names a confirmation (`login` false)
// or a sign-in (`login` true).
bool url_names_purpose(std::string_view folded_url, bool login) noexcept;

// Whether the host (folded) is a social network's.
bool is_social_host(std::string_view host) noexcept;

}  // namespace skorvane
