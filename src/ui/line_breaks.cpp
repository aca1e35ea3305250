#include "ui/line_breaks.h"

#include <optional>

#include <QTextBoundaryFinder>

namespace skorvane {

namespace {

constexpr char16_t zero_width_space = 0x200B;

// The ends of a line: each begins a block of its own in a text document.
bool ends_line(char16_t c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// A break opportunity after `c`. Spaces that do not break (no-break, figure
// and narrow no-break spaces) are not; other opportunities Qt knows (after a
// hyphen, between ideographs) are left out: one added where it was not needed
// costs nothing.
bool breaks_after(char16_t c) {
    if (c < 0x80) return c == u' ' || c == u'\t';
    if (c == zero_width_space || c == QChar::LineSeparator) return true;
    if (c == 0x00A0 || c == 0x2007 || c == 0x202F) return false;
    return QChar::category(c) == QChar::Separator_Space;
}

}  // namespace

BreakableText breakable(QStringView text) {
    BreakableText out;
    out.text.reserve(text.size() + text.size() / kMostUnbrokenRun + 1);
    // Made on the first long run outside the Latin letters only: ordinary
    // text never needs it.
    std::optional<QTextBoundaryFinder> clusters;
    const auto between_clusters = [&](qsizetype i) {
        // Below U+0300 there are no combining marks, surrogates or joiners:
        // any two characters there are two clusters ("\r\n" never comes here).
        if (text[i - 1].unicode() < 0x300 && text[i].unicode() < 0x300) return true;
        if (!clusters) clusters.emplace(QTextBoundaryFinder::Grapheme, text.data(), text.size(), nullptr, 0);
        clusters->setPosition(i);
        return clusters->isAtBoundary();
    };
    qsizetype copied = 0;  // text before this is in out.text
    qsizetype run = 0;     // units since the last break opportunity
    qsizetype line = 0;    // units of the line since the last block began
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (ends_line(c)) {
            run = line = 0;
            continue;
        }
        // A run that ends here, before a space, is not made longer by it.
        const bool run_full = run >= kMostUnbrokenRun && !breaks_after(c);
        const bool cut_line =
            run_full ? line >= kMostBlockCharsWithAddedBreaks : run == 0 && line >= kMostBlockChars;
        if ((cut_line || run_full) && between_clusters(i)) {
            out.text.append(text.sliced(copied, i - copied));
            copied = i;
            out.added.push_back(out.text.size());
            out.text += QChar(cut_line ? char16_t{QChar::ParagraphSeparator} : zero_width_space);
            run = 0;
            if (cut_line) line = 0;
        }
        ++line;
        run = breaks_after(c) ? 0 : run + 1;
    }
    out.text.append(text.sliced(copied));
    return out;
}

}  // namespace skorvane
