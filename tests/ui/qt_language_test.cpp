// Qt's own words speak the window's language: the text views' context menus,
// the standard buttons of a box and the save dialog are Russian, whatever
// the locale the tests run in.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <memory>

#include "ui/save_dialog.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

// One letter in U+0400–U+04FF is enough, so a mixed text such as "Файл PDF" passes; an empty text
// gives false, which is why callers rule out empty texts first.
bool has_cyrillic(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
    return false;
}

// A label or a button as the user reads it: without its mnemonic's "&" and
// without the shortcut a menu shows after a tab.
QString words(QString text) {
    // A text without a tab is its own first section and stays whole; "&Копировать\tCtrl+C" becomes
    // "Копировать" after both steps.
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// The words of every entry of `menu`, separators left out.
QStringList entries(QMenu* menu) {
    QStringList found;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) found << words(action->text());
    return found;
}

// Every label and button of `dialog` that shows words: each must be Russian.
void expect_russian_words(QWidget* dialog, const char* what) {
    // Counts the texts really checked: with nothing found, both loops would pass without a single
    // expectation.
    int seen = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        const QString shown = words(label->text());
        // Visibility is asked relative to `dialog`, so only parts hidden inside it drop out. A
        // text starting with "/" is taken for a path, which has no language.
        if (!label->isVisibleTo(dialog) || shown.isEmpty() || shown.startsWith(QLatin1Char('/'))) continue;
        ++seen;
        EXPECT_TRUE(has_cyrillic(shown)) << what << ": label " << shown.toStdString();
    }
    for (QAbstractButton* button : dialog->findChildren<QPushButton*>()) {
        const QString shown = words(button->text());
        if (!button->isVisibleTo(dialog) || shown.isEmpty()) continue;
        ++seen;
        EXPECT_TRUE(has_cyrillic(shown)) << what << ": button " << shown.toStdString();
    }
    EXPECT_GE(seen, 4) << what << " shows fewer words than a save dialog has";
}

using QtLanguageTest = WindowTest;

TEST_F(QtLanguageTest, TextViewsOfferTheirContextMenuInRussian) {
    auto* message = find<QPlainTextEdit>("detail_text");
    ASSERT_TRUE(message);
    QTextBrowser browser;
    browser.setPlainText(QStringLiteral("текст"));
    QPlainTextEdit editable;
    // The pairs hold plain QWidget pointers, which have no createStandardContextMenu(), so the
    // loop compares addresses to reach the typed view.
    const std::pair<const char*, QWidget*> views[] = {
        {"message text", message}, {"browser", &browser}, {"editable text", &editable}};
    for (const auto& [name, view] : views) {
        // The caller owns the menu Qt returns; it is deleted at the end of each pass, while its
        // view is still alive.
        std::unique_ptr<QMenu> menu(view == &browser    ? browser.createStandardContextMenu()
                                    : view == &editable ? editable.createStandardContextMenu()
                                                        : message->createStandardContextMenu());
        const QStringList shown = entries(menu.get());
        ASSERT_FALSE(shown.isEmpty()) << name;
        for (const QString& entry : shown)
            EXPECT_TRUE(has_cyrillic(entry)) << name << ": " << entry.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Выделить всё")))
            << name << ": " << shown.join(", ").toStdString();
        // QStringList::contains() compares whole entries, so the longer "Копировать адрес ссылки"
        // needs a check of its own.
        EXPECT_TRUE(shown.contains(QStringLiteral("Копировать")) ||
                    shown.contains(QStringLiteral("Копировать адрес ссылки")))
            << name << ": " << shown.join(", ").toStdString();
    }
}

TEST_F(QtLanguageTest, StandardButtonsSayDaNetOtmena) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Удалить?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, window.data());
    const std::pair<QMessageBox::StandardButton, const char*> expected[] = {
        {QMessageBox::Yes, "Да"}, {QMessageBox::No, "Нет"}, {QMessageBox::Cancel, "Отмена"}};
    for (const auto& [which, text] : expected) {
        // button() gives null for a button the box lacks; the assertion stops the test before the
        // next line dereferences it.
        ASSERT_TRUE(box.button(which));
        EXPECT_EQ(words(box.button(which)->text()), QString::fromUtf8(text));
    }
}

TEST_F(QtLanguageTest, TheSaveDialogIsQtsOwnAndRussian) {
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    // ask_save_path() returns only after the dialog is answered, so the checks run from this timer
    // inside that call. The timer has to be started first.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Ticks that come before the dialog is up change nothing; the next one looks again 10 ms
        // later.
        if (dialog == nullptr || !dialog->isVisible()) return;
        // Stopped before the checks, so that they run once.
        poll.stop();
        answered = true;
        // A native dialog would have no Qt labels or buttons for expect_russian_words() to find.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // value(0) yields an empty string for an empty selection, so that case fails the
        // expectation instead of reading out of range.
        EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("счёт.pdf")))
            << dialog->selectedFiles().value(0).toStdString();
        expect_russian_words(dialog, "save dialog");
        // Cancelling lets the blocked call return, and the empty path expected below is its answer
        // to a cancelled dialog.
        dialog->reject();
    });
    poll.start();
    EXPECT_EQ(ask_save_path(window.data(), QStringLiteral("счёт.pdf")), QString());
    // Without this, a call that returned an empty path and showed no dialog would pass with none
    // of the checks run.
    EXPECT_TRUE(answered) << "no save dialog came up";
}

}  // namespace
}  // namespace skorvane::testing
