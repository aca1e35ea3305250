/*
 * Builds new markup from the parsed tree instead of editing the input, so only listed elements and
 * attributes reach the result, their text and values escaped afresh. sanitize_html() walks the
 * tree in document order, asks keep_of() about each element and lets Writer append tags and text.
 * Writer puts each attribute through kept_attribute() and then the checks on links, styles and
 * image sources. Without a tree the walk does not start and `parsed` is not set.
 */
#include "text/html_sanitize.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "text/html_parse.h"
#include "text/html_tag_sets.h"

namespace skorvane {

namespace {

// Tags and content, the content without its tags, or neither: `nothing` drops the whole subtree.
enum class Keep { element, content_only, nothing };

// The elements kept are a list of their own, not the readers' sets of blocks:
// only what is known to be harmless stays.
Keep keep_of(GumboTag tag) {
    if (tag_sets::headings.contains(tag)) return Keep::element;
    switch (tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_SPAN:
        case GUMBO_TAG_P:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_B:
        case GUMBO_TAG_STRONG:
        case GUMBO_TAG_I:
        case GUMBO_TAG_EM:
        case GUMBO_TAG_U:
        case GUMBO_TAG_S:
        case GUMBO_TAG_STRIKE:
        case GUMBO_TAG_SMALL:
        case GUMBO_TAG_BIG:
        case GUMBO_TAG_SUB:
        case GUMBO_TAG_SUP:
        case GUMBO_TAG_FONT:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_TT:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_A:
        case GUMBO_TAG_IMG:
            return Keep::element;
        // These go with everything inside them; if only the tags went, the text of a script or
        // style sheet would show up as message text.
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_BASE:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FRAME:
        case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_PARAM:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_SOURCE:
        case GUMBO_TAG_TRACK:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_MAP:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_MATH:
            return Keep::nothing;
        default:
            // A tag not listed above loses only its own markup and its children are judged in
            // turn: <section><p>x</p></section> becomes <p>x</p>.
            return Keep::content_only;
    }
}

// Covers the void elements that keep_of() keeps; one added there belongs here too, or it gets an
// end tag, and browsers read </br> as a second break.
bool void_element(GumboTag tag) {
    return tag == GUMBO_TAG_BR || tag == GUMBO_TAG_HR || tag == GUMBO_TAG_IMG;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast matters: tolower() is undefined for a negative char, which UTF-8 bytes can be.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The scheme of `url` in lower case, control characters and spaces that a
// browser would skip left out ("java\tscript:" is "javascript:"); "" when
// there is none.
std::string scheme_of(std::string_view url) {
    std::string scheme;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20) continue;
        if (c == ':') return lower(scheme);
        // A character no scheme can hold ends the search, so the colon in "/a:b" does not make
        // one.
        if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
        scheme += c;
    }
    return {};
}

// A relative address has no scheme and is refused as well; the caller then leaves out the href
// while the link's text stays.
bool safe_link(std::string_view url) {
    const std::string scheme = scheme_of(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// A style that can only colour and space: no fetch (url(), @import, image
// functions), no expressions, no escapes that would hide either.
bool safe_style(std::string_view style) {
    const std::string s = lower(style);
    for (const char* bad :
         {"url", "import", "expression", "image", "\\", "behavior", "binding", "javascript"}) {
        // Matches anywhere in the value and rejects the style as a whole: "color:red;
        // background-image:none" loses its colour too.
        if (s.find(bad) != std::string::npos) return false;
    }
    return true;
}

// Expects `name` in lower case. Names in neither list, such as onclick, class or id, are dropped.
bool kept_attribute(GumboTag tag, std::string_view name) {
    static const char* const anywhere[] = {"align", "valign", "dir",     "title",
                                           "width", "height", "bgcolor", "style"};
    if (std::find(std::begin(anywhere), std::end(anywhere), name) != std::end(anywhere)) return true;
    switch (tag) {
        case GUMBO_TAG_A:
            return name == "href";
        case GUMBO_TAG_IMG:
            return name == "src" || name == "alt" || name == "border";
        case GUMBO_TAG_FONT:
            return name == "color" || name == "size" || name == "face";
        case GUMBO_TAG_TABLE:
            return name == "border" || name == "cellpadding" || name == "cellspacing";
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            return name == "colspan" || name == "rowspan" || name == "nowrap";
        case GUMBO_TAG_OL:
            return name == "start" || name == "type";
        case GUMBO_TAG_UL:
        case GUMBO_TAG_LI:
            return name == "type";
        default:
            return false;
    }
}

// Serves text and attribute values alike, hence the quote. The parser has already decoded
// references, so text sent as &lt;b&gt; arrives here as <b> and would turn into a tag if written
// unescaped.
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\0':
                break;
            default:
                out += c;
        }
    }
}

