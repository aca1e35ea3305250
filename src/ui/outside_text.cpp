#include "ui/outside_text.h"

#include <algorithm>

#include <Qt>
#include <QTextDocument>

namespace skorvane {

bool is_bidi_control(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

QString without_bidi_controls(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!is_bidi_control(c.unicode())) out += c;
    return out;
}

QString bounded(QStringView text, qsizetype most) {
    if (text.size() <= most) return text.toString();
    qsizetype end = most;
    if (end > 0 && text[end - 1].isHighSurrogate()) --end;
    return text.first(end).toString();
}

QString field_text(QStringView text) {
    // Bidirectional controls would go on reordering the rest of a line past the
    // field; a line break would make one field look like two.
    QString out;
    out.reserve(std::min(text.size(), kMostFieldChars + 1));
    for (const QChar c : text) {
        if (is_bidi_control(c.unicode())) continue;
        const bool control = c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                             c == QChar::ParagraphSeparator;
        out += control ? QChar(u' ') : c;
        if (out.size() > kMostFieldChars) {
            out.truncate(kMostFieldChars - 1);
            if (out.back().isHighSurrogate()) out.chop(1);
            out += QChar(0x2026);
            break;
        }
    }
    return out;
}

QString tip_text(const QString& plain) {
    if (plain.isEmpty()) return {};
    // convertFromPlainText escapes every character that markup is made of and
    // wraps the result in <p>, so the tool tip is always read as rich text,
    // whatever `plain` starts with.
    return Qt::convertFromPlainText(plain, Qt::WhiteSpaceNormal);
}

}  // namespace skorvane
