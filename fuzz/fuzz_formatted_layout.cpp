// Any bytes at all go in as a message's HTML body: the sanitiser's kept form,
// whatever it is, is laid out by a text document at the formatted view's width
// within the fuzzer's time limit and memory limit, to a height of at least 0. What it keeps has no event
// handler and no title, no function in a style but a colour's rgb(), and a
// refused body keeps nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>

#include "text/html_sanitize.h"

namespace {

QGuiApplication* application = nullptr;

bool starts_with(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Whether every parenthesis of a style opens rgb() or rgba().
bool only_colour_functions(std::string_view style) {
    for (std::size_t at = style.find('('); at != std::string_view::npos; at = style.find('(', at + 1)) {
        const std::string_view before = style.substr(0, at);
        const auto ends = [&](std::string_view end) {
            return before.size() >= end.size() && before.substr(before.size() - end.size()) == end;
        };
        if (!ends("rgb") && !ends("rgba")) return false;
    }
    return true;
}

// Whether every attribute of every tag in `html` is one that may stay: text
// has its '<' escaped and values their quotes, so tags and attributes are
// found by their characters alone.
bool attributes_allowed(std::string_view html) {
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const std::size_t end = html.find('>', at);
        if (end == std::string_view::npos) return false;
        const std::string_view tag = html.substr(at + 1, end - at - 1);
        std::size_t i = tag.find(' ');
        while (i != std::string_view::npos && i < tag.size()) {
            const std::size_t equals = tag.find("=\"", i);
            if (equals == std::string_view::npos) return false;
            const std::string_view name = tag.substr(i + 1, equals - i - 1);
            const std::size_t close = tag.find('"', equals + 2);
            if (close == std::string_view::npos) return false;
            const std::string_view value = tag.substr(equals + 2, close - equals - 2);
            if (starts_with(name, "on") || name == "title") return false;
            if (name == "style" && !only_colour_functions(value)) return false;
            i = close + 1 < tag.size() ? close + 1 : std::string_view::npos;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Fonts need an application; no screen is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const skorvane::SanitizedHtml clean = skorvane::sanitize_html(html);
    if (!clean.parsed) {
        if (!clean.html.empty()) std::abort();
        return 0;
    }
    if (clean.too_costly) std::abort();
    if (!attributes_allowed(clean.html)) std::abort();

    QTextDocument document;
    document.setHtml(QString::fromUtf8(clean.html.data(), static_cast<qsizetype>(clean.html.size())));
    document.setTextWidth(600);
    const QSizeF laid_out = document.documentLayout()->documentSize();
    // A picture of the message given a width alone is scaled by proportions it
    // has only once the view has it: until then its height is nonsense.
    if (!(laid_out.height() >= 0) && clean.html.find("src=\"cid:") == std::string::npos) std::abort();
    return 0;
}
