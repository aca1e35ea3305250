// The reading pane on its own, told by hand what to show: what its copying
// and its list of links act on is the message on screen, and nothing once
// that has gone.
#include <functional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "session/message_cache.h"
#include "ui/reading_pane.h"

namespace skorvane {
namespace {

ReadMessage sign_up_mail() {
    ReadMessage read;
    read.message.id = "m1";
    read.message.subject = "Подтвердите адрес";
    read.message.sender = "noreply@shop.example";
    read.message.text = "Ваш код 482913";
    read.reading.verification.code = "482913";
    read.reading.verification.link = "https://shop.example/confirm?t=1";
    // The same address twice: the list holds it once.
    read.reading.links = {{"Подтвердить", "https://shop.example/confirm?t=1"},
                          {"ещё раз", "https://shop.example/confirm?t=1"},
                          {"Отписаться", "https://shop.example/unsubscribe"}};
    return read;
}

const QString kBefore = QStringLiteral("было до того");

TEST(ReadingPane, CopiesOnlyWhatTheMessageOnScreenHas) {
    ReadingPane pane(nullptr);
    MessageSummary summary;
    summary.id = "m2";
    summary.subject = "Ещё одно";
    summary.sender = "a@b.example";
    struct Step {
        const char* shown;
        std::function<void()> show;
        QString text;  // what "Копировать" copies, "" for nothing
        QString code;  // what the code's button copies, "" for nothing
    };
    const std::vector<Step> steps = {
        {"nothing yet", [] {}, {}, {}},
        {"a sign-up mail", [&] { pane.show_message(sign_up_mail(), nullptr); },
         QStringLiteral("Ваш код 482913"), QStringLiteral("482913")},
        {"the list emptied", [&] { pane.show_empty(QStringLiteral("Все письма удалены")); }, {}, {}},
        {"the mail again", [&] { pane.show_message(sign_up_mail(), nullptr); },
         QStringLiteral("Ваш код 482913"), QStringLiteral("482913")},
        {"another one loading", [&] { pane.show_loading(&summary); }, {}, {}},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.shown);
        step.show();
        clipboard->setText(kBefore);
        EXPECT_EQ(pane.copy_text(), !step.text.isEmpty());
        EXPECT_EQ(clipboard->text(), step.text.isEmpty() ? kBefore : step.text);
        clipboard->setText(kBefore);
        EXPECT_EQ(pane.copy_code(), !step.code.isEmpty());
        EXPECT_EQ(clipboard->text(), step.code.isEmpty() ? kBefore : step.code);
        EXPECT_EQ(pane.link().isEmpty(), step.code.isEmpty());
        EXPECT_EQ(pane.findChild<QPushButton*>("copy_text_btn")->isEnabled(), !step.text.isEmpty());
    }
}

TEST(ReadingPane, ALinkOfTheListOpensTheOneChosenOnly) {
    ReadingPane pane(nullptr);
    pane.show_message(sign_up_mail(), nullptr);
    auto* list = pane.findChild<QLabel*>("links_label");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(pane.findChild<QPushButton*>("links_toggle")->text(), QStringLiteral("Ссылки (2) ▸"));
    QSignalSpy asked(&pane, &ReadingPane::open_address_requested);
    // The second entry of the list is the third link: the repeat is not listed.
    emit list->linkActivated(QStringLiteral("1"));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.takeFirst().at(0).toString(), QStringLiteral("https://shop.example/unsubscribe"));
    for (const char* not_listed : {"2", "-1", "x", ""})
        emit list->linkActivated(QString::fromLatin1(not_listed));
    EXPECT_EQ(asked.count(), 0);
    // Once the message has gone, its links open nothing.
    pane.show_empty(QStringLiteral("Нет писем"));
    emit list->linkActivated(QStringLiteral("0"));
    EXPECT_EQ(asked.count(), 0);
}

}  // namespace
}  // namespace skorvane
