// The main window: construction of the fixed layout, the status line, the way
// background work reaches the GUI thread, the periodic refresh and closing.
#include "ui/mail_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/elided_label.h"
#include "session/gui_queue.h"
#include "ui/inbox_model.h"
#include "ui/inbox_view.h"
#include "ui/outside_text.h"
#include "ui/outside_text_view.h"
#include "ui/rounded_frame.h"
#include "ui/style.h"
#include "ui/weighted_columns.h"
#include "session/worker_thread.h"

namespace skorvane {

namespace {

// Dark appearance: the colours of every control that the layout does not colour
// itself (window, disabled texts, scroll bars, dialogs, the HTML window).
void apply_dark_theme() {
    if (qApp == nullptr) return;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window("#242424"), base("#1D1E1E"), text("#DCE4EE"), disabled("#7A7A7A");
    const QColor button("#1F6AA5"), highlight("#1F6AA5");
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor("#2B2B2B"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, QColor("#FFFFFF"));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor("#FFFFFF"));
    p.setColor(QPalette::ToolTipBase, QColor("#2B2B2B"));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Link, QColor("#3B8ED0"));
    p.setColor(QPalette::Mid, QColor("#565B5E"));
    p.setColor(QPalette::Dark, QColor("#1A1A1A"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor("#144870"));
    QApplication::setPalette(p);
}

// Where a control keeps to inside its grid cell, by the sides it sticks to.
Qt::Alignment sticks(const char* sides) {
    const std::string s(sides);
    const bool n = s.find('n') != std::string::npos, south = s.find('s') != std::string::npos;
    const bool e = s.find('e') != std::string::npos, w = s.find('w') != std::string::npos;
    Qt::Alignment a;
    if (e && !w) a |= Qt::AlignRight;
    if (w && !e) a |= Qt::AlignLeft;
    if (!e && !w) a |= Qt::AlignHCenter;
    if (n && !south) a |= Qt::AlignTop;
    if (south && !n) a |= Qt::AlignBottom;
    if (!n && !south) a |= Qt::AlignVCenter;
    return a;
}

// Puts `widget` into a grid cell with outer margins (left, top, right, bottom).
void place(QGridLayout* grid, QWidget* widget, int row, int column, QMargins outer, const char* side = "",
           int column_span = 1) {
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(outer);
    cell->setSpacing(0);
    cell->addWidget(widget, 0, sticks(side));
    grid->addLayout(cell, row, column, 1, column_span);
}

QGridLayout* grid_of(QWidget* container) {
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return grid;
}

// Controls are found by their role name, in tests and accessibility tools alike.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

MailWindow::MailWindow() : MailWindow(Settings{}) {}

MailWindow::MailWindow(Settings settings_in)
    : settings(std::move(settings_in)),
      mail(std::make_unique<MailboxClient>(settings.client)),
      gui_(std::make_shared<GuiQueue>(this)) {
    setWindowTitle(QStringLiteral("Skorvane"));
    resize(880, 740);
    setMinimumSize(750, 600);
    apply_dark_theme();
    _build_controls();

    // The periodic refresh keeps the rhythm of the start-up: manual refreshes
    // and creations do not move it.
    auto_update_timer_ = new QTimer(this);
    auto_update_timer_->setObjectName(QStringLiteral("auto_update_timer"));
    auto_update_timer_->setTimerType(Qt::PreciseTimer);
    auto_update_timer_->setInterval(static_cast<int>(settings.refresh_interval.count()));
    connect(auto_update_timer_, &QTimer::timeout, this, [this] {
        if (mail->has_token()) refresh_inbox();
    });
    start_auto_update();

    news_timer_ = new QTimer(this);
    news_timer_->setSingleShot(true);
    news_timer_->setInterval(static_cast<int>(settings.push_fold.count()));
    connect(news_timer_, &QTimer::timeout, this, [this] {
        if (mail->has_token()) refresh_inbox();
    });
}

MailWindow::~MailWindow() {
    stop_auto_update();
    gui_->close();
    // Every completion still out runs now, on the network thread, and finds the
    // queue closed; the extraction under way, if any, finishes first.
    mail->shutdown();
    if (text_worker_) text_worker_->stop();
}

void MailWindow::_build_controls() {
    using style::font;
    // A button of the window's look, named by its role, spoken as `spoken`, that
    // runs `action` when pressed. The spoken name starts with the words on the
    // button: speech input users say what they see.
    auto button = [this](const char* name, const QString& text, const QString& spoken, QWidget* parent,
                         QSize size, int font_pixels, int radius, void (MailWindow::*action)(),
                         const QColor& color = style::accent_button,
                         const QColor& hover = style::accent_hover) {
        QPushButton* made = named(
            style::make_button(text, parent, size.width(), size.height(), font_pixels, radius, color, hover),
            name);
        made->setAccessibleName(spoken);
        made->setToolTip(spoken);
        connect(made, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        return made;
    };

    auto* window_grid = grid_of(this);
    window_grid->setColumnStretch(0, 1);
    window_grid->setRowStretch(2, 1);

    // Top bar: title and "Создать".
    top_frame = named(new RoundedFrame(QColor("#000000"), 0, this), "top_frame");
    top_frame->setMinimumHeight(0);
    place(window_grid, top_frame, 0, 0, {0, 0, 0, 0}, "ew");
    auto* top_grid = grid_of(top_frame);
    top_grid->setColumnStretch(0, 1);
    title_label = named(style::make_label(QStringLiteral("Skorvane"), top_frame,
                                          font(style::heading_family, 26, true), style::text),
                        "title_label");
    place(top_grid, title_label, 0, 0, {20, 15, 20, 15}, "w");
    create_btn = button("create_btn", QStringLiteral("Создать"), QStringLiteral("Создать почту"), top_frame,
                        {110, 42}, 15, 14, &MailWindow::create_email);
    create_btn->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    create_btn->setToolTip(QStringLiteral("Создать почту (Ctrl+N)"));
    place(top_grid, create_btn, 0, 1, {20, 10, 20, 10}, "e");

    // Address strip.
    email_frame = named(new RoundedFrame(style::panel, 18, this), "email_frame");
    place(window_grid, email_frame, 1, 0, {20, 12, 20, 10}, "ew");
    auto* email_grid = grid_of(email_frame);
    email_grid->setColumnStretch(0, 1);
    email_label = named(style::make_elided_label(QStringLiteral("📭 Почта не создана"), email_frame,
                                                 font(style::text_family, 16), style::text),
                        "email_label");
    place(email_grid, email_label, 0, 0, {16, 12, 16, 12}, "w");
    copy_btn = button("copy_btn", QStringLiteral("Копировать"), QStringLiteral("Копировать адрес"),
                      email_frame, {110, 36}, 14, 12, &MailWindow::copy_email);
    copy_btn->setEnabled(false);
    place(email_grid, copy_btn, 0, 1, {16, 8, 16, 8}, "e");

    // The middle area: inbox on the left, message view on the right, 2 : 3.
    main_paned = named(new QWidget(this), "main_paned");
    place(window_grid, main_paned, 2, 0, {20, 0, 20, 16}, "nsew");
    auto* paned_grid = grid_of(main_paned);
    paned_grid->setRowStretch(0, 1);

    left_frame = named(new RoundedFrame(style::panel, 18, main_paned), "left_frame");
    place(paned_grid, left_frame, 0, 0, {0, 0, 10, 0}, "nsew");
    auto* left_grid = grid_of(left_frame);
    left_grid->setRowStretch(1, 1);
    left_grid->setColumnStretch(0, 1);

    inbox_header = named(new QWidget(left_frame), "inbox_header");
    place(left_grid, inbox_header, 0, 0, {12, 14, 12, 8}, "ew");
    auto* inbox_grid = grid_of(inbox_header);
    inbox_grid->setColumnStretch(0, 1);
    {
        // The heading has a line of its own across the panel, above the
        // buttons, so that the count of new messages is never cut off; should
        // it still not fit, it goes on a second line under "Входящие (N)".
        ElidedLabel* heading = style::make_elided_label(QStringLiteral("Входящие (0)"), inbox_header,
                                                        font(style::heading_family, 18, true), style::text);
        heading->set_max_lines(2);
        heading->keep_together_after(QStringLiteral(" • "));
        heading->set_asks_for_width(false);
        inbox_label = named(heading, "inbox_label");
    }
    place(inbox_grid, inbox_label, 0, 0, {0, 0, 0, 8}, "ew", 4);
    refresh_btn = button("refresh_btn", QStringLiteral("Обновить"), QStringLiteral("Обновить входящие"),
                         inbox_header, {100, 36}, 13, 12, &MailWindow::refresh_inbox);
    refresh_btn->setShortcut(QKeySequence(Qt::Key_F5));
    refresh_btn->setToolTip(QStringLiteral("Обновить входящие (F5)"));
    place(inbox_grid, refresh_btn, 1, 1, {4, 0, 4, 0});
    mark_read_btn = button("mark_read_btn", QStringLiteral("Прочитано"),
                           QStringLiteral("Прочитано: отметить все письма прочитанными"), inbox_header,
                           {105, 36}, 13, 12, &MailWindow::mark_all_read);
    place(inbox_grid, mark_read_btn, 1, 2, {4, 0, 4, 0});
    clear_all_btn = button("clear_all_btn", QStringLiteral("Очистить"),
                           QStringLiteral("Очистить: удалить все письма"), inbox_header, {100, 36}, 13, 12,
                           &MailWindow::clear_all_messages, style::danger_button, style::danger_hover);
    place(inbox_grid, clear_all_btn, 1, 3, {4, 0, 4, 0});

    messages_list = named(new InboxView(left_frame), "messages_list");
    inbox_model = new InboxModel(read_status, messages_list);
    messages_list->set_inbox_model(inbox_model);
    connect(messages_list, &InboxView::open_requested, this,
            [this](int row) { _select_message(inbox_model->id_at(row)); });
    place(left_grid, messages_list, 1, 0, {10, 0, 10, 10}, "nsew");
    left_frame->show_focus_of(messages_list);

    right_frame = named(new RoundedFrame(style::panel, 18, main_paned), "right_frame");
    place(paned_grid, right_frame, 0, 1, {10, 0, 0, 0}, "nsew");
    new WeightedColumns(main_paned, paned_grid, 2, 3);
    auto* right_grid = grid_of(right_frame);
    right_grid->setRowStretch(2, 1);
    right_grid->setColumnStretch(0, 1);

    detail_header = named(new QWidget(right_frame), "detail_header");
    place(right_grid, detail_header, 0, 0, {12, 14, 12, 8}, "ew");
    auto* detail_grid = grid_of(detail_header);
    detail_grid->setColumnStretch(0, 1);
    {
        // The subject has a line of its own across the pane, and a second one
        // before it ends with "…"; it never asks the pane for more width.
        ElidedLabel* subject = style::make_elided_label(QStringLiteral("Выберите письмо"), detail_header,
                                                        font(style::heading_family, 20, true), style::text);
        subject->set_max_lines(2);
        subject->set_asks_for_width(false);
        detail_subject = named(subject, "detail_subject");
    }
    place(detail_grid, detail_subject, 0, 0, {0, 0, 0, 8}, "ew", 3);
    copy_text_btn =
        button("copy_text_btn", QStringLiteral("Копировать"), QStringLiteral("Копировать текст письма"),
               detail_header, {105, 34}, 13, 12, &MailWindow::copy_message_text);
    copy_text_btn->setEnabled(false);
    place(detail_grid, copy_text_btn, 1, 1, {4, 0, 4, 0});
    show_html_btn = button("show_html_btn", QStringLiteral("HTML"),
                           QStringLiteral("HTML письма: показать в отдельном окне"), detail_header, {85, 34},
                           13, 12, &MailWindow::show_html);
    show_html_btn->setEnabled(false);
    place(detail_grid, show_html_btn, 1, 2, {4, 0, 4, 0});

    detail_from =
        named(style::make_elided_label(QString(), right_frame, font(style::text_family, 15), style::muted),
              "detail_from");
    place(right_grid, detail_from, 1, 0, {16, 0, 16, 8}, "w");

    message_card = named(new RoundedFrame(style::card, 14, right_frame), "message_card");
    place(right_grid, message_card, 2, 0, {12, 0, 12, 12}, "nsew");
    auto* card_grid = grid_of(message_card);
    // Keeps the square text view inside the card's rounded corners.
    card_grid->setContentsMargins(4, 4, 4, 4);
    card_grid->setRowStretch(1, 1);
    card_grid->setColumnStretch(0, 1);
    detail_text = named(new OutsideTextView(message_card), "detail_text");
    detail_text->setFrameShape(QFrame::NoFrame);
    detail_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detail_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    detail_text->setFont(font(style::text_family, 14));
    detail_text->document()->setDocumentMargin(10);
    detail_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    detail_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    {
        QPalette p = detail_text->palette();
        p.setColor(QPalette::Base, style::card);
        p.setColor(QPalette::Text, style::text);
        detail_text->setPalette(p);
    }
    card_grid->addWidget(detail_text, 1, 0);
    message_card->show_focus_of(detail_text);
    _build_reading_aids(card_grid);

    status_bar = named(style::make_elided_label(QStringLiteral("✅ Готов к работе"), this,
                                                font(style::text_family, 13), style::muted),
                       "status_bar");
    status_bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(window_grid, status_bar, 3, 0, {24, 0, 24, 14}, "ew");

    // Ctrl+Q closes the window, as the window manager's close button does.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setObjectName(QStringLiteral("quit_shortcut"));
    connect(quit, &QShortcut::activated, this, &QWidget::close);
}

const std::shared_ptr<WorkerThread>& MailWindow::_text_worker() {
    // Started with the first message opened, not with the window.
    if (!text_worker_) text_worker_ = std::make_shared<WorkerThread>();
    return text_worker_;
}

void MailWindow::set_status(const QString& text, bool is_error) {
    // The words of a failure may quote the service or the network.
    status_bar->setText(field_text(text));
    style::set_text_color(status_bar, is_error ? style::danger : style::muted);
}

void MailWindow::run_on_gui(int delay_ms, std::function<void()> action) {
    gui_->post(delay_ms, std::move(action));
}

void MailWindow::start_auto_update() {
    if (!auto_update_timer_->isActive()) auto_update_timer_->start();
}

void MailWindow::stop_auto_update() {
    auto_update_timer_->stop();
}

bool MailWindow::auto_update_running() const {
    return auto_update_timer_->isActive();
}

void MailWindow::on_closing() {
    if (closed_) return;
    closed_ = true;
    stop_auto_update();
    gui_->close();
    mail->shutdown();
    if (text_worker_) text_worker_->stop();
    hide();
    deleteLater();
}

void MailWindow::closeEvent(QCloseEvent* event) {
    // The window manager's close request.
    event->accept();
    on_closing();
}

}  // namespace skorvane
