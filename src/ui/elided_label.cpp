/*
 * Lays out the label's text for a given width, paints it, and answers the layout's size questions
 * from the same result. _lay_out() keeps results by width in laid_ and leaves new widths to
 * _lay_out_anew(), so painting, heightForWidth() and shown_lines() agree on the breaks. What is
 * kept holds for one text, font, line limit and separator: a new text is noticed through
 * laid_for_, and the setters and changeEvent() clear the rest. With a single line allowed, the
 * heights come from QLabel.
 */
#include "ui/elided_label.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include "ui/outside_text.h"

namespace skorvane {

namespace {

constexpr QChar no_break_space(0x00A0);

}  // namespace

QString ElidedLabel::_layout_text() const {
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Also makes the scan below end: past this point the separator has at least one sign that is
    // not a space.
    if (together_after_.trimmed().isEmpty()) return shown;
    // From the separator's first sign up to the next separator, every space
    // binds; the spaces in front of the separator stay places to break.
    qsizetype lead = 0;
    while (together_after_[lead] == QLatin1Char(' ')) ++lead;
    // With " • " as separator, "Входящие (3) • 2 новых" matches at 12 and lead is 1. The spaces at
    // 14 and 16 are bound, and the one at 12 stays a place to break.
    for (qsizetype at = shown.indexOf(together_after_); at >= 0;) {
        const qsizetype next = shown.indexOf(together_after_, at + together_after_.size());
        const qsizetype end = next < 0 ? shown.size() : next;
        for (qsizetype i = at + lead; i < end; ++i)
            if (shown[i] == QLatin1Char(' ')) shown[i] = no_break_space;
        at = next;
    }
    return shown;
}

void ElidedLabel::keep_together_after(const QString& separator) {
    together_after_ = separator;
    // The separator moves the places to break, so both the kept layouts and the width found from
    // them are out of date.
    laid_.clear();
    wanted_width_ = -1;
    updateGeometry();
    update();
}

void ElidedLabel::set_max_lines(int lines) {
    // Zero and negative limits count as one line, which the comparisons with 1 elsewhere rely on.
    max_lines_ = std::max(1, lines);
    laid_.clear();
    wanted_width_ = -1;
    updateGeometry();
    update();
}

void ElidedLabel::set_asks_for_width(bool asks) {
    // Nothing kept is cleared: the flag changes which width sizeHint() reports, not how the text
    // breaks.
    asks_for_width_ = asks;
    updateGeometry();
}

ElidedLabel::Laid ElidedLabel::_lay_out(int width) const {
    // Setting the text does not pass through this class, so a change is found by comparison on the
    // next use.
    if (laid_for_ != text()) {
        laid_.clear();
        wanted_width_ = -1;
        laid_for_ = text();
    }
    if (const auto known = laid_.constFind(width); known != laid_.constEnd()) return *known;
    // Keeps the table small while a window is resized or sizeHint() tries many widths. It is
    // emptied whole, and the width asked for is then laid out again.
    if (laid_.size() > 64) laid_.clear();
    Laid laid = _lay_out_anew(width);
    laid_.insert(width, laid);
    return laid;
}

ElidedLabel::Laid ElidedLabel::_lay_out_anew(int width) const {
    const QFontMetrics metrics = fontMetrics();
    if (max_lines_ == 1) {
        // The single line takes text() as it is, without _layout_text(), so the separator has no
        // effect here. The width is kept from going negative when margins exceed the space.
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width));
        return {{shown}, shown != text()};
    }
    const QString whole = _layout_text();
    if (whole.isEmpty()) return {};
    Laid laid;
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < max_lines_; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1, width));
        // If the text ends before this line, createLine() gives an invalid line, the loop stops
        // and `elided` stays false.
        if (i == max_lines_ - 1) {
            // The last line takes the rest, ended with "…" when it does not fit.
            const QString rest = whole.mid(line.textStart()).trimmed();
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, std::max(0, width));
            // Compared with the trimmed rest, so spaces lost at the ends do not count as text cut
            // off.
            laid.elided = shown != rest;
            laid.lines << shown;
            break;
        }
        laid.lines << whole.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // The bound spaces have done their work once the lines are broken. Any no-break space the text
    // itself had becomes an ordinary one as well.
    for (QString& line : laid.lines) line.replace(no_break_space, QLatin1Char(' '));
    return laid;
}

