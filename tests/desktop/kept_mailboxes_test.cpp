// Kept mailboxes against a real secret store: gnome-keyring on a private
// session bus (with_keyring.sh), read back through secret-tool; and the same
// window with no Secret Service on the bus at all.
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringList>

#include "ui/window_harness.h"

namespace skorvane::testing {
namespace {

// Drives the mail window through keeping, restoring, forgetting and deleting mailboxes, and checks
// the outcome from outside it, in the keyring, on the fake services and on disk. A second
// open_window with the same settings plays the restart, so what comes back has to come from the
// secret store. The keyring outlives a test and is shared under this one service name. Since the
// tests wait for exact item counts, the two that keep mailboxes finish by emptying it again, and a
// leftover item would upset the next count.
const QString keyring_name = QStringLiteral("skorvane-keep-test");

// The keys of the program's items in the login keyring, as secret-tool lists them.
QStringList keyring_keys() {
    // This blocks until the tool ends, for at most ten seconds a call, and the tests call it
    // repeatedly from wait_until because the window writes to the keyring in its own time.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"), keyring_name});
    tool.waitForFinished(10'000);
    QStringList keys;
    // Both streams are joined, so the attribute lines are found whichever of the two they are
    // printed on.
    const QString out = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // The prefix is 17 characters long: 10 for "attribute.", 4 for "user" and 3 for " = ".
        // What follows is the key itself, so "attribute.user = mailboxes" gives "mailboxes".
        if (line.startsWith(QStringLiteral("attribute.user = "))) keys << line.mid(17);
    }
    keys.sort();
    return keys;
}

class KeptMailboxesTest : public WindowTest {
protected:
    MailWindow::Settings keeping_settings() const {
        MailWindow::Settings settings = window_settings();
        settings.keep_mailboxes = true;
        settings.keyring_service = keyring_name;
        return settings;
    }

    // Creates a mailbox with one message, keeps it under `label`.
    void keep_new(const std::string& subject, const QString& label) {
        create_mailbox();
        // The size is chosen for the usage label: 2'100'000 bytes show as 2,1 МБ in decimal
        // megabytes.
        service.add_message({{"id", subject}, {"subject", subject}, {"from", {{"address", "a@b.test"}}},
                             {"createdAt", "2024-01-01T10:00:00+00:00"}, {"size", 2'100'000},
                             {"retentionDate", "2999-01-01T00:00:00+00:00"}});
        click(find<QPushButton>("refresh_btn"));
        EXPECT_TRUE(wait_until([&] { return subjects().contains(QString::fromStdString(subject)); }));
        auto* toggle = find<QCheckBox>("keep_toggle");
        // The toggle has to be enabled before the click, because click() on a disabled button does
        // nothing. On a timeout its tooltip goes into the failure message.
        EXPECT_TRUE(wait_until([&] { return toggle->isEnabled(); })) << toggle->toolTip().toStdString();
        toggle->click();
        EXPECT_TRUE(toggle->isChecked());
        auto* edit = find<QLineEdit>("label_edit");
        edit->setText(label);
        // setText() does not emit editingFinished, so the signal is sent by hand, as if the user
        // had left the field.
        emit edit->editingFinished();
    }

    // Gives the display text of the rows line by line, not row by row.
    QStringList subjects() const {
        QStringList found;
        auto* view = window->findChild<QAbstractItemView*>(QStringLiteral("messages_list"));
        if (view == nullptr || view->model() == nullptr) return found;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            found << view->model()->index(row, 0).data(Qt::DisplayRole).toString();
        // A row's text may span several lines. Joining and splitting again makes each line an
        // entry, so contains() can match a whole subject: a row "x\nfirst-mail" becomes "x" and
        // "first-mail". A model without rows gives one empty string, not an empty list.
        return found.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    }

    QStringList switcher_items() const {
        QStringList items;
        auto* box = window->findChild<QComboBox*>(QStringLiteral("mailbox_switch"));
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
};

TEST_F(KeptMailboxesTest, TwoKeptMailboxesComeBackAndAreForgottenOrDeleted) {
    open_window(keeping_settings());
    keep_new("first-mail", QStringLiteral("форум"));
    keep_new("second-mail", QStringLiteral("магазин"));
    // The first one is current at exit.
    window->findChild<QComboBox*>(QStringLiteral("mailbox_switch"))->activated(0);
    // Three items are two mailboxes plus the one under the key "mailboxes". Waiting for them here
    // keeps the window from being replaced before everything is stored.
    ASSERT_TRUE(wait_until([] { return keyring_keys().size() == 3; })) << keyring_keys().join(' ').toStdString();
    EXPECT_TRUE(keyring_keys().contains(QStringLiteral("mailboxes")));

    // Forgets the requests made while creating the mailboxes, so the two logins counted below
    // belong to the restored window.
    service.clear_requests();
    open_window(keeping_settings());
    ASSERT_TRUE(wait_until([&] { return switcher_items().size() == 2 && subjects().contains("first-mail"); }))
        << switcher_items().join(" | ").toStdString();
    const QStringList items = switcher_items();
    EXPECT_TRUE(items[0].contains(QStringLiteral("форум"))) << items[0].toStdString();
    EXPECT_TRUE(items[1].contains(QStringLiteral("магазин"))) << items[1].toStdString();
    EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("mailbox_switch"))->currentIndex(), 0);
    EXPECT_TRUE(wait_until([&] { return find<QLabel>("usage_label")->text() == QStringLiteral("2,1 из 40 МБ"); }))
        << find<QLabel>("usage_label")->text().toStdString();
    // One login each, and both lists read.
    EXPECT_EQ(service.requests("POST", "/token").size(), 2u);
    EXPECT_TRUE(find<QCheckBox>("keep_toggle")->isChecked());
    EXPECT_EQ(find<QLineEdit>("label_edit")->text(), QStringLiteral("форум"));

