/*
 * Lays out the bar as one grid row of title, create button and its small companion, and passes
 * clicks on as signals without creating anything itself. The remaining methods switch only
 * create_btn_ between its busy and idle looks; create_more_btn_ stays as the constructor left it.
 */
#include "ui/top_bar.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/pane_parts.h"
#include "ui/style.h"

namespace skorvane {

TopBar::TopBar(QWidget* parent) : RoundedFrame(QColor("#000000"), 0, parent) {
    using style::font;
    setObjectName(QStringLiteral("top_frame"));
    setMinimumHeight(0);
    auto* top_grid = grid_of(this);
    // Column 0 takes the spare width, which keeps both buttons at the right edge however wide the
    // window gets.
    top_grid->setColumnStretch(0, 1);
    title_label_ = named(style::make_label(QStringLiteral("Skorvane"), this,
                                           font(style::heading_family, 26, true), style::text),
                         "title_label");
    place(top_grid, title_label_, 0, 0, {20, 15, 20, 15}, "w");
    create_btn_ = role_button("create_btn", QStringLiteral("Создать"), QStringLiteral("Создать почту"), this,
                              {110, 42}, 15, 14);
    connect(create_btn_, &QPushButton::clicked, this, &TopBar::create_requested);
    // Belongs to the button, so the keys end in the same clicked signal and do nothing while the
    // button is disabled.
    create_btn_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    create_btn_->setToolTip(QStringLiteral("Создать почту (Ctrl+N)"));
    place(top_grid, create_btn_, 0, 1, {20, 10, 6, 10}, "e");
    // The same with a chosen name, domain and provider.
    create_more_btn_ =
        role_button("create_more_btn", QStringLiteral("▾"),
                    QStringLiteral("Создать почту с выбранным адресом"), this, {42, 42}, 15, 14);
    connect(create_more_btn_, &QPushButton::clicked, this, &TopBar::create_with_form_requested);
    create_more_btn_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    create_more_btn_->setToolTip(QStringLiteral("Создать почту с выбранным адресом (Ctrl+Shift+N)"));
    place(top_grid, create_more_btn_, 0, 2, {0, 10, 20, 10}, "e");
}

void TopBar::show_creating() {
    create_btn_->setEnabled(false);
    style::show_button_state(create_btn_, QStringLiteral("⏳"), QStringLiteral("Идёт создание почты"));
}

void TopBar::show_idle(bool may_create) {
    style::show_button_state(create_btn_, QStringLiteral("Создать"), QString());
    create_btn_->setEnabled(may_create);
}

// Changes only the enabled state: the label must already have been put back by show_idle(false).
void TopBar::allow_creation() {
    create_btn_->setEnabled(true);
}

}  // namespace skorvane
