/*
 * Folds mail text to lower case and finds in it the words that hint at what a nearby number or
 * link is. Text goes through fold_case first, since every list here is written in folded form and
 * compared byte by byte. find_words then walks the folded text once, looks up each word start in
 * an index built on first use, and returns typed hits in text order that never overlap. The
 * remaining functions are independent yes/no tests on an already folded word, link text, URL or
 * host. The index is the only state kept between calls, and it does not change once built.
 */
#include "text/verification_words.h"

#include <array>
#include <initializer_list>

#include "text/utf8.h"

namespace skorvane {

namespace {

// Both kinds must begin at the start of a word, so "code" is not found inside "decode". The kind
// only decides whether the right edge is checked too.
enum class Match : unsigned char {
    Prefix,  // the word may go on ("confirm" in "confirmation")
    Whole,   // the word must end there ("pin", not "pink")
};

// One row of the table. The text must be non-empty, because the index reads its first byte, and
// already folded, or it can never match. Spaces inside a phrase are literal: "verification code"
// with two spaces or a line break between the words misses the phrase row and gives separate hits
// for "verif" and "code".
struct Word {
    std::string_view text;
    WordKind kind;
    Match match;
};

using enum WordKind;
// Short names that keep the table rows narrow. A Neutral row exists to win over a shorter row and
// then be dropped: "кодировка" matches both "код" and "кодир", the longer one is taken, and no
// Code hit comes out.
constexpr Match P = Match::Prefix;
constexpr Match W = Match::Whole;

// Folded forms (see fold_case): lower case, е for ё. Where several start at
// one place the longest is taken, so phrases ("код для входа") are one word.
constexpr Word kWords[] = {
    // A code to type.
    {"code", Code, W},
    {"codes", Code, W},
    {"passcode", Code, P},
    {"otp", Code, W},
    {"pin", Code, W},
    {"one-time", Code, P},
    {"one time", Code, P},
    {"single-use", Code, P},
    {"password", Password, P},
    {"verification code", Code, P},
    {"confirmation code", Code, P},
    {"security code", Code, P},
    {"login code", Code, P},
    {"sign-in code", Code, P},
    {"sign in code", Code, P},
    {"access code", Code, P},
    {"authentication code", Code, P},
    {"one-time password", Code, P},
    {"temporary password", Password, P},
    {"код", Code, P},
    {"код подтверждения", Code, P},
    {"код для входа", Code, P},
    {"код входа", Code, P},
    {"код активации", Code, P},
    {"код для регистрации", Code, P},
    {"код регистрации", Code, P},
    {"код безопасности", Code, P},
    {"проверочный код", Code, P},
    {"одноразовый код", Code, P},
    {"одноразовый пароль", Code, P},
    {"пароль для входа", Password, P},
    {"временный пароль", Password, P},
    {"кодир", Neutral, P},
    {"кодек", Neutral, P},
    {"парол", Password, P},
    {"одноразов", Code, P},
    {"пин", Code, W},

    // What the mail is for.
    {"verif", Purpose, P},
    {"confirm", Purpose, P},
    {"activat", Purpose, P},
    {"validat", Purpose, P},
    {"authenticat", Purpose, P},
    {"approve", Purpose, P},
    {"2fa", Purpose, W},
    {"mfa", Purpose, W},
    {"two-factor", Purpose, P},
    {"two factor", Purpose, P},
    {"two-step", Purpose, P},
    {"2-step", Purpose, P},
    {"sign up", Purpose, W},
    {"sign-up", Purpose, W},
    {"signup", Purpose, W},
    {"signed up", Purpose, W},
    {"register", Purpose, P},
    {"registration", Purpose, P},
    {"reset", Purpose, P},
    {"recover", Purpose, P},
    {"magic link", Purpose, P},
    {"magic-link", Purpose, P},
    {"подтвер", Purpose, P},
    {"актива", Purpose, P},
    {"активир", Purpose, P},
    {"регистрац", Purpose, P},
    {"зарегистр", Purpose, P},
    {"верифик", Purpose, P},
    {"аутентиф", Purpose, P},
    {"авториз", Purpose, P},
    {"двухфактор", Purpose, P},
    {"двухэтап", Purpose, P},
    {"проверочн", Purpose, P},
    {"восстанов", Purpose, P},
    {"сброс", Purpose, P},

    // Signing in.
    {"sign in", Login, W},
    {"sign-in", Login, W},
    {"signin", Login, W},
    {"sign into", Login, W},
    {"signing in", Login, W},
    {"log in", Login, W},
    {"log-in", Login, W},
    {"log into", Login, W},
    {"login", Login, P},
    {"logging in", Login, W},
    {"вход", Login, P},
    {"входящ", Neutral, P},
    {"войти", Login, W},
    {"войдите", Login, W},

    // Numbers that are something else.
    {"order", Reject, P},
    {"invoice", Reject, P},
    {"receipt", Reject, P},
    {"bill", Reject, W},
    {"billing", Reject, W},
    {"tracking", Reject, W},
    {"track", Reject, W},
    {"shipment", Reject, P},
    {"shipping", Reject, W},
    {"parcel", Reject, P},
    {"package", Reject, P},
    {"delivery", Reject, W},
    {"dial", Reject, P},
    {"ext", Reject, W},
    {"card", Reject, W},
    {"cards", Reject, W},
    {"ending", Reject, W},
    {"account number", Reject, W},
    {"acct", Reject, W},
    {"iban", Reject, W},
    {"swift", Reject, W},
    {"routing", Reject, W},
    {"id", Reject, W},
    {"ticket", Reject, P},
    {"request id", Reject, W},
    {"booking", Reject, P},
    {"reservation", Reject, P},
    {"confirmation number", Reject, W},
    {"confirmation no", Reject, W},
    {"ref", Reject, W},
    {"reference", Reject, W},
    {"no", Reject, W},
    {"nr", Reject, W},
    {"total", Reject, W},
    {"subtotal", Reject, W},
    {"amount", Reject, W},
    {"price", Reject, W},
    {"balance", Reject, W},
    {"paid", Reject, W},
    {"zip", Reject, W},
    {"postal", Reject, W},
    {"postcode", Reject, W},
    {"street", Reject, W},
    {"ave", Reject, W},
    {"suite", Reject, W},
    {"floor", Reject, W},
    {"box", Reject, W},
    {"meeting", Reject, P},
    {"webinar", Reject, P},
    {"conference", Reject, P},
    {"calendar", Reject, P},
    {"event", Reject, W},
    {"extension", Reject, W},
    {"model", Reject, W},
    {"serial", Reject, W},
    {"version", Reject, W},
    {"build", Reject, W},
    {"vat", Reject, W},
    {"tax", Reject, W},
    {"sku", Reject, W},
    {"isbn", Reject, W},
    {"item", Reject, P},
    {"qty", Reject, W},
    {"quantity", Reject, W},
    {"flight", Reject, P},
    {"itinerar", Reject, P},
    {"e-ticket", Reject, W},
    {"pnr", Reject, W},
    {"заказ", Reject, P},
    {"счет", Reject, P},
    {"счетчик", Neutral, P},
    {"чек", Reject, W},
    {"чека", Reject, W},
    {"чеке", Reject, W},
    {"квитанц", Reject, P},
    {"накладн", Reject, P},
    {"трек", Reject, P},
    {"отслеж", Reject, P},
    {"отправлени", Reject, P},
    {"посылк", Reject, P},
    {"доставк", Reject, P},
    {"карт", Reject, P},
    {"оканчивающ", Reject, P},
    {"заканчивающ", Reject, P},
    {"инн", Reject, W},
    {"кпп", Reject, W},
    {"огрн", Reject, W},
    {"бик", Reject, W},
    {"лицев", Reject, P},
    {"договор", Reject, P},
    {"заявк", Reject, P},
    {"обращени", Reject, P},
    {"индекс", Reject, P},
    {"почтов", Reject, P},
    {"ул", Reject, W},
    {"улица", Reject, W},
    {"г", Reject, W},
    {"д", Reject, W},
    {"дом", Reject, W},
    {"корп", Reject, W},
    {"стр", Reject, W},
    {"кв", Reject, W},
    {"офис", Reject, W},
    {"итого", Reject, W},
    {"сумм", Reject, P},
    {"стоимост", Reject, P},
    {"цена", Reject, W},
    {"оплат", Reject, P},
    {"баланс", Reject, P},
    {"остаток", Reject, W},
    {"доступно", Reject, W},
    {"списан", Reject, P},
    {"артикул", Reject, P},
    {"модел", Reject, P},
    {"серийн", Reject, P},
    {"верси", Reject, P},
    {"сборк", Reject, P},
    {"билет", Reject, P},
    {"бронир", Reject, P},
    {"бронь", Reject, W},
    {"брони", Reject, W},
    {"рейс", Reject, P},
    {"встреч", Reject, P},
    {"конференц", Reject, P},
    {"календар", Reject, P},
    {"мероприят", Reject, P},
    {"вебинар", Reject, P},
    {"идентификатор", Reject, P},

    // Labels of account, customer and phone numbers.
    {"account", Label, W},
    {"user", Label, W},
    {"client", Label, W},
    {"customer", Label, W},
    {"member", Label, W},
    {"number", Label, W},
    {"phone", Label, P},
    {"telephone", Label, P},
    {"tel", Label, W},
    {"mobile", Label, W},
    {"call", Label, W},
    {"fax", Label, W},
    {"аккаунт", Label, P},
    {"учетн", Label, P},
    {"пользовател", Label, P},
    {"клиент", Label, P},
    {"абонент", Label, P},
    {"участник", Label, P},
    {"номер", Label, P},
    {"телефон", Label, P},
    {"тел", Label, W},
    {"моб", Label, W},
    {"мобильн", Label, P},
    {"звон", Label, P},
    {"факс", Label, P},

    // Advertising.
    {"promo", Promo, P},
    {"coupon", Promo, P},
    {"discount", Promo, P},
    {"voucher", Promo, P},
    {"gift", Promo, P},
    {"sale", Promo, W},
    {"off", Promo, W},
    {"checkout", Promo, W},
    {"cashback", Promo, W},
    {"referral", Promo, P},
    {"deal", Promo, W},
    {"deals", Promo, W},
    {"промо", Promo, P},
    {"купон", Promo, P},
    {"скидк", Promo, P},
    {"скидоч", Promo, P},
    {"распродаж", Promo, P},
    {"акци", Promo, P},
    {"ваучер", Promo, P},
    {"подарочн", Promo, P},
    {"кешбэк", Promo, P},
    {"кэшбэк", Promo, P},
    {"бонус", Promo, P},
    {"реферал", Promo, P},
    {"выгод", Promo, P},
};

// The words of the table by their first byte.
struct WordIndex {
    // Pointers into kWords, which has static storage, so they stay valid for the whole run.
    // Russian words share just two buckets, as their UTF-8 lead byte is 0xD0 for а to п and 0xD1
    // for р to я.
    std::array<std::vector<const Word*>, 256> by_first;
    WordIndex() {
        // Rows keep their table order within a bucket, but the result does not depend on it,
        // because find_words compares lengths.
        for (const Word& word : kWords)
            by_first[static_cast<unsigned char>(word.text.front())].push_back(&word);
    }
};

const WordIndex& word_index() {
    // Built on the first call. The language makes this initialization thread-safe, and later calls
    // only read it. Building allocates, so the first call can throw.
    static const WordIndex index;
    return index;
}

// True when no word character stands at pos, that is, when a word finishing just before pos is
// complete there. Malformed bytes count as a boundary. Callers may pass pos equal to the text's
// size, so code_point_at has to report an invalid code point there.
bool is_word_at_end(std::string_view text, std::size_t pos) {
    const CodePoint cp = code_point_at(text, pos);
    return !(cp.valid && is_word_code_point(cp.value));
}

// Plain substring search with no regard for word edges; the order of the needles does not affect
// the result. An empty needle would match every text.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (const std::string_view needle : needles) {
        if (text.find(needle) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

// Folds ASCII and Russian letters only; all other bytes pass through unchanged. Every replacement
// has the same length as what it replaces, so byte offsets found in the result also hold in the
// input.
std::string fold_case(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Unsigned, because where char is signed a byte such as 0xD0 would be negative and never
        // equal the constants below.
        auto& c = reinterpret_cast<unsigned char&>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
            continue;
        }
        // The last byte has no partner, so it cannot begin a two-byte letter and nothing is left
        // to fold.
        if (i + 1 >= out.size()) break;
        auto& next = reinterpret_cast<unsigned char&>(out[i + 1]);
        // Upper and lower case lie 0x20 apart here and share the lead byte: А is D0 90, а is D0
        // B0.
        if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А..П -> а..п
            next = static_cast<unsigned char>(next + 0x20);
        } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р..Я -> р..я
            // The lower case half lies under the next lead byte, so both bytes change: Р is D0 A0
            // and becomes D1 80. The row for А to П cannot be stretched to cover these.
            c = 0xD1, next = static_cast<unsigned char>(next - 0x20);
        } else if ((c == 0xD0 && next == 0x81) || (c == 0xD1 && next == 0x91)) {  // Ё ё -> е
            c = 0xD0, next = 0xB5;
        } else {
            // Moves on by one byte only. The continuation byte seen next lies in 0x80 to 0xBF, so
            // it matches none of the cases and is left alone.
            continue;
        }
        // Skips the second byte of the pair just written; the loop's own step skips the first.
        ++i;
    }
    return out;
}

