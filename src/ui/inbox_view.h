// The inbox list on screen: an item view over InboxModel whose rows are painted
// as the window's message cards, driven by pointer and keyboard alike.
//
// A press of the primary button on a card, Enter, Return or Space on the
// current row, and every key that moves the current row (Up, Down, Home, End,
// Page Up, Page Down, typing the start of a subject) ask for that row's message
// to be opened. The window says which row is the selection (show_selection);
// the view never changes its scroll position for that.
#pragma once

#include <functional>

#include <QListView>
#include <QStyledItemDelegate>

class QLabel;

namespace skorvane {

class InboxModel;

// Paints one row as a card: a rounded rectangle with the subject and the age on
// its first line and "От: " + sender on its second, 4 pixels of space above and
// below it and 2 on either side. The selected row (the open message) has an
// edge in the selection colour inside its card; the current row of a focused
// list gets a ring in the accent colour around it.
class InboxDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int card_radius = 14;
    // The card inside a row's rectangle.
    static QRect card_rect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The whole subject and sender as a tool tip, only when the card cuts one short.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

class InboxView : public QListView {
    Q_OBJECT

public:
    explicit InboxView(QWidget* parent = nullptr);

    void set_inbox_model(InboxModel* model);
    InboxModel* inbox_model() const { return model_; }

    // Marks `row` as the current and selected one (-1: none), without scrolling.
    void show_selection(int row);
    // Runs `change` (a reset of the model) and keeps the scroll position, as far
    // as the new list reaches.
    void keep_place_across(const std::function<void()>& change);
    // The label with `words` at the top of the empty list ("📭 Нет писем"),
    // none for "".
    void show_empty_label(const QString& words);
    QLabel* empty_label() const { return empty_label_; }
    // A row's card in viewport coordinates.
    QRect card_rect(int row) const;

signals:
    // The user asked for the message of `row`.
    void open_requested(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles = QList<int>()) override;

private:
    // The row whose card is under `pos` (viewport coordinates), -1 for none.
    int _card_at(const QPoint& pos) const;
    void _hover(int row);
    void _place_empty_label();

    InboxModel* model_ = nullptr;
    QLabel* empty_label_ = nullptr;
    int hovered_ = -1;
};

}  // namespace skorvane
