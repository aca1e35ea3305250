// A label that ends text too long for its space with "…" instead of cutting it
// off mid-letter, and shows the whole text as its tool tip then. text() keeps
// the whole text.
//
// It shows one line unless told to show more: then the text is broken between
// words onto up to that many lines, and the last one ends with "…" when the
// text needs more.
#pragma once

#include <QHash>
#include <QLabel>
#include <QStringList>

namespace skorvane {

class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;

    void set_max_lines(int lines);
    int max_lines() const { return max_lines_; }
    // Whether the label asks its layout for the width its text wants (its
    // longest line when broken onto the most lines it may use), or only for
    // its minimum, taking whatever width it is given. Asks by default.
    void set_asks_for_width(bool asks);
    // What follows `separator` in the text is never broken up: a break, if
    // one is needed there, comes before the separator ("Входящие (3)" and
    // "• 2 новых" on two lines, never "… • 2" and "новых").
    void keep_together_after(const QString& separator);

    // A plain text the tool tip always carries, under the whole text when
    // that is cut short ("" for none).
    void set_tip_detail(const QString& detail);

    // The lines as painted at the label's present width, "…" included.
    QStringList shown_lines() const;
    // True when the whole text is on screen, nothing left out for the "…".
    bool shows_whole_text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid {
        QStringList lines;
        bool elided = false;
    };
    // The text laid out in `width` pixels.
    Laid _lay_out(int width) const;
    Laid _lay_out_anew(int width) const;
    int _height_of(int lines) const;
    // The whole text as the tool tip when `elided`, and the detail.
    void _show_tip(bool elided);
    // The text as it is laid out: one paragraph, its unbreakable parts bound.
    QString _layout_text() const;

    int max_lines_ = 1;
    bool asks_for_width_ = true;
    QString together_after_;
    QString tip_detail_;
    // The width sizeHint() asks for, and the text laid out at the widths asked
    // about (layouts ask for the same few again and again), kept for the text
    // and font they were found for.
    mutable QString laid_for_;
    mutable int wanted_width_ = -1;
    mutable QHash<int, Laid> laid_;
};

}  // namespace skorvane