// Expects the output of fold_case. Hits are half-open byte ranges in rising order: "your code: 12"
// gives one Code hit from 5 to 9. Empty text gives no hits.
std::vector<WordHit> find_words(std::string_view folded) {
    std::vector<WordHit> hits;
    const WordIndex& index = word_index();
    std::size_t pos = 0;
    while (pos < folded.size()) {
        const CodePoint here = code_point_at(folded, pos);
        // Looking back is what ties a match to the start of a word. At pos 0 there is nothing
        // before, and that must read as invalid for the first word to be found.
        const CodePoint before = code_point_before(folded, pos);
        const bool starts_word = here.valid && is_word_code_point(here.value) &&
                                 !(before.valid && is_word_code_point(before.value));
        if (!starts_word) {
            // Also steps over malformed bytes, so the loop ends only if code_point_at gives them a
            // size above zero.
            pos += here.size;
            continue;
        }
        const Word* best = nullptr;
        for (const Word* word : index.by_first[static_cast<unsigned char>(folded[pos])]) {
            // Lengths are in bytes. Checking them first saves a comparison that could not improve
            // on the best row so far.
            if (best && word->text.size() <= best->text.size()) continue;
            // Near the end of the text compare uses the shorter remainder, so a row longer than
            // what is left simply differs and nothing is read past the end.
            if (folded.compare(pos, word->text.size(), word->text) != 0) continue;
            // A Whole row that fails here does not end the search; a shorter or longer row may
            // still fit the same place.
            if (word->match == Match::Whole && !is_word_at_end(folded, pos + word->text.size())) continue;
            best = word;
        }
        if (!best) {
            // On to the next word.
            while (pos < folded.size()) {
                // The word's first code point was already found to be a word character, so this
                // advances at least once and the outer loop makes progress.
                const CodePoint cp = code_point_at(folded, pos);
                if (!(cp.valid && is_word_code_point(cp.value))) break;
                pos += cp.size;
            }
            continue;
        }
        // A hit covers the whole word that the known one begins ("кодом" for "код").
        std::size_t end = pos + best->text.size();
        // Only a Prefix row can move end here, since a Whole row already stops at a word edge. For
        // "кодом" the row "код" gives 6 bytes and the two letters after it take end to 10.
        while (end < folded.size()) {
            const CodePoint cp = code_point_at(folded, end);
            if (!(cp.valid && is_word_code_point(cp.value))) break;
            end += cp.size;
        }
        // A Neutral match leaves no hit, yet its range is still skipped below.
        if (best->kind != Neutral) hits.push_back({pos, end, best->kind});
        // Resuming behind the whole match keeps the parts of a phrase from being reported again:
        // "confirmation number" gives one Reject hit and no Purpose hit for "confirm".
        pos = end;
    }
    return hits;
}

