/*
 * Builds HTML mail bodies as strings in memory, from fixed text and at most a size, so the same
 * call gives the same bytes every time. Each generator starts with fixed markup, grows the body in
 * a loop until a byte count is reached, and ends with the tags that close what the start opened.
 * The counters and the pseudo-random state that vary the content are local, so calls share
 * nothing. Content is added in whole pieces, so a result can run past the size asked for but does
 * not fall short of it.
 */
#include "sample_mail.h"

#include <cstdint>
#include <string>

namespace skorvane::bench {

std::string small_mail() {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Your order has shipped"
        "</title><style>body{font-family:Arial,sans-serif;color:#333}p{margin:0 0 12px}"
        ".muted{color:#888;font-size:12px}</style></head><body>"
        "<div style=\"max-width:600px;margin:0 auto;padding:16px\">"
        "<p>Hello Anna,</p>"
        "<p>Good news: your order <b>#48213</b> left our warehouse this morning and is on its "
        "way. You can follow it with the tracking number <a href=\"https://example.com/track?"
        "id=48213&amp;ref=mail\">RB123456789RU</a>.</p>"
        "<table style=\"border-collapse:collapse;width:100%\">"
        "<tr><td style=\"padding:4px\">Wireless headphones</td>"
        "<td style=\"padding:4px;text-align:right\">1 &times; 4&nbsp;990&nbsp;&#8381;</td></tr>"
        "<tr><td style=\"padding:4px\">Charging cable</td>"
        "<td style=\"padding:4px;text-align:right\">2 &times; 390&nbsp;&#8381;</td></tr>"
        "<tr><td style=\"padding:4px\"><b>Total</b></td>"
        "<td style=\"padding:4px;text-align:right\"><b>5&nbsp;770&nbsp;&#8381;</b></td></tr>"
        "</table>"
        "<p>Delivery usually takes three to five working days. If you are not at home, the "
        "courier will leave a note and try again the next day.</p>"
        "<p>Questions? Just reply to this mail &mdash; a real person reads every answer.</p>"
        "<p>Thank you for shopping with us!<br>The Example Store team</p>"
        "<p class=\"muted\">You receive this mail because you placed an order at example.com. "
        "&copy; 2024 Example Store, 1 Main Street, Springfield.</p>"
        "<script>window.trackOpen&&trackOpen('48213')</script>"
        "</div></body></html>";
    // The floor is 2048 bytes, so editing the text above changes how often this runs, not the
    // minimum. Each pass adds 58 bytes, so padding ends at 2105 bytes at most; a text already long
    // enough is left as it is.
    while (html.size() < 2048) {
        // The last 20 bytes are the closing div, body and html tags (6 + 7 + 7), so the paragraph
        // lands inside the div, after the script. The offset must follow any change to that
        // ending, or the insert would split a tag.
        html.insert(html.size() - 20, "<p class=\"muted\">P.S. Keep this mail for your records.</p>");
    }
    return html;
}

namespace {

// Appends one story as a complete table row: the cells and the two nested tables it opens are
// closed again, so rows can follow one another in any number. The caller must have the surrounding
// table open.
void append_article(std::string& html, std::size_t n) {
    // Makes the rows differ: story 7 gets the number in both of its links, the image address, the
    // alt text and the heading.
    const std::string id = std::to_string(n);
    html +=
        "<tr><td style=\"padding:0 24px 24px 24px;background-color:#ffffff\">"
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
        "border=\"0\" style=\"border-collapse:collapse;mso-table-lspace:0pt;mso-table-rspace:0pt\">"
        "<tr><td width=\"180\" valign=\"top\" style=\"padding:0 16px 0 0\">"
        "<a href=\"https://news.example.com/r/" +
        id +
        "?utm_source=mail&amp;utm_medium=email"
        "&amp;utm_campaign=weekly\" target=\"_blank\" style=\"text-decoration:none\">"
        "<img src=\"https://cdn.example.com/img/" +
        id +
        ".jpg\" width=\"180\" height=\"120\" "
        "alt=\"Story " +
        id +
        "\" style=\"display:block;border:0;outline:none;"
        "text-decoration:none;border-radius:6px\"></a></td>"
        "<td valign=\"top\" style=\"font-family:Helvetica,Arial,sans-serif;font-size:15px;"
        "line-height:22px;color:#333333\">"
        "<h2 style=\"margin:0 0 8px 0;font-size:20px;line-height:26px;color:#111111;"
        "font-weight:bold\">Story number " +
        id +
        ": what changed this week</h2>"
        "<p style=\"margin:0 0 12px 0\">Prices for <b>spring</b> tickets fell by 12&nbsp;% "
        "while demand for <i>weekend trips</i> kept growing &mdash; here is what that means "
        "for your plans, and which routes are still cheap.</p>"
        "<p style=\"margin:0 0 12px 0\"><span style=\"color:#888888;font-size:12px\">"
        "5 min read &middot; Travel &amp; Leisure</span></p>"
        "<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">"
        "<tr><td style=\"border-radius:4px;background-color:#007AFF\">"
        "<a href=\"https://news.example.com/a/" +
        id +
        "\" style=\"display:inline-block;"
        "padding:8px 16px;font-size:14px;color:#ffffff;text-decoration:none\">"
        "Read more &rarr;</a></td></tr></table>"
        "</td></tr></table></td></tr>\n";
}

}  // namespace

std::string newsletter(std::size_t min_size) {
    // Ends with the outer and the 600-pixel inner table still open, ready for the article rows;
    // the footer closes both.
    std::string html =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">"
        "<title>This week in travel</title><style type=\"text/css\">"
        "body{margin:0;padding:0}table,td{border-collapse:collapse}"
        "img{border:0;height:auto;line-height:100%;outline:none;text-decoration:none}"
        "@media only screen and (max-width:600px){.col{width:100%!important}}"
        "</style><!--[if mso]><xml><o:OfficeDocumentSettings><o:PixelsPerInch>96"
        "</o:PixelsPerInch></o:OfficeDocumentSettings></xml><![endif]--></head>"
        "<body style=\"margin:0;padding:0;background-color:#f2f2f2\">"
        "<div style=\"display:none;max-height:0;overflow:hidden\">Cheap spring routes, "
        "and more&#8204;&nbsp;&#8204;&nbsp;</div>"
        "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
        "border=\"0\" style=\"background-color:#f2f2f2\"><tr><td align=\"center\">"
        "<table role=\"presentation\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\" "
        "border=\"0\" class=\"col\" style=\"width:600px;max-width:600px\">"
        "<tr><td style=\"padding:24px;background-color:#1C1C1E;color:#ffffff;"
        "font-family:Helvetica,Arial,sans-serif;font-size:24px\">This week in travel</td></tr>\n";
    // Built before the articles because the loop needs its length.
    const std::string footer =
        "<tr><td style=\"padding:24px;font-family:Helvetica,Arial,sans-serif;font-size:12px;"
        "color:#888888;text-align:center\">You get this newsletter because you subscribed at "
        "example.com.<br><a href=\"https://news.example.com/unsubscribe\" style=\"color:#888888"
        "\">Unsubscribe</a> &middot; &copy; 2024 Example Media</td></tr>"
        "</table></td></tr></table>"
        "<img src=\"https://t.example.com/open.gif\" width=\"1\" height=\"1\" alt=\"\">"
        "</body></html>";
    // Counting the footer here makes the finished mail, not just its rows, reach the minimum, with
    // less than one article to spare. When the head and footer alone are long enough, no article
    // is added.
    for (std::size_t n = 1; html.size() + footer.size() < min_size; ++n) append_article(html, n);
    html += footer;
    return html;
}

std::string prose(std::size_t min_size) {
    std::string html = "<html><body><h1>Minutes of the meeting</h1>\n";
    // The closing tags are not counted, so the result is at least 14 bytes over the minimum. A
    // minimum of 44 or less is met by the heading line alone and gives 58 bytes without a
    // paragraph.
    for (std::size_t n = 1; html.size() < min_size; ++n) {
        html += "<p>Item " + std::to_string(n) +
                ". The committee went through the figures of the last quarter once more and agreed "
                "that the <b>spring</b> schedule stays as it is, with the usual caveat that the "
                "numbers are provisional until the auditors have seen them. Questions went to "
                "<a href=\"mailto:office@example.org\">the office</a>; the full tables are on "
                "<a href=\"https://intranet.example.org/q/" +
                std::to_string(n) + "\">the intranet</a>.</p>\n";
    }
    return html + "</body></html>";
}

// The minimum counts base64 characters only; the line breaks and the markup around them come on
// top. The characters are pseudo-random and do not decode to a real JPEG.
std::string inline_image(std::size_t min_size) {
    std::string html =
        "<html><body><p>Hello, here is the photo from Saturday:</p><p><img alt=\"photo\" "
        "src=\"data:image/jpeg;base64,";
    static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // A fixed seed keeps the picture identical from run to run, so timings stay comparable.
    std::uint32_t state = 1;
    html.reserve(min_size + 256);
    for (std::size_t i = 0; i < min_size; ++i) {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32, which is well defined
        // and part of the generator.
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 21, because the lowest bits of such a generator repeat after very few
        // steps. The mask keeps the index within 0 to 63, so the string's terminator is never
        // picked. The first state is 1103527590, which shifts to 16838, masks to 6 and gives G.
        html.push_back(kBase64[(state >> 16) & 63]);
        // Breaks after every 76 characters, the MIME limit for a base64 line: a minimum of 100
        // gives one break, after the 76th character.
        if (i % 76 == 75) html += "\r\n";
    }
    return html + "\"></p><p>Best wishes,<br>Anna</p></body></html>";
}

}  // namespace skorvane::bench
