// The status line on its own: each kind of text, what comes back when it
// ends, and what happens when kinds overlap.
#include "ui/status_line.h"

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "ui/elided_label.h"
#include "ui/style.h"

namespace skorvane {
namespace {

using namespace std::chrono_literals;
using Of = StatusLine::Of;
using Say = StatusLine::Say;
using Hold = StatusLine::Hold;

// Short, so that the steps which outlast a confirmation stay quick: they wait kConfirmation * 3,
// which is 240 ms.
constexpr auto kConfirmation = 80ms;
// The line's own words when nothing else stands. They are compared in full, so a change of wording
// in the line has to be made here too.
const QString ready = QStringLiteral("✅ Готов к работе");
const QString list_failed = QStringLiteral("Нет соединения с mail.tm");
const QString job_failed = QStringLiteral("Удалено писем: 1, не удалось удалить: 2 (нет соединения)");
// Two subjects of the same kind that differ in their id, so that a case can show that a success
// for list 2 leaves the failure of list 1 standing.
const StatusLine::Subject list_1{Of::list, QStringLiteral("1")};
const StatusLine::Subject list_2{Of::list, QStringLiteral("2")};
const StatusLine::Subject job_1{Of::job, QStringLiteral("1")};
const StatusLine::Subject message_1{Of::message, QStringLiteral("1:m1")};

// One thing said to the line, what it shows then and whether as a failure;
// `then` lets the line's own time pass first.
struct Step {
    // Called once on the line that the earlier steps have already used, so a step's outcome
    // depends on those before it.
    std::function<void(StatusLine&)> say;
    QString shown;
    bool error = false;
    // Zero checks the line straight after `say`, without running the event loop, so no timer can
    // fire in between.
    std::chrono::milliseconds then{0};
};

struct Case {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters and
    // digits: GoogleTest takes no spaces or dashes there.
    const char* name;
    std::vector<Step> steps;
};

// For steps that check the first state or only let time pass.
const auto nothing = [](StatusLine&) {};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failed case would be printed as raw bytes rather than by its name.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class StatusLineTest : public ::testing::TestWithParam<Case> {};

// Plays one case on a fresh line. After each step the label, the line's own text, the colour and
// the error flag must all agree, so a text that is right but left in the colour of the one before
// it still fails.
TEST_P(StatusLineTest, ShowsWhatStandsAfterEachKindEnds) {
    StatusLine line(StatusLine::Settings{.confirmation = kConfirmation}, nullptr);
    line.show();
    auto* label = line.findChild<ElidedLabel*>(QStringLiteral("status_bar"));
    ASSERT_NE(label, nullptr);
    int at = 0;
    for (const Step& step : GetParam().steps) {
        // The steps count from 0, so "step 2" in a failure is the third entry of the case.
        SCOPED_TRACE(::testing::Message() << "step " << at++);
        step.say(line);
        // The full wait has to come before the polling. Under a hover the expected text is on the
        // label already, so polling alone would return at once, before the confirmation beneath
        // had run out, and the step would prove nothing.
        if (step.then.count() > 0) {
            // The line's own time passes; a loaded machine may fire its timer late.
            QTest::qWait(static_cast<int>(step.then.count()));
            // The result is dropped because the checks below report a timeout better, with the
            // text that was really there.
            static_cast<void>(QTest::qWaitFor([&] { return label->text() == step.shown; }, 5000));
        }
        EXPECT_EQ(label->text(), step.shown);
        EXPECT_EQ(line.text(), step.shown);
        EXPECT_EQ(style::text_color(label), step.error ? style::danger : style::muted);
        EXPECT_EQ(line.is_error(), step.error);
    }
}

// Copies the strings and subjects defined above. Globals of one file are initialised in the order
// they are written, so the table has to stay below them or it would copy strings not yet
// constructed.
const Case cases[] = {
    {"ReadyAtFirst", {{nothing, ready}}},
    {"ProgressGivesBackTheStandingFailure",
     {{[](StatusLine& s) { s.fail(list_1, list_failed); }, list_failed, true},
      {[](StatusLine& s) { s.progress(QStringLiteral("Обновление...")); }, QStringLiteral("Обновление...")},
      {[](StatusLine& s) { s.progress_ended(); }, list_failed, true}}},
    {"ProgressThatEndsAfterAFailureLeavesTheFailure",
     {{[](StatusLine& s) { s.progress(QStringLiteral("Загрузка письма...")); },
       QStringLiteral("Загрузка письма...")},
      {[](StatusLine& s) { s.fail(message_1, QStringLiteral("Письмо не загружено: нет соединения")); },
       QStringLiteral("Письмо не загружено: нет соединения"), true},
      {[](StatusLine& s) { s.progress_ended(); }, QStringLiteral("Письмо не загружено: нет соединения"),
       true}}},
    {"ConfirmationOverAFailureGivesItBack",
     {{[](StatusLine& s) { s.fail(job_1, job_failed); }, job_failed, true},
      {[](StatusLine& s) { s.confirm(QStringLiteral("✅ Адрес скопирован")); },
       QStringLiteral("✅ Адрес скопирован")},
      {nothing, job_failed, true, kConfirmation * 3}}},
    {"ConfirmationOverPlainWordsGivesBackTheReadyWords",
     {{[](StatusLine& s) { s.note(QStringLiteral("Письмо загружено: Тема")); },
       QStringLiteral("Письмо загружено: Тема")},
      {[](StatusLine& s) { s.confirm(QStringLiteral("✅ Код скопирован")); },
       QStringLiteral("✅ Код скопирован")},
      {nothing, ready, false, kConfirmation * 3}}},
    {"ConfirmationOverAStayingNoteGivesItBack",
     {{[](StatusLine& s) { s.note(QStringLiteral("Ящик a@b.c закрыт"), Hold::stays); },
       QStringLiteral("Ящик a@b.c закрыт")},
      {[](StatusLine& s) { s.confirm(QStringLiteral("✅ Код скопирован")); },
       QStringLiteral("✅ Код скопирован")},
      {nothing, QStringLiteral("Ящик a@b.c закрыт"), false, kConfirmation * 3}}},
    {"ASuccessEndsTheFailureOfItsOwnSubjectOnly",
     {{[](StatusLine& s) { s.fail(list_1, list_failed); }, list_failed, true},
      {[](StatusLine& s) { s.succeeded(list_2, QStringLiteral("Загружено писем: 3"), Say::if_it_ended); },
       list_failed, true},
      {[](StatusLine& s) {
           // This message never failed, so its success ends nothing, and the failure of list 1
           // keeps its words off the line.
           s.succeeded(message_1, QStringLiteral("Письмо загружено: Тема"), Say::unless_held);
       },
       list_failed, true},
      {[](StatusLine& s) { s.succeeded(job_1, {}); }, list_failed, true},
      {[](StatusLine& s) { s.succeeded(list_1, QStringLiteral("Загружено писем: 3"), Say::if_it_ended); },
       QStringLiteral("Загружено писем: 3")}}},
    {"ASuccessWithoutWordsGivesTheReadyWords",
     {{[](StatusLine& s) { s.fail(job_1, job_failed); }, job_failed, true},
      {[](StatusLine& s) { s.succeeded(job_1, {}); }, ready}}},
    {"AListingByItselfSaysNothingWhenNothingFailed",
     {{[](StatusLine& s) { s.note(QStringLiteral("Письмо загружено: Тема")); },
       QStringLiteral("Письмо загружено: Тема")},
      {[](StatusLine& s) { s.succeeded(list_1, QStringLiteral("Загружено писем: 2"), Say::if_it_ended); },
       QStringLiteral("Письмо загружено: Тема")},
      {[](StatusLine& s) { s.succeeded(list_1, QStringLiteral("Загружено писем: 2")); },
       QStringLiteral("Загружено писем: 2")}}},
    {"WhatComesByItselfLeavesAFailureUntilTheUserActs",
     {{[](StatusLine& s) { s.fail(job_1, job_failed); }, job_failed, true},
      {[](StatusLine& s) { s.progress(QStringLiteral("Загрузка письма..."), Say::unless_held); }, job_failed,
       true},
      {[](StatusLine& s) {
           // Refused for the same reason as the progress before it: the job's failure still holds
           // the line and this success belongs to another subject.
           s.succeeded(message_1, QStringLiteral("Письмо загружено: Тема"), Say::unless_held);
       },
       job_failed, true},
      {[](StatusLine& s) {
           // The order matters: user_acted lifts the failure's hold, and only then can the
           // progress show. The same progress was refused two steps earlier, and the job has not
           // succeeded since.
           s.user_acted();
           s.progress(QStringLiteral("Загрузка письма..."), Say::unless_held);
       },
       QStringLiteral("Загрузка письма...")},
      {[](StatusLine& s) {
           // The very call that was refused before the user acted. It shows now, as a running
           // progress does not hold the line against it.
           s.succeeded(message_1, QStringLiteral("Письмо загружено: Тема"), Say::unless_held);
       },
       QStringLiteral("Письмо загружено: Тема")}}},
    {"WhatComesByItselfEndsAProgressItDoesNotReplace",
     {{[](StatusLine& s) { s.note(QStringLiteral("Ящик a@b.c закрыт"), Hold::stays); },
       QStringLiteral("Ящик a@b.c закрыт")},
      {[](StatusLine& s) { s.progress(QStringLiteral("Обновление...")); }, QStringLiteral("Обновление...")},
      {[](StatusLine& s) { s.succeeded(list_1, QStringLiteral("Загружено писем: 2"), Say::if_it_ended); },
       QStringLiteral("Ящик a@b.c закрыт")}}},
    {"AStayingNoteHoldsAgainstWhatComesByItself",
     {{[](StatusLine& s) { s.note(QStringLiteral("Ящик a@b.c закрыт"), Hold::stays); },
       QStringLiteral("Ящик a@b.c закрыт")},
      {[](StatusLine& s) {
           // Hold::yields is spelled out only to reach the third argument; it is Say::unless_held
           // that makes the note give way to the staying one.
           s.note(QStringLiteral("Письмо загружено: Тема"), Hold::yields, Say::unless_held);
       },
       QStringLiteral("Ящик a@b.c закрыт")},
      {[](StatusLine& s) { s.note(QStringLiteral("Ящик x@y.z уже открыт")); },
       QStringLiteral("Ящик x@y.z уже открыт")},
      {[](StatusLine& s) {
           // The same call as two steps before. The note in between was said without Hold::stays
           // and took the staying note's place, so nothing holds the line any more.
           s.note(QStringLiteral("Письмо загружено: Тема"), Hold::yields, Say::unless_held);
       },
       QStringLiteral("Письмо загружено: Тема")}}},
    {"WhatComesByItselfGoesUnderAConfirmation",
     {{[](StatusLine& s) { s.confirm(QStringLiteral("✅ Код скопирован")); },
       QStringLiteral("✅ Код скопирован")},
      {[](StatusLine& s) {
           // Kept off while the confirmation is up. The next step's note, said without
           // Say::unless_held, replaces the confirmation at once, with no time passing.
           s.note(QStringLiteral("Письмо загружено: Тема"), Hold::yields, Say::unless_held);
       },
       QStringLiteral("✅ Код скопирован")},
      {[](StatusLine& s) { s.note(QStringLiteral("Ящик x@y.z уже открыт")); },
       QStringLiteral("Ящик x@y.z уже открыт")}}},
    {"AWaitEndsByItselfAndGivesBackTheFailure",
     {{[](StatusLine& s) { s.fail(list_1, list_failed); }, list_failed, true},
      {[](StatusLine& s) {
           // The wait ends after the duration given here, not after the second its words speak of:
           // 80 ms, which the next step's 240 ms outlasts.
           s.wait(QStringLiteral("Сервис просит подождать — следующая попытка через 1 с"), kConfirmation);
       },
       QStringLiteral("Сервис просит подождать — следующая попытка через 1 с")},
      {nothing, list_failed, true, kConfirmation * 3}}},
    {"AHoverOverAnOfferGivesTheOfferBack",
     {{[](StatusLine& s) { s.offer_return(QStringLiteral("Ящик a@b.c закрыт — «Вернуть»")); },
       QStringLiteral("Ящик a@b.c закрыт — «Вернуть»")},
      {[](StatusLine& s) { s.hover(QStringLiteral("Ведёт на example.org")); },
       QStringLiteral("Ведёт на example.org")},
      {[](StatusLine& s) { s.hover_ended(); }, QStringLiteral("Ящик a@b.c закрыт — «Вернуть»")}}},
    {"AHoverOverAFailureIsMutedAndTheFailureComesBackRed",
     {{[](StatusLine& s) { s.fail(list_1, list_failed); }, list_failed, true},
      {[](StatusLine& s) { s.hover(QStringLiteral("Ведёт на example.org")); },
       QStringLiteral("Ведёт на example.org")},
      {[](StatusLine& s) { s.hover(QStringLiteral("Ведёт на example.net")); },
       QStringLiteral("Ведёт на example.net")},
      {[](StatusLine& s) { s.hover_ended(); }, list_failed, true}}},
    {"ANewTextEndsAHoverAtOnce",
     {{[](StatusLine& s) { s.hover(QStringLiteral("Ведёт на example.org")); },
       QStringLiteral("Ведёт на example.org")},
      {[](StatusLine& s) { s.fail(job_1, job_failed); }, job_failed, true},
      {[](StatusLine& s) { s.hover_ended(); }, job_failed, true}}},
    {"AConfirmationEndingUnderAHoverLeavesTheHover",
     {{[](StatusLine& s) { s.confirm(QStringLiteral("✅ Код скопирован")); },
       QStringLiteral("✅ Код скопирован")},
      {[](StatusLine& s) { s.hover(QStringLiteral("Ведёт на example.org")); },
       QStringLiteral("Ведёт на example.org")},
      {nothing, QStringLiteral("Ведёт на example.org"), false, kConfirmation * 3},
      {[](StatusLine& s) { s.hover_ended(); }, ready}}},
    {"TheFallbackOfferIsTheCreationsFailureAndEndsWithItsSuccess",
     {{[](StatusLine& s) {
           // No call to fail comes before this, yet the step expects an error: the offer itself
           // stands as one. The empty argument is the detail.
           s.offer_fallback(QStringLiteral("mail.tm не отвечает — создать на mail.gw?"), {}, "mail.gw");
       },
       QStringLiteral("mail.tm не отвечает — создать на mail.gw?"), true},
      {[](StatusLine& s) {
           // The offer holds against what comes by itself, just as a failure does.
           s.note(QStringLiteral("Письмо загружено: Тема"), Hold::yields, Say::unless_held);
       },
       QStringLiteral("mail.tm не отвечает — создать на mail.gw?"), true},
      {[](StatusLine& s) {
           // offer_fallback was given no subject. This success, of kind creation with an empty id,
           // shows which one the offer belongs to.
           s.succeeded({Of::creation, {}}, QStringLiteral("Почта a@b.c создана"));
       },
       QStringLiteral("Почта a@b.c создана")}}},
    {"OutsideTextIsOneLine",
     {{[](StatusLine& s) { s.fail(list_1, QStringLiteral("Ошибка\nсервиса \u202Eтекст")); },
       QStringLiteral("Ошибка сервиса текст"), true},
      {[](StatusLine& s) { s.hover(QStringLiteral("Ведёт на\u2028evil.test")); },
       QStringLiteral("Ведёт на evil.test")}}},
};

// Each case runs as a test of its own, such as
// Kinds/StatusLineTest.ShowsWhatStandsAfterEachKindEnds/ReadyAtFirst, so one can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Kinds, StatusLineTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Finds a button by its object name, and gives null when there is none, so callers assert the
// result before using it.
QPushButton* button(StatusLine& line, const char* name) {
    return line.findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(StatusLineOffersTest, AnOfferIsTakenOnceAndTheOtherStays) {
    StatusLine line;
    line.show();
    auto* fallback = button(line, "fallback_btn");
    auto* back = button(line, "return_mailbox_btn");
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(back, nullptr);
    // isHidden asks about the button's own state; isVisible would also depend on whether its
    // parents are shown.
    EXPECT_TRUE(fallback->isHidden());
    EXPECT_TRUE(back->isHidden());
    int fallbacks = 0, returns = 0;
    QObject::connect(&line, &StatusLine::fallback_taken, [&] { ++fallbacks; });
    QObject::connect(&line, &StatusLine::return_taken, [&] { ++returns; });

    line.offer_fallback(QStringLiteral("mail.tm не отвечает — создать на mail.gw?"),
                        QStringLiteral("HTTP 502"), QStringLiteral("mail.gw"));
    // Made while the first offer stands: both must be open at once, each with its own button.
    line.offer_return(QStringLiteral("Ящик a@b.c закрыт — «Вернуть» (Ctrl+Z) откроет его снова"));
    // The button's words are built from the provider's name, the third argument above.
    EXPECT_EQ(fallback->text(), "Создать на mail.gw");
    EXPECT_FALSE(fallback->toolTip().isEmpty());
    EXPECT_TRUE(line.offering(StatusLine::Offer::fallback));
    EXPECT_TRUE(line.offering(StatusLine::Offer::return_mailbox));
    EXPECT_EQ(back->text(), "Вернуть");
    EXPECT_EQ(back->size(), QSize(110, 28));
    EXPECT_EQ(fallback->size(), QSize(200, 28));

    // The click is delivered before mouseClick returns, so the count and the button can be checked
    // without waiting.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(back->isHidden());
    EXPECT_FALSE(line.offering(StatusLine::Offer::return_mailbox));
    EXPECT_FALSE(fallback->isHidden()) << "taking one offer leaves the other";
    // Ending an offer hides its button as taking it does, but must not emit fallback_taken; the
    // count below stays at 0.
    line.end_offer(StatusLine::Offer::fallback);
    EXPECT_TRUE(fallback->isHidden());
    EXPECT_EQ(fallbacks, 0) << "an offer that ends is not taken";
}

TEST(StatusLineOffersTest, TheFailuresDetailIsInTheTipUntilTheNextText) {
    StatusLine line;
    auto* label = line.findChild<ElidedLabel*>(QStringLiteral("status_bar"));
    ASSERT_NE(label, nullptr);
    // The detail carries markup on purpose. A tool tip may be rendered as rich text, so the tip
    // has to hold the tags escaped, with <b> as &lt;b&gt;, for the words to be shown as they came.
    line.fail(list_1, list_failed, QStringLiteral("HTTP 502 <b>Bad Gateway</b>"));
    EXPECT_TRUE(label->toolTip().contains("HTTP 502 &lt;b&gt;Bad Gateway&lt;/b&gt;"))
        << label->toolTip().toStdString();
    // The success of the same subject ends the failure, and its detail has to leave the tip along
    // with the text.
    line.succeeded(list_1, QStringLiteral("Загружено писем: 2"));
    EXPECT_FALSE(label->toolTip().contains("HTTP 502")) << label->toolTip().toStdString();
}

}  // namespace
}  // namespace skorvane
