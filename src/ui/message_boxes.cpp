/*
 * Shows modal boxes over a parent window and hands the answer back as a plain value. The error and
 * information boxes share one helper, while the two questions build their own box, because they
 * compare the clicked button with pointers they kept. Each box lives on the stack and exec() runs
 * a nested event loop, so timers and network events go on being handled while the caller waits.
 */
#include "ui/message_boxes.h"

#include <algorithm>
#include <vector>

#include <QMessageBox>
#include <QPushButton>

namespace skorvane {

// Texts may carry what the service or the network said: never read as markup.

namespace {

void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
              const QString& detail = {}) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    if (!detail.isEmpty()) {
        box.setDetailedText(detail);
        // The box names its own button for the detail, and names it anew on
        // every click; it is found by that name.
        for (QPushButton* button : box.findChildren<QPushButton*>()) {
            // Compared through Qt's own translation, so the button is found whichever translation
            // of Qt is loaded.
            if (button->text() != QMessageBox::tr("Show Details...")) continue;
            button->setText(QStringLiteral("Подробнее"));
            // Slots run in the order they were connected, and the box connected its own first:
            // after the first click the text is already Qt's "Hide Details..." and becomes «Скрыть
            // подробности», after the second it goes back to «Подробнее».
            QObject::connect(button, &QPushButton::clicked, button, [button] {
                button->setText(button->text() == QMessageBox::tr("Hide Details...")
                                    ? QStringLiteral("Скрыть подробности")
                                    : QStringLiteral("Подробнее"));
            });
        }
    }
    box.exec();
}

}  // namespace

void show_error_box(QWidget* parent, const QString& title, const QString& text, const QString& detail) {
    show_box(parent, QMessageBox::Critical, title, text, detail);
}

void show_info_box(QWidget* parent, const QString& title, const QString& text) {
    show_box(parent, QMessageBox::Information, title, text);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    // Enter and Escape both land on «Нет», so agreeing takes a deliberate choice.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

// `fallback` must be an index into a non-empty `answers`; otherwise at() throws std::out_of_range,
// also for a negative value, which the cast makes huge.
int ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& answers,
               int fallback) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> buttons;
    for (const QString& answer : answers) buttons.push_back(box.addButton(answer, QMessageBox::ActionRole));
    box.setDefaultButton(buttons.at(static_cast<std::size_t>(fallback)));
    box.setEscapeButton(buttons.at(static_cast<std::size_t>(fallback)));
    box.exec();
    // Buttons were added in the order of `answers`, so a position here is an answer's index
    // wherever the box places them: the third button gives 2.
    const auto at = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return at == buttons.end() ? fallback : static_cast<int>(at - buttons.begin());
}

}  // namespace skorvane
