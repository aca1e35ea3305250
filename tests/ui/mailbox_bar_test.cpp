// The address strip on its own: what the label field is typed for, whichever
// mailbox is shown by the time the edit ends.
#include "ui/mailbox_bar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QLineEdit>
#include <QTest>

#include "mailbox/mailbox_client.h"
#include "session/message_cache.h"
#include "session/worker_thread.h"

namespace skorvane {
namespace {

class MailboxBarTest : public ::testing::Test {
protected:
    // A kept mailbox with `label`; it never reaches a service.
    MailboxSession* kept(const std::string& label) {
        auto& made = sessions_.emplace_back(
            std::make_unique<MailboxSession>(sessions_.size() + 1, std::make_unique<MailboxClient>(), cache_,
                                             reader_, MailboxSession::Settings{}));
        made->set_kept(true);
        made->set_label(label);
        return made.get();
    }

    // Shows `session` as the window does when it becomes the current one.
    void show(MailboxSession* session) {
        bar.show_current(session);
        bar.show_keeping(session, KeptMailboxes::Store::available, false);
    }

    QLineEdit* field() { return bar.findChild<QLineEdit*>(QStringLiteral("label_edit")); }

    void type(const QString& text) {
        field()->selectAll();
        QTest::keyClicks(field(), text);
    }

    std::shared_ptr<MessageCache> cache_ = std::make_shared<MessageCache>(1 << 20);
    std::shared_ptr<WorkerThread> reader_ = std::make_shared<WorkerThread>();
    std::vector<std::unique_ptr<MailboxSession>> sessions_;
    MailboxBar bar{nullptr};
    // What the bar asked to store, in order, stored as the window stores it.
    std::vector<std::pair<MailboxSession*, QString>> edits;

    void SetUp() override {
        QObject::connect(&bar, &MailboxBar::label_edited,
                         [this](MailboxSession* session, const QString& label) {
                             edits.emplace_back(session, label);
                             session->set_label(label.toStdString());
                         });
    }
};

TEST_F(MailboxBarTest, ALabelGoesToTheMailboxItWasTypedFor) {
    MailboxSession* forum = kept("форум");
    MailboxSession* shop = kept("магазин");
    show(forum);
    ASSERT_EQ(field()->text(), QStringLiteral("форум"));

    // Typed for the first, then the second is shown before the edit ends.
    type(QStringLiteral("books"));
    show(shop);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, forum);
    EXPECT_EQ(forum->label(), "books");
    EXPECT_EQ(shop->label(), "магазин");
    EXPECT_EQ(field()->text(), QStringLiteral("магазин")) << "the field shows the mailbox now shown";

    // The edit ending later gives nothing of the first to the second.
    emit field()->editingFinished();
    EXPECT_EQ(shop->label(), "магазин");
    EXPECT_EQ(forum->label(), "books");

    // An edit that ends where it began goes to the mailbox shown, trimmed.
    type(QStringLiteral("  shop  "));
    emit field()->editingFinished();
    EXPECT_EQ(shop->label(), "shop");
    EXPECT_EQ(forum->label(), "books");
}

}  // namespace
}  // namespace skorvane
