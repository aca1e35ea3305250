/*
 * Shows long text cut to a limit and gives it back without what was put in for display. show_text
 * fills the document and records where the added characters sit and where the text ends, both as
 * document positions. Copying and shown_text go through _text_between, which uses that record to
 * leave out the additions and the note. A change made outside show_text voids the record, and both
 * then fall back to the plain QPlainTextEdit behaviour.
 */
#include "ui/outside_text_view.h"

#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/line_breaks.h"
#include "ui/outside_text.h"

namespace skorvane {

namespace {

qsizetype utf8_size(QStringView text) {
    qsizetype size = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // A surrogate pair is four bytes, two for each half.
        size += u < 0x80 ? 1 : (u < 0x800 || QChar::isSurrogate(u)) ? 2 : 3;
    }
    return size;
}

// "2,4 МБ", "31 МБ", "640 КБ": tenths only where they tell something. Rounded
// up when `up`, to the nearest otherwise.
QString size_words(qsizetype bytes, bool up = false) {
    // Below 10 one decimal is kept: 9.97 MB becomes round(99.7) / 10 = 10.0, printed "10,0" and
    // cut to "10".
    const bool megabytes = bytes >= (qsizetype{1} << 20);
    const double amount = static_cast<double>(bytes) / static_cast<double>(megabytes ? 1 << 20 : 1 << 10);
    const double scale = amount < 10 ? 10 : 1;
    const double rounded = (up ? std::ceil(amount * scale) : std::round(amount * scale)) / scale;
    QString number = QLocale(QLocale::Russian).toString(rounded, 'f', scale > 1 ? 1 : 0);
    if (number.endsWith(QStringLiteral(",0"))) number.chop(2);
    return number + (megabytes ? QStringLiteral(" МБ") : QStringLiteral(" КБ"));
}

}  // namespace

// With 2 MB shown of 2.01 MB both sizes round to "2 МБ"; rounding the whole up gives ceil(20.1) /
// 10, so the note says "2,1 МБ".
QString cut_note(QStringView shown, QStringView whole) {
    const QString part = size_words(utf8_size(shown));
    QString all = size_words(utf8_size(whole));
    // Never "2 МБ из 2 МБ" when a little is left out.
    if (all == part) all = size_words(utf8_size(whole), true);
    return QStringLiteral("Показано ") + part + QStringLiteral(" из ") + all;
}

OutsideTextView::OutsideTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        // show_text's own edits raise this signal too, and must not wipe the positions it has just
        // recorded.
        if (filling_) return;
        added_.clear();
        text_end_ = -1;
    });
}

void OutsideTextView::show_text(QStringView text, const QString& when_cut) {
    const QString shown = bounded(text, kMostViewChars);
    BreakableText view_text = breakable(shown);
    // The document keeps "\r\n" as one block break: its positions count it once.
    added_.clear();
    added_.reserve(view_text.added.size());
    // Turns string indexes into document positions: in "a\r\nb" the b has index 3 but position 2.
    // Only the next entry of the list is compared, so it has to be ascending.
    int position = 0;
    auto added = view_text.added.cbegin();
    for (qsizetype i = 0; i < view_text.text.size(); ++i, ++position) {
        if (added != view_text.added.cend() && *added == i) {
            added_.push_back(position);
            ++added;
        }
        if (view_text.text[i] == u'\r' && i + 1 < view_text.text.size() && view_text.text[i + 1] == u'\n')
            ++i;
    }
    // Taken before the note is appended, so the note lies past the end and is never copied.
    text_end_ = position;
    if (shown.size() < text.size())
        view_text.text += QStringLiteral("\n\n") + cut_note(shown, text) + when_cut;

    filling_ = true;
    clear();
    insertPlainText(view_text.text);
    // Inserting leaves the cursor at the end; this brings the view back to the start.
    moveCursor(QTextCursor::Start);
    filling_ = false;
}

QString OutsideTextView::shown_text() const {
    if (text_end_ < 0) return toPlainText();
    return _text_between(0, text_end_);
}

QString OutsideTextView::_text_between(int from, int to) const {
    // A selection reaching into the note is cut at the text's end; one wholly inside it gives an
    // empty string.
    to = std::min(to, text_end_);
    if (from >= to) return {};
    QTextCursor range(document());
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    // One character for each position, a block break as U+2029.
    const QString raw = range.selectedText();
    QString out;
    out.reserve(raw.size());
    // Starts at the first added character at or after `from`, then moves along the list in step
    // with p.
    auto added = std::lower_bound(added_.cbegin(), added_.cend(), from);
    for (int p = from; p < to && p - from < raw.size(); ++p) {
        if (added != added_.cend() && *added == p) {
            ++added;
            continue;
        }
        const QChar c = raw[p - from];
        out += c == QChar::ParagraphSeparator ? QChar(u'\n') : c;
    }
    return out;
}

QMimeData* OutsideTextView::createMimeDataFromSelection() const {
    if (text_end_ < 0) return QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor selection = textCursor();
    auto* data = new QMimeData;
    // Only plain text is offered, and the caller takes ownership of the object.
    data->setText(_text_between(selection.selectionStart(), selection.selectionEnd()));
    return data;
}

}  // namespace skorvane