// Compares the whole word, so each inflected form has to be listed: "kg" matches and "kgs" does
// not. The word must be folded and without surrounding spaces; an empty one gives false.
bool is_unit_word(std::string_view word) noexcept {
    static constexpr std::string_view kUnits[] = {
        "руб",   "рублей",  "рубля",  "рубль",    "р",       "rub",    "usd",     "eur",  "euro",
        "euros", "dollars", "доллар", "долларов", "евро",    "коп",    "шт",      "pcs",  "kg",
        "кг",    "г",       "гр",     "год",      "года",    "году",   "лет",     "year", "years",
        "yr",    "km",      "км",     "mb",       "мб",      "gb",     "гб",      "kb",   "кб",
        "px",    "pt",      "am",     "pm",       "utc",     "gmt",    "мск",     "msk",  "min",
        "mins",  "minutes", "мин",    "минут",    "минуты",  "sec",    "seconds", "сек",  "секунд",
        "hours", "hrs",     "час",    "часа",     "часов",   "days",   "дней",    "дня",  "ms",
        "times", "раз",     "items",  "шт",       "человек", "people", "users",
    };
    for (const std::string_view unit : kUnits) {
        if (word == unit) return true;
    }
    return false;
}

// Matches anywhere in the link's text, so one stem covers many endings: "настройк" finds both
// "настройки" and "настройках". The same looseness makes "help" match "helpful", so a short needle
// added here can rule out more links than intended.
bool is_side_link_text(std::string_view folded) noexcept {
    return contains_any(folded, {"unsubscribe",
                                 "отпис",
                                 "opt out",
                                 "opt-out",
                                 "view in browser",
                                 "view online",
                                 "view this email",
                                 "view it in",
                                 "view as a web",
                                 "web version",
                                 "online version",
                                 "browser",
                                 "браузер",
                                 "веб-верси",
                                 "онлайн-верси",
                                 "отображается",
                                 "preferences",
                                 "настройк",
                                 "privacy",
                                 "конфиденциальн",
                                 "terms",
                                 "услови",
                                 "help",
                                 "помощ",
                                 "support",
                                 "поддержк",
                                 "faq",
                                 "contact",
                                 "связаться",
                                 "blog",
                                 "блог",
                                 "app store",
                                 "google play",
                                 "download",
                                 "скачать"});
}

