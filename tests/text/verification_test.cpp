/*
 * Checks how a mail is read for its one-time code and its confirmation or sign-in link, given a
 * subject, a plain text and an HTML body. Rows of `Mail` go through `find_verification` as they
 * stand and again with markup appended that `fits_parser_limits` refuses, so the reading through a
 * parser tree and the one without it have to agree. Mails of other kinds must give two empty
 * strings both ways. Further tests pass in megabytes of text or markup, where the right answer
 * must still come out and the work must stay bounded. Rows share decoys such as the footer, whose
 * addresses carry long tokens like those of a real confirmation.
 */
#include "text/verification.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/message_links.h"
#include "text/nesting_guard.h"

namespace skorvane {
namespace {

// Either body may be empty, as a mail can carry one part alone. An empty `code` or `link` is an
// expectation too: nothing may be found there, so a row checks refusals as strictly as finds.
struct Mail {
    // Goes into the failure message; the rows share one loop, and this is what tells them apart.
    const char* what;
    std::string subject;
    std::string text;
    // When this is empty, the sign-up test leaves out its second reading.
    std::string html;
    // Written without the separators of the mail: "739-104" there is 739104 here.
    std::string code;  // expected
    // Written with entities decoded, so an "&amp;" in the HTML address is a plain "&" here.
    std::string link;  // expected
};

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    // One allocation up front, since several callers build 2 MiB out of pieces of a few bytes.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

// Markup that means nothing, with more attributes on one tag than the parser
// is given: what it ends is read without a tree.
std::string past_parser_limits() {
    std::string tag = "<span";
    // The 65 names, a0 to a64, all differ: HTML drops a repeated attribute of a tag, so equal
    // names would count as one.
    for (int i = 0; i < 65; ++i) tag += " a" + std::to_string(i);
    // The element is closed and holds no text, so appending it to a mail adds no word, number or
    // address that could change the result.
    return tag + "></span>";
}

// The footer that marketing systems put below every mail, transactional or not.
const std::string kFooter =
    "<table width='100%' style='font-size:12px;color:#8a8a8a'><tr>"
    "<td><a href='https://www.facebook.com/exampleapp'><img src='https://cdn.example.com/i/fb.png' "
    "alt='Facebook'>"
    "</a><a href='https://x.com/exampleapp'><img src='https://cdn.example.com/i/x.png' alt='X'></a>"
    "<a href='https://www.instagram.com/exampleapp/'><img src='https://cdn.example.com/i/ig.png' "
    "alt='Instagram'>"
    "</a><a href='https://vk.com/exampleapp'>VK</a></td></tr>"
    "<tr><td>You received this email because you signed up at example.com.<br>"
    "<a href='https://mail.example.com/unsubscribe?u=7f3a9c2e1b8d4f60a1b2&amp;l=93c4'>Unsubscribe</a> | "
    "<a href='https://mail.example.com/preferences?u=7f3a9c2e1b8d4f60a1b2'>Email preferences</a> | "
    "<a href='https://example.com/privacy'>Privacy policy</a></td></tr>"
    "<tr><td>&copy; 2024 Example Inc., 548 Market Street, Suite 300, San Francisco, CA "
    "94104</td></tr></table>"
    "<img src='https://mail.example.com/open/7f3a9c2e1b8d4f60a1b2.gif' width='1' height='1' alt=''>";

// Stands above the real content and carries two long tokens, so a choice by position or by the
// look of an address alone would land on it.
const std::string kViewInBrowser =
    "<p style='font-size:11px'><a "
    "href='https://mail.example.com/view/8f7a6b5c4d3e2f1a0b9c?u=1234567890abcdef'>"
    "View in browser</a></p>";

// Rows put what must be found next to things that must not be. The first has 583201 in a large
// cell, with 111111 in the title, a date, a phone number and the postcode 123456 around it. The
// wiki mail has two addresses with the same token, one to confirm and one to cancel, and the words
// before each decide. Other rows set order numbers, IP addresses or account numbers beside the
// code or link.
std::vector<Mail> sign_up_mails() {
    // Codes come broken up in several ways: spans of 48, 29 and 17 make 482917, four cells make
    // 4071, a dash, a no-break space or a zero-width space inside a code disappears, and the "G-"
    // before 482913 is left out. Addresses in plain text lose what surrounds them, such as the
    // full stop after the recovery link and the angle brackets around the activation link.
    return {
        {"Russian code in a styled table cell", "Подтверждение регистрации в «Пример»", "",
         "<html><head><style>.c{color:red}</style><title>Код 111111</title></head><body>"
         "<table width='600'><tr><td><img src='https://cdn.primer.ru/logo.png' alt='Пример'></td></tr>"
         "<tr><td><h1>Добро пожаловать!</h1><p>Вы начали регистрацию на сайте primer.ru 12.05.2024 в "
         "14:32.</p>"
         "<p>Ваш код подтверждения:</p></td></tr>"
         "<tr><td align='center' style='font-size:32px;font-weight:bold;letter-spacing:8px;"
         "font-family:Consolas,monospace;color:#FF3B30'>583201</td></tr>"
         "<tr><td><p>Код действует 10 минут. Никому его не сообщайте.</p>"
         "<p>Служба поддержки: 8 800 555-35-35, support@primer.ru</p></td></tr>"
         "<tr><td style='font-size:11px'>&copy; 2024 ООО «Пример», 123456, г. Москва, ул. Тверская, д. 7</td>"
         "</tr></table></body></html>",
         "583201", ""},
        {"English code split across spans", "Verify your email address", "",
         "<div style='font-family:Arial'><p>Hi there,</p>"
         "<p>Enter this code in the app to verify your email address:</p>"
         "<div class='otp-box' style='background:#f4f4f4;padding:16px'>"
         "<span style='font-size:28px'>48</span><span style='font-size:28px'>29</span>"
         "<span style='font-size:28px'>17</span></div>"
         "<p>This code will expire in 15 minutes.</p></div>" +
             kFooter,
         "482917", ""},
        {"code only in the subject", "739104 — ваш код для входа в Skorvane Shop",
         "Здравствуйте!\nКод для входа указан в теме письма. Никому его не сообщайте.\n"
         "Если вы не запрашивали вход, просто удалите это письмо.",
         "", "739104", ""},
        {"confirmation button among footer links", "Please confirm your email", "",
         kViewInBrowser +
             "<table><tr><td><a href='https://example.com/?utm_source=email'><img "
             "src='https://cdn.example.com/logo.png' alt='Example'></a></td></tr>"
             "<tr><td><h2>Almost there!</h2><p>Please confirm your email address to finish creating your "
             "account.</p></td></tr><tr><td align='center'>"
             "<a href='https://app.example.com/confirm-email?token=eyJhbGciOiJIUzI1NiJ9.abc123&amp;uid=42' "
             "style='background:#2f6fed;color:#fff;padding:12px 24px;border-radius:6px'>Confirm email</a>"
             "</td></tr><tr><td><p>Questions? Visit our <a href='https://help.example.com/'>Help Center</a>."
             "</p></td></tr></table>" +
             kFooter,
         "", "https://app.example.com/confirm-email?token=eyJhbGciOiJIUzI1NiJ9.abc123&uid=42"},
        {"Russian \"click here\" link", "Активация учётной записи на форуме", "",
         "<p>Здравствуйте, ivan!</p><p>Для подтверждения регистрации на форуме "
         "<a href=\"https://forum.example.ru/activate.php?key=3f9a2c7e1b8d4f60&amp;uid=1042\">Нажмите\n"
         "<b>сюда</b></a>.</p><p>С уважением, администрация.</p>"
         "<p><a href='https://forum.example.ru/'>forum.example.ru</a></p>",
         "", "https://forum.example.ru/activate.php?key=3f9a2c7e1b8d4f60&uid=1042"},
        {"English password reset", "Reset your password", "",
         "<p>Hello,</p><p>We received a request to reset the password for your Example account.</p>"
         "<p><a href='https://accounts.example.com/reset-password?token=Zk3pQ9xW2mN7vB4cT8yR' "
         "style='background:#000;color:#fff'>Reset password</a></p>"
         "<p>This link expires in 60 minutes. If you didn't request a password reset, you can ignore this "
         "email.</p>" +
             kFooter,
         "", "https://accounts.example.com/reset-password?token=Zk3pQ9xW2mN7vB4cT8yR"},
        {"Russian password reset with code and link in plain text", "Восстановление пароля",
         "Здравствуйте!\n\nВы запросили восстановление пароля к аккаунту ivan@example.ru.\n"
         "Код для сброса пароля: 518-327\n\n"
         "Или перейдите по ссылке (действует 24 часа):\n"
         "https://id.example.ru/recover?t=9d8c7b6a5f4e3d2c1b0a.\n\n"
         "Если вы не запрашивали сброс, проигнорируйте письмо.\n"
         "Служба поддержки: +7 (495) 123-45-67",
         "", "518327", "https://id.example.ru/recover?t=9d8c7b6a5f4e3d2c1b0a"},
        {"login code beside an IP address and a date", "Your Example login code", "",
         "<p>Someone is trying to sign in to your Example account.</p><table>"
         "<tr><td>Time:</td><td>May 12, 2024, 14:32 UTC</td></tr>"
         "<tr><td>IP address:</td><td>185.12.64.7</td></tr>"
         "<tr><td>Location:</td><td>Amsterdam, NL 1012</td></tr>"
         "<tr><td>Device:</td><td>Chrome 124 on Windows 10</td></tr></table>"
         "<p>Your login code: <b>739-104</b></p>"
         "<p>Not you? <a href='https://example.com/settings/security'>Secure your account</a>.</p>",
         "739104", ""},
        {"English plain text only", "",
         "Hi,\n\nYour Example verification code is 204816.\n\n"
         "Don't share this code with anyone. Our support team will never ask for it.\n\n"
         "Example Inc., 500 Main Street, Springfield, IL 62701",
         "", "204816", ""},
        {"Russian plain text, spaced code", "Ваш код",
         "Здравствуйте!\r\nВаш одноразовый код: 48 29 13\r\nКод действует 5 минут.\r\n"
         "Служба поддержки: +7 (495) 123-45-67, 8 800 200 60 00",
         "", "482913", ""},
        {"spaced code with no-break spaces in HTML", "Код подтверждения", "",
         "<p>Код подтверждения для входа в личный кабинет:</p><p><strong>482&nbsp;913</strong></p>", "482913",
         ""},
        {"dashed code in plain text", "Confirm your sign-up", "Your confirmation code: 4829-1736\nThanks!",
         "", "48291736", ""},
        {"alphanumeric code", "Verify your sign-in", "",
         "<p>Use the following security code to sign in:</p>"
         "<p style='font-size:24px'><strong>K7PQ2X</strong></p><p>It expires in 10 minutes.</p>",
         "K7PQ2X", ""},
        {"one digit a table cell", "Код подтверждения", "",
         "<p>Введите код подтверждения:</p><table><tr><td class='digit'>4</td><td class='digit'>0</td>"
         "<td class='digit'>7</td><td class='digit'>1</td></tr></table>",
         "4071", ""},
        {"code tagged with a letter", "G-482913 is your Google verification code", "", "", "482913", ""},
        {"zero-width spaces inside the code", "", "",
         "<p>Your one-time passcode is 58&#8203;31&#8203;20.</p>", "583120", ""},
        {"code below an order number", "Подтвердите e-mail",
         "Номер обращения: 12345678\nНомер заказа:\n87654321\nКод подтверждения:\n2950\n", "", "2950", ""},
        {"code and magic link together", "Sign in to Slackish", "",
         "<p>Your sign-in code:</p><h2>391-028</h2><p>Or <a "
         "href='https://slackish.example/magic/aB3dE5fG7hJ9kL1mN3pQ'>sign in with one click</a>.</p>" +
             kFooter,
         "391028", "https://slackish.example/magic/aB3dE5fG7hJ9kL1mN3pQ"},
        {"magic sign-in link only", "Вход в Пример", "",
         "<p>Чтобы войти в аккаунт, нажмите на кнопку:</p><p>"
         "<a href='https://primer.example/auth/email?token=4b1f0c9d8e7a6b5c4d3e2f1a'>Войти</a></p>"
         "<p>Ссылка действует 15 минут.</p>",
         "", "https://primer.example/auth/email?token=4b1f0c9d8e7a6b5c4d3e2f1a"},
        {"button behind click tracking", "Confirm your subscription", "",
         kViewInBrowser +
             "<p>Thanks for signing up! Please confirm your subscription.</p>"
             "<a href='https://click.mailer.example/ls/click?upn=u001.Yk9Lq2Zx8Wv7Ts6Rp5On4Ml3'>"
             "<img src='https://cdn.example.com/btn-confirm.png' alt='Yes, subscribe me'></a>" +
             kFooter,
         "", "https://click.mailer.example/ls/click?upn=u001.Yk9Lq2Zx8Wv7Ts6Rp5On4Ml3"},
        {"code for a phone number", "Подтверждение телефона",
         "Код для подтверждения номера телефона: 4829\nТелефон: 5551234", "", "4829", ""},
        {"code after an order number", "Confirm your order",
         "Order 12345678. Your verification code is 4829.\nVerification code for order 12345678: 4829", "",
         "4829", ""},
        {"code before a request number", "Подтверждение входа", "Ваш код: 4829. Номер заявки 1234567", "",
         "4829", ""},
        {"stars around a code in plain text", "Your code", "Your code: **482913**\nCard ****4242", "",
         "482913", ""},
        {"temporary password", "Регистрация на сайте",
         "Вы зарегистрированы.\nЛогин: ivan@example.ru\nПароль для входа: Kx7pQ2m\nСмените его после входа.",
         "", "Kx7pQ2m", ""},
        {"code alone below its heading", "Steam",
         "Login Code\nF4K2P\nIf this wasn't you, change your password.", "", "F4K2P", ""},
        {"account number beside a reset link", "Password reset",
         "Someone requested a password reset for account 12345678.\n"
         "Reset it here: https://example.com/reset/4f3e2d1c0b9a8f7e6d5c\n",
         "", "", "https://example.com/reset/4f3e2d1c0b9a8f7e6d5c"},
        // Forum software, wikis and mailing lists: a bare address on a line of
        // its own, in plain text or in HTML without an anchor.
        {"forum activation link on a line of its own", "Welcome to Trailhead Forums",
         "Please keep this email for your records. Your account information is as follows:\n\n"
         "----------------------------\nUsername: hollis\n\nBoard URL: https://forum.trailhead.example\n"
         "----------------------------\n\n"
         "Your account is currently inactive. You cannot use it until you visit the following link:\n\n"
         "https://forum.trailhead.example/ucp.php?mode=activate&u=1842&k=7F3A9C2E1B\n\n"
         "Please do not forget your password as it has been encrypted in our database.\n\n"
         "Thank you for registering.\n\n--\nThanks, The Management",
         "", "", "https://forum.trailhead.example/ucp.php?mode=activate&u=1842&k=7F3A9C2E1B"},
        {"wiki confirmation link before its cancel link", "Riverbank Wiki email address confirmation",
         "Someone, probably you, from IP address 203.0.113.9, has registered an account \"Hollis\" with this "
         "email address on Riverbank Wiki.\n\n"
         "To confirm that this account really does belong to you and activate email features on Riverbank "
         "Wiki, open this link in your browser:\n\n"
         "https://wiki.riverbank.example/wiki/Special:ConfirmEmail/4f1d7c0e9b2a8e6f5d3c1b0a9e8f7d6c\n\n"
         "If you did *not* register the account, follow this link to cancel the email address "
         "confirmation:\n\n"
         "https://wiki.riverbank.example/wiki/Special:InvalidateEmail/4f1d7c0e9b2a8e6f5d3c1b0a9e8f7d6c\n\n"
         "This confirmation code will expire at 12:00, 20 March 2024.",
         "", "", "https://wiki.riverbank.example/wiki/Special:ConfirmEmail/4f1d7c0e9b2a8e6f5d3c1b0a9e8f7d6c"},
        {"mailing list confirmation in preformatted HTML without an anchor",
         "birders-announce subscription confirmation", "",
         "<html><body><pre>Mailing list subscription confirmation notice for mailing "
         "list\nbirders-announce\n\n"
         "We have received a request from 203.0.113.9 for subscription of your\nemail address, "
         "\"k.ito@example.com\", to the birders-announce@lists.example\nmailing list.  To confirm that "
         "you want to be added to this mailing\nlist, simply reply to this message, keeping the Subject: "
         "header intact.\nOr visit this web page:\n\n"
         "    https://lists.example/mailman/confirm/birders-announce/3b9f1c0d2e7a\n\n"
         "If you do not wish to be subscribed to this list, please simply\ndisregard this message.\n"
         "</pre></body></html>",
         "", "https://lists.example/mailman/confirm/birders-announce/3b9f1c0d2e7a"},
        {"forum confirmation address in HTML paragraphs without an anchor", "", "",
         "<p>Welcome to the Lisbon JS forum!</p><p>Click the following link to confirm and activate your "
         "new account:</p><p>https://forum.lisbonjs.example/u/activate-account/9c1e2f7b3a6d4e8f</p>"
         "<p>If the link above is not clickable, try copying and pasting it into the address bar of your "
         "web browser.</p>",
         "", "https://forum.lisbonjs.example/u/activate-account/9c1e2f7b3a6d4e8f"},
        // A code below its announcement in a mail that also carries an order
        // number and prices.
        {"code on its own line in a shop's mail with an order", "Finish setting up your Quickshop account",
         "Hi Sam,\n\nThanks for your order #114-2290871 (total $15.19, paid with Visa ending 4242).\n\n"
         "To finish setting up your account and track it, enter this verification code:\n\n482913\n\n"
         "Order summary:\nFlat white x2 $9.00\nAlmond croissant $4.25\n\nQuickshop, 1 Long Lane, London",
         "", "482913", ""},
        {"code below its announcement, order and prices in HTML", "Verify your email", "",
         "<table><tr><td><p>Thanks for your first order, <b>#BL-20931</b>!</p>"
         "<table><tr><td>Flat white</td><td>2</td><td>$9.00</td></tr>"
         "<tr><td>Total</td><td></td><td>$15.19</td></tr></table>"
         "<p>To see it in your account, enter this verification code:</p>"
         "<p style='font-size:28px;letter-spacing:6px'><b>739204</b></p>"
         "<p>Order number: 20931870</p></td></tr></table>",
         "739204", ""},
        // Bulletproof buttons: VML for Outlook inside conditional comments,
        // an ordinary link for everyone else.
        {"bulletproof button with a VML round rectangle", "Activate your account", "",
         "<h1>Welcome to Trailhead Forums</h1><p>One more step: confirm your email.</p><div>"
         "<!--[if mso]><v:roundrect xmlns:v='urn:schemas-microsoft-com:vml' "
         "href='https://forum.trailhead.example/activate/Qm9n3Xk2Lp8sTz4v' style='height:44px;width:220px' "
         "arcsize='10%' fillcolor='#28a745'><w:anchorlock/><center style='color:#ffffff'>Activate "
         "account</center></v:roundrect><![endif]--><!--[if !mso]><!-- -->"
         "<a href='https://forum.trailhead.example/activate/Qm9n3Xk2Lp8sTz4v' "
         "style='background-color:#28a745;border-radius:4px;color:#ffffff;display:inline-block;"
         "line-height:44px;text-align:center;width:220px'>Activate account</a><!--<![endif]--></div>",
         "", "https://forum.trailhead.example/activate/Qm9n3Xk2Lp8sTz4v"},
        {"bulletproof button with Outlook spacers inside the link", "Подтвердите адрес", "",
         "<p>Вы указали этот адрес при регистрации.</p><table><tr><td style='border-radius:6px' "
         "bgcolor='#e50914'><a href='https://kinoteka.example/confirm?t=8f3a9c2b7d1e4f60' "
         "style='display:inline-block;padding:14px 28px;color:#ffffff;text-decoration:none'>"
         "<!--[if mso]><i style='letter-spacing:28px;mso-font-width:-100%;mso-text-raise:30pt'>&nbsp;</i>"
         "<![endif]--><span style='mso-text-raise:15pt'>Подтвердить адрес</span><!--[if mso]><i "
         "style='letter-spacing:28px;mso-font-width:-100%'>&nbsp;</i><![endif]--></a></td></tr></table>"
         "<p><a href='https://kinoteka.example/help'>Помощь</a></p>",
         "", "https://kinoteka.example/confirm?t=8f3a9c2b7d1e4f60"},
        {"plain text link of an English sign-up", "Activate your account",
         "Welcome to Example!\n\nTo activate your account, open this link:\n"
         "<https://example.com/activate/8f7a6b5c4d3e2f1a>\n\nExample team",
         "", "", "https://example.com/activate/8f7a6b5c4d3e2f1a"},
        // Codes beside the references of orders and bookings.
        {"a login code below an order number", "Код для входа", "Ваш код для входа: 583016\nЗаказ № 48291734",
         "", "583016", ""},
        {"a verification code beside a booking reference", "Booking verification",
         "Enter this code to verify: 583016. Booking ref K4P9ZT.", "", "583016", ""},
        {"a shop's code of letters after the words of confirming", "Подтвердите почту",
         "Чтобы видеть свои заказы, подтвердите почту.\nВаш код: K7PQ2X", "", "K7PQ2X", ""},
        {"a booking site's verification code", "Confirm your email address", "",
         "<p>Thanks for joining Staywell, the easiest way to manage your reservations.</p>"
         "<p>Your verification code:</p><p style='font-size:28px'><b>QX7K2P</b></p>",
         "QX7K2P", ""},
    };
}

// Reads each mail as it is and, if it has HTML, once more past the parser's limits. A change to
// how candidates are chosen in one reading has to hold in the other; a failure marked "(without a
// tree)" points to the second one.
TEST(FindVerification, FindsTheCodeAndLinkOfSignUpMails) {
    for (const Mail& mail : sign_up_mails()) {
        // Subject and bodies are weighed together: in one row 739104 stands in the subject alone,
        // and the text merely says to look there.
        const Verification found = find_verification(mail.subject, mail.text, mail.html);
        EXPECT_EQ(found.code, mail.code) << mail.what;
        // Checked for rows with a code as well. The login mail with 739104 ends in a link to
        // security settings and expects no link, so a found code does not excuse a wrong address.
        EXPECT_EQ(found.link, mail.link) << mail.what;
        // A plain text mail has no markup to take past the limits, and appending some would give
        // it an HTML body it does not have.
        if (mail.html.empty()) continue;
        // The same when the body is read without a tree.
        const std::string without_tree = mail.html + past_parser_limits();
        // Stops the test if a tag of 65 attributes ever comes to fit the limits: the second
        // reading would then repeat the first and prove nothing.
        ASSERT_FALSE(fits_parser_limits(without_tree));
        // Subject and text are the same as in the first reading, so a different result can come
        // from the HTML alone.
        const Verification read = find_verification(mail.subject, mail.text, without_tree);
        EXPECT_EQ(read.code, mail.code) << mail.what << " (without a tree)";
        EXPECT_EQ(read.link, mail.link) << mail.what << " (without a tree)";
    }
}

// Markup around a mail that takes it past the parser's limits, as broken or
// hostile mailers write it.
struct Wrapper {
    const char* what;
    // Goes in front of the mail, so tags it leaves open stay open around all of it.
    std::string before;
    // Empty where the opening tags are left without their ends.
    std::string after;
};

// Paragraphs that each leave a font of their own open, which every later one
// opens again.
std::string reopening_fonts(int count) {
    std::string out;
    // Counting from 100000 keeps each colour at six digits and different from the others of the
    // call. HTML reopens at most three identical formatting elements, so equal fonts would not
    // pile up; with different ones, paragraph 100 has 99 older fonts opened again beside its own.
    for (int i = 0; i < count; ++i) out += "<p><font color=#" + std::to_string(100000 + i) + ">x</p>";
    return out;
}

// The shapes differ in what they pile up: plain depth, nested formatting, fonts that each new
// paragraph opens again, and tables within cells. Some close their tags after the mail and others
// never do, so neither reading may wait for an end tag.
std::vector<Wrapper> wrappers_past_parser_limits() {
    // A hundred nested tables are 300 written elements, and since HTML puts a tbody into each
    // table, the tree would be 400 levels deep.
    return {
        {"200 unclosed div", repeat("<div>", 200), ""},
        {"100 nested b and i", repeat("<b><i>", 100), repeat("</i></b>", 100)},
        {"2000 unclosed div, past the walk's own depth", repeat("<div style='margin:0'>", 2000), ""},
        {"paragraphs that reopen fonts before and after", reopening_fonts(100), reopening_fonts(100)},
        {"a font never closed on every line", repeat("<font size=2>line<br>", 200), ""},
        {"nested tables", repeat("<table><tr><td>", 100), repeat("</td></tr></table>", 100)},
    };
}

TEST(FindVerification, ReadsMailsPastTheParsersLimitsWithoutATree) {
    // Two mails in six wrappers give twelve combinations. Both mails have a code and a link, so
    // losing either one shows. The second mail puts the announcement and the code in separate
    // table rows, and the two must still be brought together when there is no tree to tell that
    // the cells are neighbours.
    const std::vector<Mail> mails = {
        {"Russian code and button", "Подтверждение регистрации", "",
         "<p>Здравствуйте!</p><p>Ваш код подтверждения: <b>583201</b></p>"
         "<p><a href='https://example.ru/confirm?token=8f7a6b5c4d3e2f1a0b9c' "
         "style='background:#06f;padding:12px'>Подтвердить адрес</a></p>",
         "583201", "https://example.ru/confirm?token=8f7a6b5c4d3e2f1a0b9c"},
        {"English code in a cell, link below", "Verify your email", "",
         "<table><tr><td>Your verification code:</td></tr>"
         "<tr><td style='font-size:28px;font-weight:bold'>482917</td></tr></table>"
         "<p>Or <a href='https://app.example.com/verify?t=Zk3pQ9xW2mN7vB4cT8yR'>verify your email</a>.</p>",
         "482917", "https://app.example.com/verify?t=Zk3pQ9xW2mN7vB4cT8yR"},
    };
    for (const Wrapper& wrapper : wrappers_past_parser_limits()) {
        for (const Mail& mail : mails) {
            // The mail sits inside the open elements, unlike in the sign-up test, where the extra
            // tag merely follows it.
            const std::string html = wrapper.before + mail.html + wrapper.after;
            // Checked for each combination, because a wrapper that came to fit the limits would
            // leave its row testing the tree instead.
            ASSERT_FALSE(fits_parser_limits(html)) << wrapper.what;
            const Verification found = find_verification(mail.subject, mail.text, html);
            // The fonts' colours, 100000 to 100099, are six-digit numbers inside tags and must not
            // be offered as codes.
            EXPECT_EQ(found.code, mail.code) << mail.what << " / " << wrapper.what;
            EXPECT_EQ(found.link, mail.link) << mail.what << " / " << wrapper.what;
        }
    }
}

// Each of these is 2 MiB of markup that would keep the parser busy; read
// without a tree they take time in proportion to their size. A mail in front
// of it is still read as it would be alone.
TEST(FindVerification, ReadsHostileMarkupWithoutATreeInLinearTime) {
    // 2,097,152 bytes. The tails below come close to it by dividing by about the length of their
    // piece: "<div>" has 5 bytes, so it is repeated 419,430 times.
    const std::size_t size = 2 << 20;
    // Holds a complete code and link before the tail begins, so the tail can neither supply them
    // nor excuse their loss.
    const std::string mail =
        "<p>Ваш код подтверждения: <b>583201</b></p>"
        "<p><a href='https://example.ru/confirm?token=8f7a6b5c4d3e2f1a0b9c'>Подтвердить адрес</a></p>";
    // A hundred declarations of ten bytes, 1,008 bytes with the attribute around them. Two of
    // these and the tags make a piece of 2,032 bytes, hence the division by 2048 below: 1,024
    // pieces, each leaving a b and an i open with long attributes to copy.
    const std::string long_style = "style='" + repeat("color:red;", 100) + "'";
    // The tails aim at different costs of building a tree as HTML prescribes it: formatting that
    // each paragraph opens again, depth that grows with the input, end tags that match nothing and
    // are compared with 300 open elements each time, and attributes of repeated body tags, which
    // are merged into the one body element.
    const std::vector<std::pair<const char*, std::string>> tails = {
        {"reopened formatting", repeat("<p><b><i><u><s>x</p>", size / 20)},
        {"reopened formatting with long attributes",
         repeat("<b " + long_style + "><i " + long_style + "><p>x</p>", size / 2048)},
        {"deep div", repeat("<div>", size / 5)},
        {"links in links", repeat("<a href='https://a.example/'><table><tr><td>", size / 45)},
        {"misnested formatting around blocks", repeat("<b><div><i></b>x</div>", size / 22)},
        {"deep unknown elements, unmatched ends", repeat("<x-y>", 300) + repeat("</x-z>", size / 6)},
        {"deep svg, unmatched ends", "<svg>" + repeat("<g>", 300) + repeat("</path>", size / 7)},
        {"tables in unclosed cells", repeat("<table><tr><td>1<td>", size / 19)},
        {"lists in unclosed items", repeat("<ul><li>x", size / 9)},
        {"headings in spans", repeat("<h1><span>x", size / 11)},
        {"many attributes", repeat("<b a b c d e f g h i j k l m n o p q r s t u v w x y z>", size / 56)},
        {"attributes of repeated body tags", repeat("<body a=1 b=2 c=3>", size / 19)},
        {"templates", repeat("<template>", size / 10)},
    };
    for (const auto& [what, tail] : tails) {
        // The order matters: the first link has to be the mail's own, even before the tail that
        // adds some 46,600 others.
        const std::string html = mail + tail;
        // Comes before the first reading, since a tail that fitted the limits would go to the
        // parser and could hold up the whole run.
        ASSERT_FALSE(fits_parser_limits(html)) << what;
        const Verification found = find_verification("Подтверждение регистрации", "", html);
        EXPECT_EQ(found.code, "583201") << what;
        EXPECT_EQ(found.link, "https://example.ru/confirm?token=8f7a6b5c4d3e2f1a0b9c") << what;
        // The list of links is a second reader of the same markup and has to cope with it as well.
        // Links are expected in the order of the text, which puts the mail's link at the front.
        const std::vector<MessageLink> links = links_in_html(html);
        // Calling front on an empty vector is undefined, so the test ends here if nothing was
        // found.
        ASSERT_FALSE(links.empty()) << what;
        EXPECT_EQ(links.front().url, "https://example.ru/confirm?token=8f7a6b5c4d3e2f1a0b9c") << what;
        // The link's text stops at its end tag; letters of the tail that follows must not join it.
        EXPECT_EQ(links.front().text, "Подтвердить адрес") << what;
    }
}

// Many rows use the word code outright, for coupons, bookings, tickets or orders. What decides is
// what the code is for: the "verification code" QX7K2P from a booking site is wanted in the
// sign-up rows, while the "Confirmation code" K7XQ2R of a reservation is refused here, though both
// are six letters and digits.
TEST(FindVerification, MailsOfOtherKindsGiveNothing) {
    // Links are refused by purpose too: the sign-in addresses in the newsletter and the weekly
    // report carry long tokens but lead to content. A reference stays one when it is given again
    // as a code, as 7Q4K2M is after the order it names. In the preformatted commands, 7f2c stands
    // just above a line with "login", and that word must not announce it.
    const std::vector<Mail> mails = {
        {"newsletter", "Your May digest: 5 stories you missed", "",
         kViewInBrowser +
             "<h1>May 2024</h1><p>Our 2024 roadmap is out: 12 new features, 3 new regions.</p>"
             "<p>Pro plan now $19.99/month, or 1 490 ₽ in Russia.</p>"
             "<p><a href='https://click.example.com/c/8f7a6b5c4d3e2f1a0b9c8d7e'>Sign in to your account</a>"
             " to see what is new. Read more at "
             "<a href='https://blog.example.com/2024/05/roadmap'>our blog</a>.</p>"
             "<p style='font-size:28px;font-weight:bold'>10000+</p><p>teams use Example</p>" +
             kFooter,
         "", ""},
        {"receipt", "Order confirmation #123456",
         "Thanks for your order!\nOrder #123456, placed May 12, 2024 at 2:32 PM\nTotal: $49.99\n"
         "Paid with Visa ****4242\nInvoice INV-2024-0042\nQuestions? Call 1-800-555-0199.",
         "<p>Thanks for your order!</p><table><tr><td>Order number</td><td><b>123456</b></td></tr>"
         "<tr><td>Total</td><td><b>$49.99</b></td></tr><tr><td>Card</td><td>•••• 4242</td></tr></table>"
         "<p><a href='https://shop.example.com/orders/123456?key=8f7a6b5c4d3e2f1a0b9c'>"
         "View your order</a></p>" +
             kFooter,
         "", ""},
        {"shipping notice", "Ваш заказ № 4815162342 отправлен",
         "Здравствуйте!\nВаш заказ отправлен.\nТрек-номер: 80082345\nПочтовый идентификатор: RA123456789RU\n"
         "Отследить посылку: https://track.example.ru/80082345\n"
         "Ожидаемая дата доставки: 15.05.2024\nПункт выдачи: 630099, г. Новосибирск, ул. Ленина, 12",
         "", "", ""},
        {"calendar invite", "Invitation: Weekly sync @ Tue May 14, 2024 10am - 11am (MSK)", "",
         "<p><b>Weekly sync</b></p><p>Tuesday May 14, 2024 ⋅ 10:00 – 11:00 (Moscow Standard Time)</p>"
         "<p>Join with Google Meet: <a "
         "href='https://meet.google.com/abc-defg-hij'>meet.google.com/abc-defg-hij</a>"
         "</p><p>Join by phone: (US) +1 234-567-8901 PIN: 123 456 789#</p>"
         "<p>Meeting ID: 845 2931 0012</p>"
         "<p><a "
         "href='https://calendar.google.com/calendar/event?action=RESPOND&amp;eid=NHV0aDJ0YjZ0&amp;rst=1'>"
         "Yes</a> <a "
         "href='https://calendar.google.com/calendar/event?action=RESPOND&amp;eid=NHV0aDJ0YjZ0&amp;"
         "rst=2'>No</a></p>",
         "", ""},
        {"bank notice", "Покупка по карте *4821",
         "Покупка 1 250,00 ₽, карта *4821, 12.05.2024 14:32, PYATEROCHKA 1234.\n"
         "Доступно: 35 410,12 ₽.\nНикому не сообщайте код из SMS и "
         "пароль "
         "от "
         "интернет-банка.\n"
         "Горячая линия: 8 800 555-35-35, +7 495 500-55-50\nБИК 044525225, ИНН 7707083893",
         "", "", ""},
        {"Russian promo-code mail", "Скидка 20% только для вас",
         "Здравствуйте!\nДарим скидку 20% на первый заказ.\nВаш промокод: WELCOME20\n"
         "Введите код при оформлении заказа до 31.12.2024.\nПромокод:\nSALE2024X\n",
         "", "", ""},
        {"English promo-code mail", "Spring sale: 25% off", "",
         "<p>Use code <b>SPRING25</b> at checkout to get 25% off your next order.</p>"
         "<p>Coupon code:</p><p style='font-size:24px'><b>SAVE4829</b></p>"
         "<p><a href='https://shop.example.com/sale?c=SPRING25&amp;t=8f7a6b5c4d3e2f1a0b9c'>Shop now</a></p>" +
             kFooter,
         "", ""},
        {"welcome mail after the confirmation", "Добро пожаловать!",
         "Ваш аккаунт подтверждён.\nНомер участника: 48291734\nВаш номер клиента 5512 3344\n"
         "Персональный менеджер: +7 495 123-45-67",
         "", "", ""},
        {"support request", "Ваше обращение зарегистрировано",
         "Ваше обращение №4829 зарегистрировано.\nЗаявка 771204 от 12.05.2024 принята, ответим в течение 24 "
         "часов.",
         "", "", ""},
        // Bookings and reservations name their references as codes too.
        {"hotel booking confirmation", "Your booking is confirmed",
         "Dear Ms Novak,\nThank you for choosing the Harbourview.\nBooking reference: HV-7Q4K2M\n"
         "Confirmation code: 7Q4K2M\nCheck-in: Fri 12 April 2024, from 15:00\nTotal: €412.00 (paid)\n"
         "Manage your booking: https://harbourview.example/manage?ref=HV7Q4K2M8d3e2f1a0b9c",
         "", "", ""},
        {"airline reservation", "Reservation confirmed: Lagos to London", "",
         "<p>Your reservation is confirmed.</p><table><tr><td>Confirmation code</td><td><b>K7XQ2R</b></td>"
         "</tr><tr><td>E-ticket number</td><td>618-2413377891</td></tr></table>"
         "<p>Your confirmation number:</p><p style='font-size:24px'><b>K7XQ2R</b></p>"
         "<p><a href='https://skyward.example/trips/K7XQ2R?confirm=8f7a6b5c4d3e2f1a0b9c'>View your trip</a>"
         "</p>",
         "", ""},
        {"restaurant reservation", "Подтверждение бронирования",
         "Ваше бронирование подтверждено.\nКод бронирования: 4829 QX\nНомер брони:\n48291734\n"
         "Столик на 2 гостей, 14 марта в 19:30.",
         "", "", ""},
        {"event ticket", "Your tickets for Spring Meetup",
         "Your ticket code: TX4829QK\nTicket number:\n30418221\nShow this at the door.", "", "", ""},
        // References of letters and digits, called codes by the mails of
        // hotels, airlines and shops.
        {"a booking's code in large type", "Confirmation code for your booking", "",
         "<p>Your booking is confirmed.</p><p>Your code</p><p style='font-size:28px'><b>K4P9ZT</b></p>"
         "<p>Show it at check-in.</p>", "", ""},
        {"a reservation's code after its word", "Your reservation code", "Your reservation has been confirmed.\nCode: K4P9ZT\nCheck-in from 15:00",
         "", "", ""},
        {"a booking's code shown at the desk", "Бронирование подтверждено",
         "Ваше бронирование подтверждено.\nВаш код: K4P9ZT. Предъявите его на стойке регистрации.", "", "", ""},
        {"an order's reference given again as its code", "Код подтверждения заказа",
         "Ваш заказ 7Q4K2M оформлен.\nКод: 7Q4K2M", "", "", ""},
        {"an order's reference in the subject", "Заказ AB12CD34 подтверждён", "",
         "<p>Спасибо! Ваш заказ подтверждён.</p><p>Код заказа для пункта выдачи:</p><p><b>AB12CD34</b></p>",
         "", ""},
        {"a PNR called a code", "Your e-ticket: confirm your seat", "PNR XK7P2Q\nYour code: XK7P2Q",
         "", "", ""},
        // Order, tracking and ticket numbers alone on their lines.
        {"order number below its label", "Order received",
         "Thanks! We confirm your order.\nOrder number:\n\n20931870\n\nTotal $15.19", "", "", ""},
        {"tracking number below its label", "Your parcel is on its way", "",
         "<p>Good news, your order has shipped.</p><p>Tracking number:</p><p><b>1Z999AA10123456784</b></p>"
         "<p>Shipment reference</p><p style='font-size:20px'><b>K7P2QX</b></p>",
         "", ""},
        {"support ticket", "Re: [#30418] CSV export fails",
         "Your request (#30418) has been updated.\nTicket ID:\n30418\nTo confirm the fix, reply to this "
         "email.",
         "", "", ""},
        {"a session id in a preformatted command above a login command", "A new sign-in to your account", "",
         "<p>If this wasn't you, change your password.</p><p>You can also revoke the session:</p>"
         "<pre>harbor auth sessions --revoke 7f2c\nharbor auth login</pre>",
         "", ""},
        {"login link in a weekly report", "Your weekly report: week 11", "",
         "<h2>Week 11 at a glance</h2><p>Visitors: 4 829 (+12%)</p><p>Sign-ups: 318</p>"
         "<p><a href='https://app.example.com/login?next=%2Freports%2Fweek-11&amp;t=8f7a6b5c4d3e2f1a0b9c'>"
         "Log in to see the full report</a></p>"
         "<p>https://app.example.com/login?next=/reports/week-11&amp;t=8f7a6b5c4d3e2f1a0b9c</p>" +
             kFooter,
         "", ""},
        {"numbers without any word of a code", "Hello", "Meet me at 4829 Main, room 482913.",
         "<p style='font-size:32px'><b>482913</b></p>", "", ""},
        {"colour codes and IP addresses", "Your verification settings",
         "Verification colour: #FF3B30\nVerification server: 10.20.30.40\nVerify at 2024-05-12 10:30", "", "",
         ""},
    };
    // Each mail is read four times: with its subject and without, and with its HTML as it stands
    // and past the limits. For rows with plain text alone both HTML strings are empty, so those
    // readings come in equal pairs.
    for (const Mail& mail : mails) {
        // Their bodies give nothing even where the subject does not tell what
        // they are, read through the tree or without one.
        const std::string without_tree = mail.html.empty() ? "" : mail.html + past_parser_limits();
        // An empty string is let through, since it stands for a mail without HTML and has no
        // limits to pass.
        ASSERT_TRUE(without_tree.empty() || !fits_parser_limits(without_tree));
        for (const std::string& subject : {mail.subject, std::string()}) {
            // Pointers rather than copies, so that the address can tell below which of the two
            // strings is being read, even when their contents are equal.
            for (const std::string* html : {&mail.html, &without_tree}) {
                const Verification found = find_verification(subject, mail.text, *html);
                const char* how = html == &without_tree ? " (without a tree)" : "";
                // Compared with an empty string and not with the row's own fields: a row that
                // named an expected code would still fail here, so such a mail belongs with the
                // sign-up rows.
                EXPECT_EQ(found.code, "") << mail.what << " / subject \"" << subject << '"' << how;
                EXPECT_EQ(found.link, "") << mail.what << " / subject \"" << subject << '"' << how;
            }
        }
    }
}

TEST(FindVerification, EmphasisChoosesBetweenTwoAnnouncedNumbers) {
    // Both numbers have four digits and a word for code close by. The old one follows its word
    // within a sentence, while the new one stands in bold in a paragraph of its own below "Новый
    // код:". Taking the first match would give 1234, which the mail itself says no longer works.
    const Verification found = find_verification(
        "Код подтверждения", "", "<p>Код 1234 больше не действует.</p><p>Новый код:</p><p><b>5678</b></p>");
    EXPECT_EQ(found.code, "5678");
}

// Large mails are read up to a bound, and the test holds both sides of it: a code at the start is
// found, and one behind the bulk is not.
TEST(FindVerification, ReadsTheStartOfHugeMails) {
    const std::size_t size = 2 << 20;
    // A piece is 63 bytes, so 32,768 of them make 2,064,384 bytes. Each has an order number, a
    // date, a price and a phone number, which gives many candidates to weigh against the one code.
    const std::string filler =
        repeat("Order 12345 of 2024-05-12, total $9.99, call +7 495 123-45-67. ", size / 64);
    // The announced code is in the first line, and none of the order numbers after it may take its
    // place.
    const Verification text_mail = find_verification("", "Your verification code is 482913.\n" + filler, "");
    EXPECT_EQ(text_mail.code, "482913");
    // "12 34 56" has the shape of a spaced code, is partly bold and comes 104,857 times. Neither
    // shape, emphasis nor number of repeats may outweigh the announcement before 482913.
    const Verification html_mail = find_verification(
        "", "",
        "<p>Your verification code is <b>482913</b>.</p>" + repeat("<p><b>12</b> 34 56</p>", size / 20));
    EXPECT_EQ(html_mail.code, "482913");
    // What comes after the part that is read is not looked at.
    const Verification late = find_verification("", filler + "\nYour verification code is 482913.", "");
    // The bound has to stay below the 2,064,384 bytes of filler. Raised past that, the reading
    // would reach the announcement, and this expectation would have to change with it.
    EXPECT_EQ(late.code, "");
}

// The inputs repeat a short piece up to about 2 MiB, where a scan that started over at each piece
// would take far too long: digits joined by spaces or dashes, addresses that never become
// complete, tags that are never closed.
TEST(FindVerification, SurvivesHostileInput) {
    const std::size_t size = 2 << 20;
    struct Hostile {
        std::string input;
        // Empty for all inputs but the first, where "code 1234" does announce a code; its many
        // equal candidates still have to come down to one answer.
        std::string code;
    };
    // The byte D0 opens a two-byte character in UTF-8 and is never followed by its second byte, so
    // that input is invalid throughout. The three bytes E2 80 8B are a valid character, the
    // zero-width space: a long text with nothing to see. Each divisor is the length of its piece.
    const std::vector<Hostile> inputs = {
        {repeat("code 1234 ", size / 10), "1234"},
        {repeat("1 ", size / 2), ""},
        {repeat("a@", size / 2), ""},
        {repeat("https://a(", size / 10), ""},
        {repeat("\xD0", size), ""},
        {repeat("1-", size / 2), ""},
        {repeat("K7-", size / 3), ""},
        {repeat("\n", size), ""},
        {repeat("\xE2\x80\x8B", size / 3), ""},
        {repeat("<b>", size / 3), ""},
    };
    for (const Hostile& hostile : inputs) {
        // The same string goes in as subject, text and HTML, so each of the three inputs meets it,
        // and the markup also arrives where plain text is expected.
        const Verification found = find_verification(hostile.input, hostile.input, hostile.input);
        // Twelve bytes are enough to tell the inputs apart and keep a failure from printing 2 MiB.
        EXPECT_EQ(found.code, hostile.code) << hostile.input.substr(0, 12);
        EXPECT_EQ(found.link, "") << hostile.input.substr(0, 12);
    }
    // Links inside links (a table cell lets a second one open) each see the text of all inner ones.
    const Verification nested = find_verification(
        "Verify", "",
        repeat("<a href='https://a.example/confirm?t=1a2b3c4d5e6f7a8b9c0d'><table><tr><td>", 600) +
            repeat("verify code 1234 ", 100000));
    // The text inside the 600 links is 100,000 times 17 bytes, 1.7 million in all. Collecting it
    // whole for each link would come to about 1 GB, so what is gathered for one link has to be
    // bounded.
    EXPECT_EQ(nested.code, "1234");
    // The links share one address, so whichever of them is picked gives the same answer.
    EXPECT_EQ(nested.link, "https://a.example/confirm?t=1a2b3c4d5e6f7a8b9c0d");
    // A piece is 64 bytes, so 1234 lies behind 6.4 million bytes of markup and 100,000 div
    // elements left open. Recursion of one call per level could use up the stack here.
    const Verification deep = find_verification(
        "Your code", "",
        repeat("<div><a href='https://a.example/confirm?t=1a2b3c4d5e6f7a8b9c0d'>", 100000) + "1234");
    // The subject announces a code, but 1234 stands too far in to be reached, and an empty answer
    // is what is wanted then.
    EXPECT_EQ(deep.code, "");
}

}  // namespace
}  // namespace skorvane