    // "Забыть" the current one: out of the keyring, still on the service.
    const std::string first = items[0].section(QStringLiteral(" — "), 1, 1).toStdString();
    click(find<QPushButton>("forget_btn"));
    ASSERT_TRUE(wait_until([] { return keyring_keys().size() == 2; })) << keyring_keys().join(' ').toStdString();
    EXPECT_TRUE(service.has_mailbox(first)) << first;
    // The other mailbox must have become current before the delete button is pressed, since that
    // button acts on the current one.
    ASSERT_TRUE(wait_until([&] { return subjects().contains("second-mail"); }));

    // "Удалить ящик" the other: asked first, gone on the service, then from the keyring.
    const std::string second = switcher_items().value(0).section(QStringLiteral(" — "), 1, 1).toStdString();
    // The answer is arranged before the click that brings up the question.
    answer_next_box(QStringLiteral("Да"));
    click(find<QPushButton>("delete_mailbox_btn"));
    // With the last mailbox gone the "mailboxes" item goes too, so the keyring ends empty and not
    // with one item.
    ASSERT_TRUE(wait_until([] { return keyring_keys().isEmpty(); })) << keyring_keys().join(' ').toStdString();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("на сервисе? Письма пропадут."))) << boxes[0].text.toStdString();
    EXPECT_FALSE(service.has_mailbox(second)) << second;
}

// mail.gw is a fake of its own: a mailbox kept there logs in there again.
class KeptAtTheSecondProviderTest : public KeptMailboxesTest {
protected:
    MailWindow::Settings two_provider_settings() const {
        MailWindow::Settings settings = keeping_settings();
        // The second provider points at this fixture's own fake, so requests to the two providers
        // are counted apart.
        settings.other_providers = {{"mail.gw", other.base(), ""}};
        return settings;
    }
    FakeService other;
};

TEST_F(KeptAtTheSecondProviderTest, AKeptMailboxComesBackAtItsProvider) {
    open_window(two_provider_settings());
    // mail.tm does not answer: its offer makes the mailbox at mail.gw.
    service.script("GET", "/domains", {.status = 503});
    click(find<QPushButton>("create_btn"));
    auto* offer = find<QPushButton>("fallback_btn");
    ASSERT_TRUE(wait_until([&] { return offer->isVisible(); }))
        << find<QLabel>("status_bar")->text().toStdString();
    click(offer);
    auto* toggle = find<QCheckBox>("keep_toggle");
    // A message request at the second fake shows that the mailbox was made there and not at the
    // first.
    ASSERT_TRUE(
        wait_until([&] { return !other.requests("GET", "/messages").empty() && toggle->isEnabled(); }));
    const QString address = find<QLabel>("email_label")->text();
    toggle->click();
    ASSERT_TRUE(wait_until([] { return keyring_keys().size() == 2; }))
        << keyring_keys().join(' ').toStdString();

    // The first provider answers again from here on. The restored window must still leave it alone
    // and log in once at the provider the mailbox was kept with.
    service.unscript("GET", "/domains");
    service.clear_requests();
    other.clear_requests();
    open_window(two_provider_settings());
    ASSERT_TRUE(wait_until([&] { return !other.requests("GET", "/messages").empty(); }));
    EXPECT_EQ(find<QLabel>("email_label")->text(), address);
    EXPECT_EQ(other.requests("POST", "/token").size(), 1u);
    EXPECT_TRUE(service.requests().empty());

    click(find<QPushButton>("forget_btn"));
    ASSERT_TRUE(wait_until([] { return keyring_keys().isEmpty(); }))
        << keyring_keys().join(' ').toStdString();
}

// Every file under the home and the XDG folders, with its size.
QStringList listing() {
    QStringList all;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QString root = qEnvironmentVariable(name);
        if (root.isEmpty()) continue;
        // Hidden brings in dotfiles and System brings in sockets and other special files, so
        // traces of those kinds show up too. Folders are listed as well.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            all << it.filePath() + QStringLiteral(" ") + QString::number(it.fileInfo().size());
        }
    }
    // QDirIterator promises no order, so the lists are sorted before they are compared.
    all.sort();
    return all;
}

TEST_F(KeptMailboxesTest, WithoutSecretServiceNothingIsKeptAnywhere) {
    // Taken before the window opens, so files left by either of the two windows would show as a
    // difference at the end.
    const QStringList before = listing();
    open_window(keeping_settings());
    create_mailbox();
    auto* toggle = find<QCheckBox>("keep_toggle");
    ASSERT_TRUE(wait_until([&] { return toggle->toolTip().contains(QStringLiteral("Secret Service")) &&
                                        toggle->toolTip().contains(QStringLiteral("нельзя")); }))
        << toggle->toolTip().toStdString();
    EXPECT_FALSE(toggle->isEnabled());
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    open_window(keeping_settings());
    // Nothing is expected to appear, so there is no condition to wait for; the pause gives a
    // wrongly restored mailbox time to show up.
    pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(switcher_items().isEmpty());
    EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace skorvane::testing