// The slashes and punctuation in the needles narrow the match: "/open?" and "/open/" need a path
// segment that is exactly "open", so "/opening" passes. "/track/open" also catches a URL that ends
// right there.
bool is_side_link_url(std::string_view folded_url) noexcept {
    return contains_any(
        folded_url,
        {"unsubscribe",       "unsub",      "optout",      "opt-out",         "opt_out",       "/preferences",
         "email-preferences", "webversion", "web-version", "view-in-browser", "viewinbrowser", "viewonline",
         "/track/open",       "/open/",     "/open?",      "/open.",          "pixel",         "beacon",
         "/sharer",           "/share?",    "/intent/"});
}

// The flag picks one of two separate lists and does not add to the other: a URL whose only telling
// word is "login" gives false when login is false. A caller that wants both answers has to ask
// twice. The URL must be folded, and a needle counts wherever it stands in it.
bool url_names_purpose(std::string_view folded_url, bool login) noexcept {
    if (login) {
        // Short needles reach further than they look: "auth" also matches "oauth" and "authorize".
        return contains_any(
            folded_url, {"login", "log-in", "signin", "sign-in", "sign_in", "auth", "sso", "session", "otp"});
    }
    // "register" and "registration" are both needed, as neither contains the other.
    return contains_any(folded_url,
                        {"verif", "confirm", "activat", "validat", "reset", "recover", "magic", "password",
                         "passwd", "register", "registration", "signup", "sign-up", "sign_up"});
}

// Expects a bare host in lower case; a port or a trailing dot prevents a match.
bool is_social_host(std::string_view host) noexcept {
    static constexpr std::string_view kHosts[] = {
        "facebook.com", "fb.com",      "fb.me",      "twitter.com",   "x.com",        "instagram.com",
        "linkedin.com", "youtube.com", "youtu.be",   "vk.com",        "vk.ru",        "ok.ru",
        "t.me",         "telegram.me", "tiktok.com", "pinterest.com", "whatsapp.com", "wa.me",
        "discord.gg",   "threads.net", "dzen.ru",    "rutube.ru",     "reddit.com",
    };
    for (const std::string_view social : kHosts) {
        if (host == social) return true;
        // Accepts subdomains but not names that merely end alike. For "m.facebook.com" the byte
        // before the 12-byte suffix is at 14 - 12 - 1 = 1, a dot, so it matches. "index.com" ends
        // with "x.com", but the byte at 9 - 5 - 1 = 3 is "e", so it does not. The strict size
        // check keeps that index from wrapping below zero.
        if (host.size() > social.size() && host.ends_with(social) &&
            host[host.size() - social.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

}  // namespace skorvane
