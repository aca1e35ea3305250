/*
 * Builds HTML inputs of a requested size by repeating a small piece of markup between an optional
 * head and tail. The table in hostile_families pairs a name and a readable shape with a generator;
 * most generators go through fixed, for one unchanging piece, or repeated, for a piece that
 * depends on its index. The index mostly serves to make ids or attribute names distinct, which
 * keeps the parser from treating the repetitions as duplicates. Nothing is generated until a
 * caller calls make, and the same size gives the same bytes each time.
 */
#include "hostile_mail.h"

#include <string>

namespace skorvane::bench {

namespace {

// `head`, then `unit(i)` for i = 0, 1, ... until at least `size` bytes, then `tail`.
template <typename Unit>
std::string repeated(std::size_t size, Unit unit, std::string head = "", const std::string& tail = "") {
    std::string html = std::move(head);
    // The tail counts towards the size. For size 10, a unit of 4 bytes and a tail of 2, the loop
    // stops at 8 and the result has exactly 10 bytes; otherwise it overshoots by less than one
    // unit. A unit must not be empty, or the loop would never end. A head that is already long
    // enough gets no units.
    for (std::size_t i = 0; html.size() + tail.size() < size; ++i) html += unit(i);
    return html + tail;
}

std::string fixed(std::size_t size, const std::string& piece, std::string head = "",
                  const std::string& tail = "") {
    // The lambda refers to piece without copying it, which holds because repeated finishes before
    // this call returns.
    return repeated(
        size, [&piece](std::size_t) { return piece; }, std::move(head), tail);
}

// The ids keep the elements distinct. An HTML parser remembers at most three identical formatting
// elements for reopening, so plain <b> tags would not pile up in that list.
std::string bold_with_ids(std::size_t first, std::size_t count) {
    std::string html;
    for (std::size_t i = 0; i < count; ++i) html += "<b id=" + std::to_string(first + i) + ">";
    return html;
}

std::string attributes(std::size_t count) {
    std::string html;
    // Each attribute brings its own leading space, so the result can directly follow a tag name:
    // two of them give " a0=0 a1=1".
    for (std::size_t i = 0; i < count; ++i) html += " a" + std::to_string(i) + "=" + std::to_string(i);
    return html;
}

// Nested to just below the parser's limits (ParserLimits): 62 blocks, then 62
// formatting elements that stay open.
std::string just_below_the_limits() {
    std::string html;
    for (int i = 0; i < 62; ++i) html += "<div>";
    return html + bold_with_ids(0, 62);
}

}  // namespace

// The lambdas capture nothing, which lets them convert to the plain function pointer in make.
const std::vector<HostileFamily>& hostile_families() {
    static const std::vector<HostileFamily> all = {
        {"reconstruction", "<p> + 400 x <b id=N> + </p>x",
         [](std::size_t n) {
             // The first unit uses ids 0 to 399, the second 400 to 799, so none repeats in the
             // document. </p> leaves the <b> elements unclosed, and the x after it makes the
             // parser reopen them.
             return repeated(n, [](std::size_t i) { return "<p>" + bold_with_ids(i * 400, 400) + "</p>x"; });
         }},
        {"reopened_paragraphs", "<p><font color=red>a</p>b",
         [](std::size_t n) { return fixed(n, "<p><font color=red>a</p>b"); }},
        {"reopened_at_limit", "<p> + 62 x <b id=N> + </p>, then <p>x</p>",
         [](std::size_t n) { return fixed(n, "<p>x</p>", "<p>" + bold_with_ids(0, 62) + "</p>"); }},
        {"deep_div", "<div>x (never closed)", [](std::size_t n) { return fixed(n, "<div>x "); }},
        {"deep_b", "<b>x (never closed)", [](std::size_t n) { return fixed(n, "<b>x "); }},
        {"deep_svg", "<svg> + <g>x", [](std::size_t n) { return fixed(n, "<g>x", "<svg>"); }},
        {"deep_template", "<template>x", [](std::size_t n) { return fixed(n, "<template>x"); }},
        {"depth_at_limit_text", "124 open elements, then text",
         [](std::size_t n) { return fixed(n, "lorem ipsum dolor ", just_below_the_limits()); }},
        {"depth_at_limit_tags", "124 open elements, then <p>x</p>",
         [](std::size_t n) { return fixed(n, "<p>x</p>", just_below_the_limits()); }},
        {"misnested", "<b><i>x</b>y</i>", [](std::size_t n) { return fixed(n, "<b><i>x</b>y</i>"); }},
        {"misnested_ids", "<b id=N><i id=N>x</b>y</i>",
         [](std::size_t n) {
             return repeated(n, [](std::size_t i) {
                 const std::string id = std::to_string(i);
                 // </b> arrives while the <i> inside it is still open, so the parser has to split
                 // and reopen the <i> for the y.
                 return "<b id=" + id + "><i id=" + id + ">x</b>y</i>";
             });
         }},
        {"adoption_agency", "<b id=N><div>x",
         [](std::size_t n) {
             return repeated(n, [](std::size_t i) { return "<b id=" + std::to_string(i) + "><div>x"; });
         }},
        {"adoption_close", "3000 x <b id=N><div>, then </b>x",
         [](std::size_t n) {
             std::string head;
             // The head comes to 46,890 bytes: 12 fixed characters and one to four digits per
             // pair. At 1 MiB nearly everything is therefore the repeated </b>x, with each </b>
             // meeting a <b> that has a block open inside it.
             for (int i = 0; i < 3000; ++i) head += "<b id=" + std::to_string(i) + "><div>";
             return fixed(n, "</b>x", head);
         }},
        {"fostered_text", "<table><tr><td>a</td> + text",
         [](std::size_t n) { return fixed(n, "lorem ipsum ", "<table><tr><td>a</td>"); }},
        {"fostered_formatting", "<table> + <b id=N>x",
         [](std::size_t n) {
             return repeated(
                 n, [](std::size_t i) { return "<b id=" + std::to_string(i) + ">x"; }, "<table>");
         }},
        {"table_storm", "<table>x", [](std::size_t n) { return fixed(n, "<table>x"); }},
        {"nested_cells", "<table><tr><td>x", [](std::size_t n) { return fixed(n, "<table><tr><td>x"); }},
        {"select_options", "<select> + <option>x",
         [](std::size_t n) { return fixed(n, "<option>x", "<select>"); }},
        {"select_storm", "<select><option>x", [](std::size_t n) { return fixed(n, "<select><option>x"); }},
        {"many_attributes", "<p a0=0 a1=1 ...>",
         [](std::size_t n) {
             // A single start tag: the tail that closes it comes after the last attribute. The
             // names differ because a parser drops a repeated attribute name.
             return repeated(
                 n, [](std::size_t i) { return " a" + std::to_string(i) + "=1"; }, "<p", ">x");
         }},
        {"attributes_at_limit", "<p + 64 attributes>x",
         [](std::size_t n) { return fixed(n, "<p" + attributes(64) + ">x"); }},
        {"merged_attributes", "<body aN=1>",
         [](std::size_t n) {
             // A further <body> tag opens no new element; its attributes are added to the existing
             // body where the name is not there yet. Distinct names make each tag add one.
             return repeated(
                 n, [](std::size_t i) { return "<body a" + std::to_string(i) + "=1>"; }, "<body>x");
         }},
        {"unclosed_comment", "<!-- + <p>text", [](std::size_t n) { return fixed(n, "<p>text ", "<!--"); }},
        {"unclosed_attribute", "<p title=' + <p>text",
         [](std::size_t n) { return fixed(n, "<p>text ", "<p title='"); }},
        {"entities", "&amp;&lt;&#x41;&eacute",
         [](std::size_t n) { return fixed(n, "&amp;&lt;&#x41;&eacute"); }},
        {"unknown_entities", "&notanentityatall",
         [](std::size_t n) { return fixed(n, "&notanentityatall"); }},
        {"dense_headings", "<h1>x", [](std::size_t n) { return fixed(n, "<h1>x"); }},
        {"script_end_tags", "<script> + </scr", [](std::size_t n) { return fixed(n, "</scr", "<script>"); }},
        {"nul_bytes", "NUL", [](std::size_t n) { return std::string(n, '\0'); }},
    };
    return all;
}

}  // namespace skorvane::bench