int ElidedLabel::_height_of(int lines) const {
    const QFontMetrics metrics = fontMetrics();
    // The gap between lines counts only between them: with height 16 and spacing 18, three lines
    // take 16 + 2 * 18 = 52.
    return lines <= 0 ? metrics.height() : metrics.height() + (lines - 1) * metrics.lineSpacing();
}

QStringList ElidedLabel::shown_lines() const {
    return _lay_out(contentsRect().width()).lines;
}

bool ElidedLabel::shows_whole_text() const {
    return !_lay_out(contentsRect().width()).elided;
}

QSize ElidedLabel::minimumSizeHint() const {
    // However narrow, the label still shows how its text begins.
    const QString least = text().isEmpty() ? QString() : text().left(1) + QStringLiteral("…");
    const QMargins margins = contentsMargins();
    const int height = max_lines_ == 1 ? QLabel::minimumSizeHint().height()
                                       : _height_of(1) + margins.top() + margins.bottom();
    return {fontMetrics().horizontalAdvance(least) + margins.left() + margins.right(), height};
}

QSize ElidedLabel::sizeHint() const {
    if (max_lines_ == 1) return QLabel::sizeHint();
    const QMargins margins = contentsMargins();
    if (!asks_for_width_) {
        const int width = minimumSizeHint().width();
        return {width, heightForWidth(width)};
    }
    if (laid_for_ != text()) _lay_out(0);  // forgets what was found for the text before
    if (wanted_width_ < 0) {
        // The narrowest width that still shows the whole text on the lines
        // allowed: its longest line when broken evenly.
        int low = 1, high = fontMetrics().horizontalAdvance(_layout_text()) + 1;
        // Halving relies on a text that fits one width also fitting any wider one. From 1 to 101:
        // if 51 fits, high becomes 51; if 26 then cuts the text, low becomes 27, and so on until
        // they meet.
        while (low < high) {
            const int middle = (low + high) / 2;
            if (_lay_out(middle).elided)
                low = middle + 1;
            else
                high = middle;
        }
        wanted_width_ = low;
    }
    const int width = wanted_width_ + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

bool ElidedLabel::hasHeightForWidth() const {
    return max_lines_ > 1;
}

int ElidedLabel::heightForWidth(int width) const {
    if (max_lines_ == 1) return QLabel::heightForWidth(width);
    const QMargins margins = contentsMargins();
    const int lines = static_cast<int>(_lay_out(width - margins.left() - margins.right()).lines.size());
    // An empty text has no lines but still gets the height of one, so the label does not collapse.
    return _height_of(std::max(1, lines)) + margins.top() + margins.bottom();
}

void ElidedLabel::changeEvent(QEvent* event) {
    // Every measured width depends on the font.
    if (event->type() == QEvent::FontChange) {
        laid_.clear();
        wanted_width_ = -1;
    }
    QLabel::changeEvent(event);
}

void ElidedLabel::set_tip_detail(const QString& detail) {
    tip_detail_ = detail;
    // Brings the tip up to date at once, without waiting for the next paint.
    _show_tip(_lay_out(contentsRect().width()).elided);
}

void ElidedLabel::_show_tip(bool elided) {
    QString plain = elided ? text() : QString();
    if (!tip_detail_.isEmpty()) plain += (plain.isEmpty() ? QString() : QStringLiteral("\n")) + tip_detail_;
    const QString tip = tip_text(plain);
    // This runs on each paint, and setting a tool tip sends the widget an event, so an unchanged
    // tip is left alone.
    if (toolTip() != tip) setToolTip(tip);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const Laid laid = _lay_out(area.width());
    // What the ellipsis hides stays readable on hover.
    _show_tip(laid.elided);
    painter.setPen(palette().color(foregroundRole()));
    if (max_lines_ == 1) {
        painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine, laid.lines.value(0));
        return;
    }
    const QFontMetrics metrics = fontMetrics();
    const int block = _height_of(static_cast<int>(laid.lines.size()));
    int top = area.top();
    // An area 60 high with a block of 40 starts 10 lower. A block taller than its area starts at
    // the top, so the first line stays visible.
    if (alignment() & Qt::AlignVCenter) top += std::max(0, (area.height() - block) / 2);
    if (alignment() & Qt::AlignBottom) top += std::max(0, area.height() - block);
    const int horizontal = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString& line : laid.lines) {
        painter.drawText(QRect(area.left(), top, area.width(), metrics.height()),
                         horizontal | Qt::AlignVCenter | Qt::TextSingleLine, line);
        // The same step as in _height_of(), which the block's position was worked out from.
        top += metrics.lineSpacing();
    }
}

}  // namespace skorvane
