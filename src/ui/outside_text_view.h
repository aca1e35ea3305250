// A read-only view of long outside text: a message's body in the reading pane,
// its raw HTML in the HTML window.
//
// It is given at most kMostViewChars of the text, with a short note at the end
// when that was not all, and lays it out in time linear in its length however
// long its lines are (see line_breaks.h). What it adds for that, and the note,
// never reach the clipboard: a selection copies the text's own characters.
#pragma once

#include <vector>

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>

namespace skorvane {

class OutsideTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit OutsideTextView(QWidget* parent = nullptr);

    // Shows `text` in place of what was shown, from its start. When it is cut,
    // the note says how much of how much is shown, followed by `when_cut`.
    void show_text(QStringView text, const QString& when_cut = {});
    // What is shown of the text, as copying all of it gives it.
    QString shown_text() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The text's own characters between the document positions `from` and `to`.
    QString _text_between(int from, int to) const;

    // Document positions of the characters added, ascending.
    std::vector<int> added_;
    // Where the note begins (or the document ends); -1 once something other
    // than show_text has changed the document.
    int text_end_ = 0;
    bool filling_ = false;
};

// What follows the note of a message's text or HTML that is cut: where to
// read all of it.
inline const QString kWholeMessageHint = QStringLiteral(" — сохраните письмо, чтобы прочитать его целиком");

// "Показано 2 МБ из 31 МБ": how much of `whole` is `shown`, in UTF-8.
QString cut_note(QStringView shown, QStringView whole);

}  // namespace skorvane
