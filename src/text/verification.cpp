#include "text/verification.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/html_document.h"
#include "text/mail_part.h"
#include "text/message_links.h"
#include "text/utf8.h"
#include "text/verification_words.h"

namespace skorvane {

namespace {

// How much normalised text of the subject and of each body is read.
constexpr std::size_t kSubjectLimit = 4 * 1024;
constexpr std::size_t kBodyLimit = 256 * 1024;

// How far a word may stand from the number it speaks of, in bytes of the same
// line (a Cyrillic letter takes two).
constexpr std::size_t kWordBefore = 100;
constexpr std::size_t kWordAfter = 64;
// How much of the end of a line above a number alone is read.
constexpr std::size_t kLineAbove = 160;
// How far before a link its surrounding text is read, and how much of the
// link's own text.
constexpr std::size_t kLinkContext = 200;
constexpr std::size_t kLinkText = 256;

// What a candidate must score to be taken; see code_score() and link_score().
constexpr int kCodeThreshold = 6;
constexpr int kLinkThreshold = 7;

// ---- Codes -------------------------------------------------------------------

struct Candidate {
    std::size_t begin = 0;  // where it is written, separators and all
    std::size_t end = 0;
    std::string value;  // as the user types it
    bool digits = false;
    bool mixed_case = false;  // letters in lower case too, which codes rarely have
};

// A run of letters and digits with what may join them inside one word:
// hyphens and underscores, and the points, commas, colons and slashes of
// dates, times, amounts, addresses and versions.
struct Chunk {
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool is_joiner(std::string_view text, std::size_t pos) {
    const char c = text[pos];
    if (pos == 0 || pos + 1 >= text.size()) return false;
    const char before = text[pos - 1];
    const char after = text[pos + 1];
    switch (c) {
        case ':':
            return is_ascii_digit(before) && is_ascii_digit(after);
        case '.':
        case ',':
        case '/':
        case '-':
        case '_':
            return is_ascii_alnum(before) && is_ascii_alnum(after);
        default:
            return false;
    }
}

std::vector<std::string_view> split_dashes(std::string_view word) {
    std::vector<std::string_view> groups;
    std::size_t from = 0;
    while (true) {
        const std::size_t dash = word.find('-', from);
        groups.push_back(
            word.substr(from, dash == std::string_view::npos ? std::string_view::npos : dash - from));
        if (dash == std::string_view::npos) break;
        from = dash + 1;
    }
    return groups;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

int number_of(std::string_view digits) {
    int n = 0;
    for (const char c : digits) n = n * 10 + (c - '0');
    return n;
}

// Whether a written date could hide in these digit groups: day, month and
// year in any of the usual orders, or yyyymmdd / ddmmyyyy run together.
bool looks_like_date(const std::vector<std::string_view>& groups) {
    auto day = [](int n) { return n >= 1 && n <= 31; };
    auto month = [](int n) { return n >= 1 && n <= 12; };
    if (groups.size() == 3 && groups[0].size() == 2 && groups[1].size() == 2 && groups[2].size() == 2) {
        const int a = number_of(groups[0]), b = number_of(groups[1]);
        return (day(a) && month(b)) || (month(a) && day(b));
    }
    if (groups.size() == 1 && groups[0].size() == 8) {
        const std::string_view d = groups[0];
        const int y1 = number_of(d.substr(0, 4)), m1 = number_of(d.substr(4, 2)),
                  d1 = number_of(d.substr(6, 2));
        const int d2 = number_of(d.substr(0, 2)), m2 = number_of(d.substr(2, 2)),
                  y2 = number_of(d.substr(4, 4));
        return (y1 >= 1900 && y1 <= 2099 && month(m1) && day(d1)) ||
               (y2 >= 1900 && y2 <= 2099 && month(m2) && day(d2));
    }
    return false;
}

bool looks_like_year(std::string_view value) {
    return value.size() == 4 && (value.starts_with("19") || value.starts_with("20"));
}

// The candidate a chunk of letters and digits (not a run of digit groups) makes, if any.
std::optional<Candidate> chunk_candidate(std::string_view text, const Chunk& chunk) {
    const std::string_view word = text.substr(chunk.begin, chunk.end - chunk.begin);
    if (word.find_first_of(".,:/_") != std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> groups = split_dashes(word);
    Candidate candidate{chunk.begin, chunk.end, {}, false, false};
    if (std::all_of(groups.begin(), groups.end(), all_digits)) {
        const std::size_t size = groups.front().size();
        if (!std::all_of(groups.begin(), groups.end(),
                         [&](std::string_view g) { return g.size() == size; })) {
            return std::nullopt;
        }
        for (const std::string_view group : groups) candidate.value.append(group);
        if (candidate.value.size() < 4 || candidate.value.size() > 8) return std::nullopt;
        if (groups.size() > 1 && looks_like_date(groups)) return std::nullopt;
        candidate.digits = true;
        return candidate;
    }
    // "G-482913": a one-letter tag that the site's form shows already.
    if (groups.size() == 2 && groups[0].size() == 1 && is_ascii_upper(groups[0][0]) &&
        all_digits(groups[1]) && groups[1].size() >= 4 && groups[1].size() <= 8) {
        candidate.value = std::string(groups[1]);
        candidate.digits = true;
        return candidate;
    }
    std::size_t letters = 0, digits = 0, lower = 0;
    for (const std::string_view group : groups) {
        if (group.find_first_not_of("Xx") == std::string_view::npos)
            return std::nullopt;  // a mask, XXXX-1234
        for (const char c : group) {
            digits += is_ascii_digit(c);
            letters += !is_ascii_digit(c);
            lower += is_ascii_lower(c);
        }
    }
    if (letters == 0 || digits == 0 || letters + digits < 4 || letters + digits > 12) return std::nullopt;
    candidate.value = std::string(word);
    candidate.mixed_case = lower > 0;
    return candidate;
}

// Every code-like word of a part, digit groups joined: "482 913" and
// "4 8 2 9 1 3" (one digit a table cell) give one candidate each.
std::vector<Candidate> candidates_of(const MailPart& part) {
    const std::string_view text = part.text;
    std::vector<Chunk> chunks;
    std::vector<char> digit_chunk;
    std::size_t address = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t stop = text.size();
        if (address < part.addresses.size()) {
            if (pos >= part.addresses[address].begin) {
                pos = std::max(pos, part.addresses[address].end);
                ++address;
                chunks.push_back({pos, pos});  // an address ends every run of groups
                digit_chunk.push_back(0);
                continue;
            }
            stop = part.addresses[address].begin;
        }
        if (!is_ascii_alnum(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        while (pos < stop && (is_ascii_alnum(text[pos]) || is_joiner(text, pos))) ++pos;
        chunks.push_back({begin, pos});
        digit_chunk.push_back(all_digits(text.substr(begin, pos - begin)));
    }

    std::vector<Candidate> found;
    for (std::size_t i = 0; i < chunks.size();) {
        if (chunks[i].end == chunks[i].begin) {
            ++i;
            continue;
        }
        if (!digit_chunk[i]) {
            if (auto candidate = chunk_candidate(text, chunks[i])) found.push_back(std::move(*candidate));
            ++i;
            continue;
        }
        // A run of digit groups one space or tab apart.
        std::size_t last = i;
        while (last + 1 < chunks.size() && digit_chunk[last + 1] &&
               chunks[last + 1].begin == chunks[last].end + 1 &&
               (text[chunks[last].end] == ' ' || text[chunks[last].end] == '\t')) {
            ++last;
        }
        std::vector<std::string_view> groups;
        for (std::size_t k = i; k <= last; ++k) {
            groups.push_back(text.substr(chunks[k].begin, chunks[k].end - chunks[k].begin));
        }
        const std::size_t size = groups.front().size();
        const bool even =
            std::all_of(groups.begin(), groups.end(), [&](std::string_view g) { return g.size() == size; });
        std::string value;
        for (const std::string_view group : groups) value.append(group);
        if (even && value.size() >= 4 && value.size() <= 8 &&
            !(groups.size() > 1 && looks_like_date(groups))) {
            found.push_back({chunks[i].begin, chunks[last].end, std::move(value), true, false});
        }
        i = last + 1;
    }
    return found;
}

// Signs right before a number that make it something else: # and № (numbers,
// colours), currencies, + (phone), masks (****1234), ©, @ and parts of URLs.
bool is_sign_before(char32_t c) {
    switch (c) {
        case '#':
        case '$':
        case '+':
        case '*':
        case '@':
        case '\\':
        case '/':
        case '=':
        case '&':
        case '~':
        case '^':
        case 0x2116:  // №
        case 0x20AC:  // €
        case 0x00A3:  // £
        case 0x00A5:  // ¥
        case 0x20BD:  // ₽
        case 0x2022:  // •
        case 0x25CF:  // ●
        case 0x00B7:  // ·
        case 0x00D7:  // ×
        case 0x00A9:  // ©
            return true;
        default:
            return false;
    }
}

// Signs right after a number that make it an amount or a measure.
bool is_sign_after(char32_t c) {
    switch (c) {
        case '%':
        case '$':
        case '#':
        case '@':
        case '*':
        case 0x20AC:  // €
        case 0x00A3:  // £
        case 0x00A5:  // ¥
        case 0x20BD:  // ₽
        case 0x00B0:  // °
        case 0x00D7:  // ×
            return true;
        default:
            return false;
    }
}

bool is_word(const CodePoint& cp) {
    return cp.valid && is_word_code_point(cp.value);
}

// Whether the text around the candidate makes it a measure, an amount, a
// masked or tagged number, or part of a longer word.
bool has_foreign_neighbours(const MailPart& part, const Candidate& c) {
    const std::string_view text = part.text;
    if (is_word(code_point_before(text, c.begin)) || is_word(code_point_at(text, c.end))) return true;
    std::size_t before = c.begin;
    for (int spaces = 0; spaces < 3 && before > 0 && text[before - 1] == ' '; ++spaces) --before;
    const char32_t sign_before = code_point_before(text, before).value;
    std::size_t after = c.end;
    for (int spaces = 0; spaces < 3 && after < text.size() && text[after] == ' '; ++spaces) ++after;
    const CodePoint next = code_point_at(text, after);
    // Stars on both sides are emphasis in plain text ("**482913**"), not a mask.
    const bool starred = sign_before == '*' && next.value == '*';
    if (!starred && (is_sign_before(sign_before) || is_sign_after(next.value))) return true;
    if (after > c.end && is_word(next)) {
        std::size_t word_end = after;
        while (word_end < text.size() && word_end - after < 24) {
            const CodePoint cp = code_point_at(part.folded, word_end);
            if (!is_word(cp)) break;
            word_end += cp.size;
        }
        if (is_unit_word(std::string_view(part.folded).substr(after, word_end - after))) return true;
    }
    return false;
}

// Whether the candidate's table cell or line holds nothing else but
// punctuation.
bool stands_alone(const MailPart& part, const Candidate& c) {
    constexpr std::string_view kDecoration = " :.-()[]\"'*";
    const std::string_view text = part.text;
    auto is_border = [](char ch) { return ch == '\n' || ch == '\t'; };
    std::size_t pos = c.begin;
    for (std::size_t steps = 0; pos > 0 && !is_border(text[pos - 1]); ++steps, --pos) {
        if (steps == 16 || kDecoration.find(text[pos - 1]) == std::string_view::npos) return false;
    }
    pos = c.end;
    for (std::size_t steps = 0; pos < text.size() && !is_border(text[pos]); ++steps, ++pos) {
        if (steps == 16 || kDecoration.find(text[pos]) == std::string_view::npos) return false;
    }
    return true;
}

// Whether the text between two places holds only what stands between a
// label and its value: spaces, tabs, colons, dashes, "is", "это", "№".
bool only_filler(const MailPart& part, std::size_t from, std::size_t to) {
    if (to < from || to - from > 12) return false;
    std::string gap(std::string_view(part.folded).substr(from, to - from));
    for (const std::string_view filler : {"\xE2\x80\x94", "\xE2\x80\x93", "\xE2\x84\x96",
                                          "\xD1\x8D\xD1\x82\xD0\xBE", "is", " ", "\t", ":", "-", "=", "."}) {
        for (std::size_t at; (at = gap.find(filler)) != std::string::npos;) gap.erase(at, filler.size());
    }
    return gap.empty();
}

// Whether a sentence ends between two places.
bool ends_sentence(const MailPart& part, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i + 1 < to; ++i) {
        const char c = part.text[i];
        if ((c == '.' || c == '!' || c == '?' || c == ';') && part.text[i + 1] == ' ') return true;
    }
    return false;
}

// The word that decides what the number at `pos` is, reading back from it
// along its line; nullptr when there is no word within reach. The nearest
// word decides, except that:
// - a label decides only right before the number ("account 12345678",
//   "номер: 12345678"), otherwise it is passed over;
// - a label right before the number, or a word of something else further
//   before it, gives way to a code word before them in the same sentence,
//   which names what the sentence gives ("код для входа в аккаунт: 5521",
//   "code for order 12345678: 4829");
// - a word of something else right before the number always decides
//   ("order 12345678").
const WordHit* deciding_word_before(const MailPart& part, std::size_t pos, std::size_t line_begin) {
    const std::size_t reach = pos > line_begin + kWordBefore ? pos - kWordBefore : line_begin;
    const WordHit* first = nullptr;  // the nearest word that decides unless a code word overrides it
    for (std::size_t i = part.first_hit_from(pos); i-- > 0;) {
        const WordHit& hit = part.hits[i];
        if (hit.end > pos) continue;
        if (hit.end < reach || hit.begin < line_begin) break;
        if (!first) {
            const bool adjacent = only_filler(part, hit.end, pos);
            if (hit.kind == WordKind::Label && !adjacent) continue;
            if (hit.kind != WordKind::Label && hit.kind != WordKind::Reject) return &hit;
            if (hit.kind == WordKind::Reject && adjacent) return &hit;
            first = &hit;
            continue;
        }
        if (hit.kind == WordKind::Promo) break;
        if (hit.kind == WordKind::Code) return ends_sentence(part, hit.end, first->begin) ? first : &hit;
    }
    return first;
}

// The same reading on from `pos` to the end of its line; labels do not count.
const WordHit* deciding_word_after(const MailPart& part, std::size_t pos, std::size_t line_end) {
    for (std::size_t i = part.first_hit_from(pos); i < part.hits.size(); ++i) {
        const WordHit& hit = part.hits[i];
        if (hit.begin >= line_end || hit.begin > pos + kWordAfter) break;
        if (hit.kind != WordKind::Label) return &hit;
    }
    return nullptr;
}

// The last word of line `line` that is not a label, near its end.
const WordHit* last_word_of_line(const MailPart& part, std::size_t line) {
    const std::size_t end = part.line_end(line);
    const std::size_t begin = std::max(part.line_starts[line], end > kLineAbove ? end - kLineAbove : 0);
    for (std::size_t i = part.first_hit_from(end); i-- > 0;) {
        const WordHit& hit = part.hits[i];
        if (hit.begin < begin) break;
        if (hit.kind != WordKind::Label) return &hit;
    }
    return nullptr;
}

std::string_view hit_text(const MailPart& part, const WordHit& hit) {
    return std::string_view(part.folded).substr(hit.begin, hit.end - hit.begin);
}

// Whether a word names a booking, a reservation or a ticket, whose references
// their mails call codes too.
bool names_booking(std::string_view folded_word) {
    for (const std::string_view stem : {"booking", "reservation", "itinerar", "flight", "ticket", "e-ticket",
                                        "pnr", "бронир", "бронь", "брони", "билет"}) {
        if (folded_word.starts_with(stem)) return true;
    }
    return false;
}

bool speaks_of_booking(const MailPart& part) {
    return std::any_of(part.hits.begin(), part.hits.end(), [&](const WordHit& hit) {
        return hit.kind == WordKind::Reject && names_booking(hit_text(part, hit));
    });
}

// Whether a mail speaks of an order, whose reference its shop calls a code as
// readily as a hotel does.
bool speaks_of_order(const MailPart& part) {
    return std::any_of(part.hits.begin(), part.hits.end(), [&](const WordHit& hit) {
        const std::string_view word = hit_text(part, hit);
        return hit.kind == WordKind::Reject && (word.starts_with("order") || word.starts_with("заказ"));
    });
}

// The whole word that `hit` starts, as folded: "confirmed" for the stem "confirm".
std::string_view word_of(const MailPart& part, const WordHit& hit) {
    const std::string_view folded = part.folded;
    std::size_t end = hit.end;
    while (end < folded.size() &&
           (is_ascii_alnum(folded[end]) || static_cast<unsigned char>(folded[end]) >= 0x80)) {
        ++end;
    }
    return folded.substr(hit.begin, end - hit.begin);
}

// Whether a word of purpose tells what has been done ("confirmed",
// "подтверждено") rather than what the reader is asked to do: a booking is
// "confirmed", a sign-up asks to "confirm".
bool tells_a_state(std::string_view word) {
    return (is_ascii_alnum(word.front()) && word.ends_with("ed")) || word.starts_with("подтвержден");
}

// Whether a code word names the kind of code a sign-up sends ("verification
// code", "код для входа") rather than any code ("code", "код", "PIN"). A
// "confirmation code" is what bookings call their references too.
bool names_sign_up_code(std::string_view word) {
    for (const std::string_view bare : {"code", "codes", "код", "pin", "пин", "otp"})
        if (word == bare) return false;
    return !word.starts_with("confirmation") && !word.starts_with("код подтверждения");
}

// Whether the line above `pos`, or its own line before it, asks the reader to
// confirm or sign in, or names a sign-up's kind of code. What follows does not
// count: "Ваш код: K4P9ZT, покажите его на стойке регистрации".
bool purpose_before(const MailPart& part, std::size_t pos) {
    const std::size_t line = part.line_of(pos);
    const std::size_t from = part.line_starts[line > 0 ? line - 1 : 0];
    for (std::size_t i = part.first_hit_from(from); i < part.hits.size() && part.hits[i].end <= pos; ++i) {
        const WordHit& hit = part.hits[i];
        if (hit.kind == WordKind::Login) return true;
        if (hit.kind == WordKind::Purpose && !tells_a_state(word_of(part, hit))) return true;
        if (hit.kind == WordKind::Code && names_sign_up_code(hit_text(part, hit))) return true;
    }
    return false;
}

// Whether the code word `hit` names the code of something else: a word of an
// order, a booking or a parcel right before it ("ticket code", "order code"),
// or, in a mail about a booking, "confirmation code", the booking's reference.
bool names_other_code(const MailPart& part, const WordHit& hit, bool booking) {
    if (hit.kind != WordKind::Code) return false;
    if (booking && hit_text(part, hit).starts_with("confirmation")) return true;
    const auto index = static_cast<std::size_t>(&hit - part.hits.data());
    if (index == 0) return false;
    const WordHit& before = part.hits[index - 1];
    return before.kind == WordKind::Reject && only_filler(part, before.end, hit.begin);
}

// Whether the code word `hit` introduces the candidate directly: "код: 2019",
// "code is 2019", "PIN — 2019".
bool introduced_directly(const MailPart& part, const WordHit& hit, const Candidate& c) {
    return names_code(hit.kind) && only_filler(part, hit.end, c.begin);
}

// How sure it is that the candidate is the mail's code; nullopt when it is not
// one. A word of the same line, before or after it, is the main evidence; a
// number alone in its line or cell may take it from the lines above or the
// line below; emphasis adds to it. In a mail about a booking or an order, a
// code of letters and digits is the booking's or the order's reference unless
// the words before it say what it confirms or signs in to.
std::optional<int> code_score(const MailPart& part, const Candidate& c, bool subject_speaks, bool booking,
                              bool reference_mail) {
    if (has_foreign_neighbours(part, c)) return std::nullopt;
    const std::size_t line = part.line_of(c.begin);
    if (part.promo_lines[line]) return std::nullopt;
    if (reference_mail && !c.digits && !purpose_before(part, c.begin)) return std::nullopt;
    int score = 0;
    bool evidence = false;
    bool direct = false;
    auto weigh = [&](const WordHit* hit, int code_weight, int other_weight) {
        if (!hit) return true;
        if (is_negative(hit->kind) || hit->kind == WordKind::Label || names_other_code(part, *hit, booking)) {
            return false;
        }
        score += names_code(hit->kind) ? code_weight : other_weight;
        evidence = true;
        return true;
    };
    if (const WordHit* before = deciding_word_before(part, c.begin, part.line_starts[line])) {
        if (!weigh(before, 8, 6)) return std::nullopt;
        direct = introduced_directly(part, *before, c);
    } else if (!weigh(deciding_word_after(part, c.end, part.line_end(line)), 7, 6)) {
        return std::nullopt;
    }
    const bool alone = stands_alone(part, c);
    if (alone) {
        score += 2;
        for (std::size_t back = 1; !evidence && back <= 3 && back <= line; ++back) {
            if (part.promo_lines[line - back]) return std::nullopt;
            const WordHit* hit = last_word_of_line(part, line - back);
            if (!hit) continue;
            const int fade = static_cast<int>(back) - 1;
            if (!weigh(hit, 6 - fade, 5 - fade)) return std::nullopt;
        }
        if (!evidence && line + 1 < part.line_starts.size()) {
            if (part.promo_lines[line + 1]) return std::nullopt;
            const std::size_t next = part.line_starts[line + 1];
            if (!weigh(deciding_word_after(part, next, part.line_end(line + 1)), 4, 4)) return std::nullopt;
        }
    }
    const bool emphasised = part.emphasised(c.begin, c.end);
    if (!evidence && emphasised && alone && subject_speaks) {
        // Set apart in large or bold type in a mail whose subject speaks of a code.
        score += 4;
        evidence = true;
    }
    if (!evidence) return std::nullopt;
    if (emphasised) score += 3;
    if (c.digits && c.value.size() == 6) score += 1;
    if (c.mixed_case && !direct) score -= 3;
    if (c.digits && (looks_like_year(c.value) || looks_like_date({c.value})) && !direct) return std::nullopt;
    if (score < kCodeThreshold) return std::nullopt;
    return score;
}

// ---- Links -------------------------------------------------------------------

std::string fold_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (is_ascii_upper(c)) c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Whether a piece of a URL looks like a one-time token: long, and letters and
// digits mixed, or very long.
bool is_token(std::string_view piece) {
    if (piece.size() < 16) return false;
    std::size_t letters = 0, digits = 0;
    for (const char c : piece) {
        if (is_ascii_digit(c)) {
            ++digits;
        } else if (is_ascii_alnum(c)) {
            ++letters;
        } else if (c != '-' && c != '_' && c != '.' && c != '~' && c != '%' && c != '+') {
            return false;
        }
    }
    return (letters > 0 && digits > 0) || piece.size() >= 24;
}

struct UrlParts {
    std::string_view host;
    std::string_view path;  // without query and fragment
    std::string_view rest;  // from the host's end on
};

UrlParts split_url(std::string_view folded_url) {
    UrlParts parts;
    std::string_view rest = folded_url.substr(folded_url.find("://") + 3);
    const std::size_t host_end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view host = rest.substr(0, host_end);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos)
        host = host.substr(0, colon);
    parts.host = host;
    parts.rest = rest.substr(host_end);
    parts.path = parts.rest.substr(0, std::min(parts.rest.find_first_of("?#"), parts.rest.size()));
    return parts;
}

bool has_token(std::string_view rest) {
    std::size_t from = 0;
    while (from < rest.size()) {
        std::size_t end = rest.find_first_of("/?&=#;", from);
        if (end == std::string_view::npos) end = rest.size();
        if (is_token(rest.substr(from, end - from))) return true;
        from = end + 1;
    }
    return false;
}

bool is_image_path(std::string_view path) {
    for (const std::string_view ext : {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".bmp", ".ico"}) {
        if (path.ends_with(ext)) return true;
    }
    return false;
}

bool says_follow_me(std::string_view folded) {
    for (const std::string_view word : {"click", "here", "link", "button", "нажмите", "нажав", "сюда",
                                        "здесь", "ссылк", "перейд", "перейти", "кнопк", "http"}) {
        if (folded.find(word) != std::string_view::npos) return true;
    }
    return false;
}

// Whether the text before an address written out asks to open it.
bool asks_to_open(std::string_view folded) {
    for (const std::string_view word :
         {"link", "visit", "open", "browser", "web page", "click", "copy", "paste", "ссылк", "перейд",
          "перейти", "откройте", "скопируйте", "браузер"}) {
        if (folded.find(word) != std::string_view::npos) return true;
    }
    return false;
}

// Whether [begin, end) has its line to itself, but for white space and the
// angle brackets plain text puts around addresses.
bool alone_on_line(const MailPart& part, std::size_t begin, std::size_t end) {
    const std::size_t line = part.line_of(begin);
    constexpr std::string_view kAround = " \t<>";
    const std::string_view text = part.text;
    const std::string_view before = text.substr(part.line_starts[line], begin - part.line_starts[line]);
    const std::size_t line_end = part.line_end(line);
    const std::string_view after = end < line_end ? text.substr(end, line_end - end) : std::string_view();
    return before.find_first_not_of(kAround) == std::string_view::npos &&
           after.find_first_not_of(kAround) == std::string_view::npos;
}

struct LinkEvidence {
    int score = 0;
    bool purpose = false;  // something says it confirms, verifies or resets
    bool login = false;    // something says it signs in
};

// Adds what the words in [begin, end) of the part say; false when one of them
// makes the link something else (only where `strict`).
bool weigh_words(const MailPart& part, std::size_t begin, std::size_t end, int purpose_weight,
                 int login_weight, int code_weight, bool strict, LinkEvidence& evidence) {
    int best = 0;
    for (std::size_t i = part.first_hit_from(begin); i < part.hits.size() && part.hits[i].begin < end; ++i) {
        switch (part.hits[i].kind) {
            case WordKind::Reject:
            case WordKind::Promo:
                if (strict) return false;
                break;
            case WordKind::Purpose:
                best = std::max(best, purpose_weight);
                evidence.purpose = true;
                break;
            case WordKind::Login:
                best = std::max(best, login_weight);
                evidence.login = true;
                break;
            case WordKind::Code:
            case WordKind::Password:
                best = std::max(best, code_weight);
                evidence.purpose = evidence.purpose || code_weight > 0;
                break;
            default:
                break;
        }
    }
    evidence.score += best;
    return true;
}

// Whether the nearest word before a link is one of an order, a parcel or an
// advertisement, which makes a link with a vague text theirs.
bool context_is_foreign(const MailPart& part, std::size_t begin, std::size_t context_begin) {
    for (std::size_t i = part.first_hit_from(begin); i-- > 0;) {
        const WordHit& hit = part.hits[i];
        if (hit.begin < context_begin) break;
        if (hit.kind == WordKind::Label) continue;
        return is_negative(hit.kind);
    }
    return false;
}

// How sure it is that `url`, shown as [begin, end) of the part, is the
// mail's confirmation link; nullopt when it is not one. With `anchor` the
// range is that link's text; without, it is the address itself in plain text.
std::optional<int> link_score(const MailPart& part, std::size_t begin, std::size_t end, std::string_view url,
                              const MailAnchor* anchor, bool subject_speaks) {
    if (!is_web_url(url)) return std::nullopt;
    const std::string folded_url = fold_ascii(url);
    const UrlParts parts = split_url(folded_url);
    if (parts.host.empty() || is_social_host(parts.host) || is_image_path(parts.path) ||
        is_side_link_url(folded_url)) {
        return std::nullopt;
    }
    LinkEvidence evidence;
    const std::size_t line = part.line_of(begin);
    const std::size_t context_begin =
        std::max(begin > kLinkContext ? begin - kLinkContext : 0, part.line_starts[line >= 2 ? line - 2 : 0]);
    if (!anchor) {
        evidence.score += 1;  // an address written out is there to be followed
        // Plain text's call to action: the address on a line of its own, below
        // words that ask to open it.
        if (alone_on_line(part, begin, end)) {
            evidence.score += 2;
            if (asks_to_open(std::string_view(part.folded).substr(context_begin, begin - context_begin))) {
                evidence.score += 1;
            }
        }
    } else {
        const std::string_view shown = std::string_view(part.folded).substr(begin, end - begin);
        if (is_side_link_text(shown)) return std::nullopt;
        if (!weigh_words(part, begin, end, 5, 4, 4, true, evidence)) return std::nullopt;
        if (shown.find_first_not_of(" \t\n") == std::string_view::npos || says_follow_me(shown)) {
            evidence.score += 1;
        }
        if (anchor->button) evidence.score += 2;
    }
    const bool text_speaks = evidence.purpose || evidence.login;
    if (!text_speaks && context_is_foreign(part, begin, context_begin)) return std::nullopt;
    weigh_words(part, context_begin, begin, 3, 2, 1, false, evidence);
    const bool url_purpose = url_names_purpose(folded_url, false);
    if (url_purpose) {
        evidence.score += 3;
        evidence.purpose = true;
    } else if (url_names_purpose(folded_url, true)) {
        evidence.score += 2;
        evidence.login = true;
    }
    const bool token = has_token(parts.rest);
    if (token) evidence.score += 2;
    // What the link opens must be a confirmation page or carry something to
    // confirm with; a site's plain home or sign-in page is neither.
    if (!url_purpose && !token) return std::nullopt;
    // Signing in is what half of all mail invites to; only a mail about signing
    // in, with a link that carries a token, gives a sign-in link.
    if (!evidence.purpose && !(evidence.login && token && subject_speaks)) return std::nullopt;
    if (evidence.score < kLinkThreshold) return std::nullopt;
    return evidence.score;
}

// Leading separators belong to the text before a link.
std::size_t skip_gaps(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\n')) ++begin;
    return begin;
}

Verification find(std::string_view subject, std::string_view text, const HtmlDocument& html) {
    MailPart parts[3] = {read_plain_part(subject, kSubjectLimit), read_html_part(html, kBodyLimit),
                         read_plain_part(text, kBodyLimit)};
    if (std::none_of(std::begin(parts), std::end(parts),
                     [](const MailPart& p) { return p.has_positive_word(); })) {
        return {};
    }
    // A subject that names an order, a parcel, a card, an invitation or an
    // offer, and nothing of a code or a confirmation, tells what the mail is.
    const bool subject_speaks = parts[0].has_positive_word();
    if (!subject_speaks && parts[0].has_negative_word()) return {};
    const bool booking = std::any_of(std::begin(parts), std::end(parts), speaks_of_booking);
    const bool reference_mail = booking || std::any_of(std::begin(parts), std::end(parts), speaks_of_order);
    std::vector<Candidate> candidates[3];
    // What the mail names right after an order, a booking or a ticket is that
    // thing's reference wherever else it stands ("Заказ 7Q4K2M … Код: 7Q4K2M").
    std::vector<std::string> references;
    for (std::size_t i = 0; i < 3; ++i) {
        candidates[i] = candidates_of(parts[i]);
        for (const Candidate& candidate : candidates[i]) {
            const std::size_t line_begin = parts[i].line_starts[parts[i].line_of(candidate.begin)];
            const WordHit* before = deciding_word_before(parts[i], candidate.begin, line_begin);
            if (before && before->kind == WordKind::Reject && only_filler(parts[i], before->end, candidate.begin))
                references.push_back(candidate.value);
        }
    }
    Verification found;
    int best_code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const MailPart& part = parts[i];
        for (const Candidate& candidate : candidates[i]) {
            if (std::find(references.begin(), references.end(), candidate.value) != references.end()) continue;
            const std::optional<int> score = code_score(part, candidate, subject_speaks, booking, reference_mail);
            if (score && *score > best_code) {
                best_code = *score;
                found.code = candidate.value;
            }
        }
    }
    int best_link = 0;
    auto consider = [&](const MailPart& part, std::size_t begin, std::size_t end, const std::string& url,
                        const MailAnchor* anchor) {
        const std::optional<int> score = link_score(part, begin, end, url, anchor, subject_speaks);
        if (score && *score > best_link) {
            best_link = *score;
            found.link = url;
        }
    };
    for (const MailAnchor& anchor : parts[1].anchors) {
        const std::size_t begin = skip_gaps(parts[1].text, anchor.begin, anchor.end);
        consider(parts[1], begin, std::min(anchor.end, begin + kLinkText), anchor.href, &anchor);
    }
    // Addresses written out, in the plain text and in the HTML body's text
    // outside its links.
    for (const TextAddress& address : parts[2].addresses) {
        consider(parts[2], address.begin, address.end, address.url, nullptr);
    }
    const std::vector<MailAnchor>& anchors = parts[1].anchors;
    std::size_t next_anchor = 0;
    for (const TextAddress& address : parts[1].addresses) {
        while (next_anchor < anchors.size() && anchors[next_anchor].end <= address.begin) ++next_anchor;
        bool in_link = false;
        for (std::size_t i = next_anchor; i < anchors.size() && anchors[i].begin < address.end; ++i) {
            in_link = in_link || anchors[i].end > address.begin;
        }
        if (!in_link) consider(parts[1], address.begin, address.end, address.url, nullptr);
    }
    return found;
}

}  // namespace

Verification find_verification(std::string_view subject, std::string_view text,
                               std::string_view html) noexcept {
    return find_verification(subject, text, HtmlDocument(html));
}

Verification find_verification(std::string_view subject, std::string_view text,
                               const HtmlDocument& html) noexcept {
    try {
        return find(subject, text, html);
    } catch (...) {
        return {};
    }
}

}  // namespace skorvane
