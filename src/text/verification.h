// The confirmation code and link of a sign-up mail: what the user of a
// throwaway mailbox came for.
#pragma once

#include <string>
#include <string_view>

namespace skorvane {

class HtmlDocument;

struct Verification {
    // The one-time code of a sign-up, verification, login or password-reset
    // mail as the user types it: a digit code written in groups ("482 913",
    // "482-913") without its separators, a code of capitals and digits
    // ("K7PQ2X", "AB12-CD34") as shown, "G-482913" as its digits, a password
    // of mixed case right after its word ("Пароль: Kx7pQ2m") as written.
    // Empty when the mail holds none.
    std::string code;

    // The confirmation, verification, magic sign-in or password-reset link
    // (http or https) exactly as the mail's href has it, entities decoded (and,
    // as a browser does, without white space around it and line breaks inside
    // it), or as the text writes it out (plain text, or the HTML body's text
    // outside its links). Empty when there is none.
    std::string link;
};

// Finds the code and the link of a mail from its subject, its plain text and
// its HTML body; any of them may be empty. A mail that says nothing of a
// code, a confirmation, a password or signing in gives nothing.
//
// A number counts as the code only when a word near it announces it (code,
// код, PIN, one-time, пароль, verify, подтверждение, sign in, ...) or it
// stands alone in a line or a table cell below such a word; emphasis (bold,
// large, spaced or monospaced text) counts for it. Never taken: numbers in
// addresses and URLs, dates, times, years, prices and amounts, phone numbers,
// order, invoice, tracking, ticket and account numbers, the references of
// bookings and reservations (also where they are called a "confirmation
// code", and codes named after an order or a ticket), in a mail about a
// booking or an order a code of letters and digits that nothing before it
// asks to confirm or sign in with, a value the mail names as an order's or a
// booking's anywhere else, masked card numbers, colour
// codes, postal codes, and anything on a line that advertises (promo codes,
// discounts).
//
// Only the start of a long mail is read (4 KiB of the subject, 256 KiB of the
// text of each body), so the work past the HTML parse stays bounded. Never
// throws.
Verification find_verification(std::string_view subject, std::string_view text,
                               std::string_view html) noexcept;

// The same, with the HTML body parsed before (see HtmlDocument).
Verification find_verification(std::string_view subject, std::string_view text,
                               const HtmlDocument& html) noexcept;

}  // namespace skorvane
