// Text made quick to lay out in a text view, whatever the length of its lines.
//
// Wrapping at word boundaries, or anywhere when a word does not fit, Qt looks
// for a break opportunity up to the end of the line for every line it makes:
// the time goes with the square of a line without one (a megabyte of base64
// or of minified HTML takes minutes). And QPlainTextEdit lays a block out
// whole as soon as any part of it is on screen. So the text a view is given
// has a break opportunity at least every kMostUnbrokenRun units, and lines
// much longer than a screenful are cut into blocks.
#pragma once

#include <vector>

#include <QString>
#include <QStringView>

namespace skorvane {

// The most UTF-16 units in a row without a break opportunity.
inline constexpr qsizetype kMostUnbrokenRun = 200;
// The length from which a line is cut into blocks, at its next break
// opportunity.
inline constexpr qsizetype kMostBlockChars = 4096;
// The length from which a line is cut where a break is added: every line of
// it scans up to the next break, so such a block costs more for its length.
// A break added there ends a line on screen anyway.
inline constexpr qsizetype kMostBlockCharsWithAddedBreaks = 1024;

struct BreakableText {
    QString text;
    // Where `text` has a character of its own, not from the original: indices
    // in `text`, ascending.
    std::vector<qsizetype> added;
};

// `text` with U+200B ZERO WIDTH SPACE before the unit that would make a run
// without a break opportunity longer than kMostUnbrokenRun, or U+2029
// PARAGRAPH SEPARATOR there once the line has gone on for
// kMostBlockCharsWithAddedBreaks; and U+2029 after a space once it has gone on
// for kMostBlockChars. Only between grapheme clusters: never inside a
// surrogate pair, a combining sequence or an emoji sequence; a cluster longer
// than the run is left whole.
BreakableText breakable(QStringView text);

}  // namespace skorvane
