/*
 * Shows a message's HTML source as plain text in a window of its own. The constructor builds
 * everything, and the button and Esc both end in QWidget::close(), which also deletes the window.
 */
#include "ui/html_window.h"

#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/style.h"

namespace skorvane {

HtmlWindow::HtmlWindow(const QString& html, QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("html_window"));
    // Needs an instance made with new; a plain pointer kept to it dangles once the window closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("HTML письма"));
    resize(700, 500);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    html_text = new OutsideTextView(this);
    html_text->setObjectName(QStringLiteral("html_text"));
    html_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A run of characters without spaces, such as a long URL, is broken inside the word.
    html_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    html_text->setFont(style::font(style::code_family, 12));
    html_text->show_text(html, kWholeMessageHint);
    layout->addWidget(html_text, 1);

    close_btn = new QPushButton(QStringLiteral("Закрыть"), this);
    close_btn->setObjectName(QStringLiteral("close_btn"));
    layout->addWidget(close_btn, 0, Qt::AlignHCenter);
    connect(close_btn, &QPushButton::clicked, this, &QWidget::close);
    // Esc closes it, as it does a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

}  // namespace skorvane
