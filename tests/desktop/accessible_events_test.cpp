// What the window tells assistive technology while it is used: a button that
// shows a passing state with a sign ("⏳", "✅") says it in words, and moving
// through the inbox list from the keyboard says which message is reached. Runs
// on a private Xvfb: the offscreen platform has no accessibility at all.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "../ui/mail_flow_support.h"
#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;

// What the window tells assistive technology, as a screen reader would get it.
class AccessibleEvents {
public:
    struct Seen {
        QAccessible::Event type;
        QObject* object;
        QString name, description;  // the object's, at the moment of the event
    };

    AccessibleEvents() {
        recorder_ = this;
        QAccessible::installUpdateHandler(&AccessibleEvents::record);
        QAccessible::setActive(true);
    }
    // Names of the objects that got the focus, in order.
    QStringList focused_names() const {
        QStringList seen;
        for (const Seen& e : events)
            if (e.type == QAccessible::Focus) seen << e.name;
        return seen;
    }
    ~AccessibleEvents() {
        QAccessible::installUpdateHandler(nullptr);
        recorder_ = nullptr;
    }

    // Descriptions announced for `object`, in order.
    QStringList descriptions_of(QObject* object) const {
        QStringList seen;
        for (const Seen& e : events)
            if (e.object == object && e.type == QAccessible::DescriptionChanged) seen << e.description;
        return seen;
    }

    std::vector<Seen> events;

private:
    static void record(QAccessibleEvent* event) {
        if (recorder_ == nullptr) return;
        Seen seen{event->type(), event->object(), {}, {}};
        if (QAccessibleInterface* face = event->accessibleInterface()) {
            seen.name = face->text(QAccessible::Name);
            seen.description = face->text(QAccessible::Description);
        }
        recorder_->events.push_back(seen);
    }
    static inline AccessibleEvents* recorder_ = nullptr;
};

class AccessibleEventsTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb") << "needs a platform with accessibility";
        WindowTest::SetUp();
        // The toolkit turns accessibility on once it has found the
        // accessibility bus, as it does for a screen reader.
        QAccessible::queryAccessibleInterface(window.data());
        ASSERT_TRUE(wait_until([] { return QAccessible::isActive(); }, 10s))
            << "accessibility never came on (no accessibility bus?)";
    }

    static QString accessible_name(QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face != nullptr ? face->text(QAccessible::Name) : QString();
    }
};

TEST_F(AccessibleEventsTest, PassingStatesAreToldToAssistiveTechnology) {
    auto* create = find<QPushButton>("create_btn");
    auto* refresh = find<QPushButton>("refresh_btn");
    auto* copy = find<QPushButton>("copy_btn");
    ASSERT_TRUE(create && refresh && copy);
    AccessibleEvents seen;
    // "⏳" on create_btn and refresh_btn while the mailbox is made and listed.
    click(create);
    ASSERT_EQ(create->text(), "⏳");
    EXPECT_EQ(create->accessibleDescription(), "Идёт создание почты");
    ASSERT_TRUE(wait_until([&] { return create->isEnabled(); }));
    ASSERT_TRUE(wait_until([&] { return refresh->isEnabled(); }));
    // Once the state has passed, a button is described by its tool tip again.
    EXPECT_EQ(seen.descriptions_of(create), (QStringList{"Идёт создание почты", "Создать почту (Ctrl+N)"}));
    EXPECT_EQ(seen.descriptions_of(refresh),
              (QStringList{"Идёт обновление входящих", "Обновить входящие (F5)"}));

    // "✅" on copy_btn for two seconds after copying the address.
    click(copy);
    ASSERT_EQ(copy->text(), "✅");
    EXPECT_EQ(seen.descriptions_of(copy), QStringList{"Адрес скопирован"});
    // The name stays; the state comes with it.
    EXPECT_EQ(accessible_name(copy), "Копировать адрес");
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(copy);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Description), "Адрес скопирован");
    ASSERT_TRUE(wait_until([&] { return copy->text() == "Копировать"; }, 4s));
    EXPECT_EQ(seen.descriptions_of(copy), (QStringList{"Адрес скопирован", "Копировать адрес"}));
    EXPECT_EQ(face->text(QAccessible::Description), "Копировать адрес");
}

TEST_F(AccessibleEventsTest, MovingThroughTheListSaysWhichMessageIsReached) {
    for (int i = 3; i >= 1; --i) {
        const std::string n = std::to_string(i);
        service.add_message(full_message("m" + n, "Тема " + n, "u" + n + "@example.org", "Текст " + n));
    }
    create_mailbox();
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 1"));
    auto* list = list_of(*window);
    window->activateWindow();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&] { return list->hasFocus(); }));

    AccessibleEvents seen;
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 2"));
    QTest::keyClick(list, Qt::Key_End);
    ASSERT_TRUE(wait_for_status("Письмо загружено: Тема 3"));
    const QStringList focused = seen.focused_names();
    ASSERT_GE(focused.size(), 2) << focused.join(" | ").toStdString();
    // Each row is named as it is reached, read by then.
    EXPECT_TRUE(focused.contains(QRegularExpression("^Тема 2, от u2@example.org, .*")))
        << focused.join(" | ").toStdString();
    EXPECT_TRUE(focused.last().startsWith("Тема 3, от u3@example.org")) << focused.join(" | ").toStdString();
}

}  // namespace
}  // namespace skorvane::testing