// Appends to the result it was given and counts its images; it holds a reference, so the result
// must outlive it.
class Writer {
public:
    explicit Writer(SanitizedHtml& result) : result_(result) {}

    void start(const GumboElement& element) {
        std::string& out = result_.html;
        out += '<';
        out += gumbo_normalized_tagname(element.tag);
        bool image_source = false;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const std::string name = lower(attribute->name);
            const std::string_view value = attribute->value;
            if (!kept_attribute(element.tag, name)) continue;
            if (name == "href" && !safe_link(value)) continue;
            if (name == "style" && !safe_style(value)) continue;
            if (name == "src") {
                // Only a source inside the message itself (cid:) is written. Any other is left
                // out, so showing the result does not fetch it.
                if (scheme_of(value) != "cid") continue;
                image_source = true;
            }
            out += ' ';
            out += name;
            out += "=\"";
            append_escaped(out, value);
            out += '"';
        }
        // Counted once per image, after all its attributes: without a cid source it is a remote
        // one, and its tag is still written, with alt and size.
        if (element.tag == GUMBO_TAG_IMG) ++(image_source ? result_.inline_images : result_.remote_images);
        out += '>';
    }

    // To be called with the element given to start(), once its children are written.
    void end(const GumboElement& element) {
        if (void_element(element.tag)) return;
        result_.html += "</";
        result_.html += gumbo_normalized_tagname(element.tag);
        result_.html += '>';
    }

    void text(std::string_view text) { append_escaped(result_.html, text); }

private:
    SanitizedHtml& result_;
};

}  // namespace

SanitizedHtml sanitize_html(std::string_view html) {
    SanitizedHtml result;
    // Owns the nodes and strings the walk reads, so it has to live until the walk is done.
    const HtmlParse parse(html, html_memory_limit(html.size()));
    const GumboNode* document = parse.document();
    if (!document) return result;
    result.parsed = true;
    // Only a first guess at the size: escaping can make the output longer than the input.
    result.html.reserve(html.size());
    Writer writer(result);

    // The walk keeps its own stack: nesting never reaches the call stack.
    struct Step {
        const GumboNode* node;
        // Where to go on once the child before it has been dealt with.
        unsigned next_child = 0;
        bool written = false;  // its tags are written (not only its content)
    };
    std::vector<Step> stack;
    // The document node has no tags of its own, so `written` stays false.
    stack.push_back({document});
    while (!stack.empty()) {
        Step& step = stack.back();
        const GumboNode* node = step.node;
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT) children = &node->v.element.children;
        if (children && step.next_child < children->length) {
            // The index moves on before anything is pushed: push_back() below may reallocate the
            // stack and leave `step` dangling, so it is not used after that.
            const auto* child = static_cast<const GumboNode*>(children->data[step.next_child++]);
            switch (child->type) {
                case GUMBO_NODE_TEXT:
                case GUMBO_NODE_WHITESPACE:
                case GUMBO_NODE_CDATA:
                    writer.text(child->v.text.text);
                    break;
                case GUMBO_NODE_ELEMENT: {
                    const GumboElement& element = child->v.element;
                    // SVG and MathML elements are dropped with their content, even where their tag
                    // name is also an HTML one.
                    const Keep keep =
                        element.tag_namespace == GUMBO_NAMESPACE_HTML ? keep_of(element.tag) : Keep::nothing;
                    if (keep == Keep::nothing) break;
                    const bool written = keep == Keep::element;
                    if (written) writer.start(element);
                    stack.push_back({child, 0, written});
                    break;
                }
                default:  // comments, the doctype, templates
                    break;
            }
            // Back to the top of the stack, which is now the child if one was pushed; this makes
            // the walk depth first.
            continue;
        }
        // Reached once no children are left, so end tags nest properly: <p>a<b>c</b></p> closes b
        // before p. Only elements are pushed with `written` set, so v.element is the valid member
        // here.
        if (step.written) writer.end(node->v.element);
        stack.pop_back();
    }
    return result;
}

}  // namespace skorvane
