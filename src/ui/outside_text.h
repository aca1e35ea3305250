// Text that comes from outside the program (subjects, senders, bodies, names,
// hosts, the service's replies) on its way into a widget. Every label, tool
// tip and accessible text that shows such text takes it through here: it is
// shown exactly as written, never as markup, without the controls that would
// turn the text around it, and bounded in size.
#pragma once

#include <QString>
#include <QStringView>

namespace skorvane {

// The most UTF-16 units of one field (a subject, a sender, an address, a
// status line) a label, tool tip or accessible text is given.
inline constexpr qsizetype kMostFieldChars = 1000;
// The most UTF-16 units of text a text view (the reading pane, the raw-HTML
// window) is given.
inline constexpr qsizetype kMostViewChars = qsizetype{2} << 20;

// Whether `c` is one of the controls of bidirectional text (embeddings,
// overrides, isolates and the direction marks) that reorder what follows them.
bool is_bidi_control(char16_t c);

// `text` without bidirectional controls.
QString without_bidi_controls(QStringView text);

// `text` cut to at most `most` UTF-16 units, never inside a surrogate pair.
// Returns `text` itself when it fits.
QString bounded(QStringView text, qsizetype most);

// One field of outside text as a label or an accessible text shows it: without
// bidirectional controls, line breaks and other control characters as spaces,
// at most kMostFieldChars long ("…" at the end when cut).
QString field_text(QStringView text);

// Text of any origin as a tool tip: a tool tip renders markup, so the text is
// escaped into a rich-text paragraph that shows exactly `plain` (line breaks
// kept). Outside parts of it must have gone through field_text first. "" stays
// "" (no tool tip).
QString tip_text(const QString& plain);

}  // namespace skorvane
