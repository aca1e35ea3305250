// Kept mailboxes against a real secret store: gnome-keyring on a private
// session bus (with_keyring.sh), read back through secret-tool, locked and
// unlocked over the bus as a desktop does; and the same window with no Secret
// Service on the bus at all.
#include <chrono>
#include <vector>

#include <QAbstractItemModel>
#include <QApplication>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QKeyEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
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

// The list of kept mailboxes as it is in the keyring.
QByteArray stored_list() {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("server"), keyring_name, QStringLiteral("user"),
                QStringLiteral("mailboxes")});
    tool.waitForFinished(10'000);
    return tool.readAllStandardOutput();
}

// The list as the program wrote it (qtkeychain keeps the data base64-encoded).
QJsonObject kept_index() {
    return QJsonDocument::fromJson(QByteArray::fromBase64(stored_list().trimmed())).object();
}

QStringList kept_addresses() {
    QStringList kept;
    for (const QJsonValue& address : kept_index().value(QStringLiteral("kept")).toArray())
        kept << address.toString();
    kept.sort();
    return kept;
}

QString kept_current() {
    return kept_index().value(QStringLiteral("current")).toString();
}

// `text` as the item `key`, the way qtkeychain would read it back.
void store_item(const QString& key, const QByteArray& text) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=skorvane"), QStringLiteral("xdg:schema"),
                QStringLiteral("org.qt.keychain"), QStringLiteral("server"), keyring_name,
                QStringLiteral("user"), key, QStringLiteral("type"), QStringLiteral("plaintext")});
    tool.write(text);
    tool.closeWriteChannel();
    tool.waitForFinished(10'000);
}

void store_list(const QByteArray& text) {
    store_item(QStringLiteral("mailboxes"), text);
}

void remove_item(const QString& key) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("server"),
                                               keyring_name, QStringLiteral("user"), key});
    tool.waitForFinished(10'000);
}

// None of the program's items in the keyring.
void clear_keyring() {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("clear"), QStringLiteral("server"), keyring_name});
    tool.waitForFinished(10'000);
}

// The login keyring, locked and unlocked over the bus. Nothing on the private
// bus can show an unlock prompt, so the program's own requests to unlock it
// come to nothing, as when the user cancels the prompt.
class Keyring {
public:
    Keyring()
        : service_(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                   QStringLiteral("org.freedesktop.Secret.Service")) {}
    // A failed test leaves the next one an unlocked keyring.
    ~Keyring() {
        if (locked_) unlock();
    }

    QDBusObjectPath collection() {
        const QDBusReply<QDBusObjectPath> alias =
            service_.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
        EXPECT_TRUE(alias.isValid()) << alias.error().message().toStdString();
        return alias.value();
    }

    void lock() {
        const QDBusMessage reply =
            service_.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{collection()}));
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        locked_ = true;
    }

    // With the password with_keyring.sh made it with, the way the desktop's
    // own prompt does.
    void unlock() {
        const QDBusMessage opened = service_.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                                  QVariant::fromValue(QDBusVariant(QString())));
        ASSERT_EQ(opened.arguments().size(), 2) << opened.errorMessage().toStdString();
        const QDBusObjectPath session = qdbus_cast<QDBusObjectPath>(opened.arguments().at(1));
        QDBusArgument secret;
        secret.beginStructure();
        secret << session << QByteArray() << QByteArray("skorvane") << QStringLiteral("text/plain");
        secret.endStructure();
        QDBusInterface internal(QStringLiteral("org.freedesktop.secrets"),
                                QStringLiteral("/org/freedesktop/secrets"),
                                QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"));
        const QDBusMessage reply =
            internal.call(QStringLiteral("UnlockWithMasterPassword"), QVariant::fromValue(collection()),
                          QVariant::fromValue(secret));
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        locked_ = false;
    }

private:
    QDBusInterface service_;
    bool locked_ = false;
};

class KeptMailboxesTest : public WindowTest {
protected:
    // Each test starts with none of the program's items in the keyring.
    void SetUp() override {
        clear_keyring();
        WindowTest::SetUp();
    }

    MailWindow::Settings keeping_settings() const {
        MailWindow::Settings settings = window_settings();
        settings.keep_mailboxes = true;
        settings.keyring_service = keyring_name;
        return settings;
    }

    // Creates a mailbox with one message, keeps it under `label`.
    void keep_new(const std::string& subject, const QString& label) {
        create_mailbox();
        service.add_message({{"id", subject}, {"subject", subject}, {"from", {{"address", "a@b.test"}}},
                             {"createdAt", "2024-01-01T10:00:00+00:00"}, {"size", 2'100'000},
                             {"retentionDate", "2999-01-01T00:00:00+00:00"}});
        click(find<QPushButton>("refresh_btn"));
        EXPECT_TRUE(wait_until([&] { return subjects().contains(QString::fromStdString(subject)); }));
        auto* toggle = find<QCheckBox>("keep_toggle");
        EXPECT_TRUE(wait_until([&] { return toggle->isEnabled(); })) << toggle->toolTip().toStdString();
        toggle->click();
        // Ticked once the store has taken it.
        EXPECT_TRUE(wait_until([&] { return toggle->isChecked(); })) << status().toStdString();
        auto* edit = find<QLineEdit>("label_edit");
        edit->setText(label);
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
        // The list is made once the window is on screen.
        auto* box = window->findChild<QComboBox*>(QStringLiteral("mailbox_switch"));
        for (int i = 0; box != nullptr && i < box->count(); ++i) items << box->itemText(i);
        return items;
    }
};

// A label typed for one mailbox stays that mailbox's, also when the user
// switches to another with the field still focused and typed into.
TEST_F(KeptMailboxesTest, ALabelBelongsToTheMailboxItWasTypedFor) {
    open_window(keeping_settings());
    keep_new("first-mail", QStringLiteral("форум"));
    keep_new("second-mail", QStringLiteral("магазин"));
    ASSERT_TRUE(wait_until([&] { return switcher_items().size() == 2; }));
    ASSERT_TRUE(switcher_items()[1].startsWith(QStringLiteral("📧 магазин — "))) << switcher_items()[1].toStdString();

    auto* edit = find<QLineEdit>("label_edit");
    window->activateWindow();
    ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(wait_until([&] { return edit->hasFocus(); }));
    edit->selectAll();
    // Typed as a keyboard types it (QTest spells only Latin keys).
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("книги"));
    QApplication::sendEvent(edit, &typed);
    ASSERT_EQ(edit->text(), QStringLiteral("книги"));
    // To the first mailbox, the field still focused, the edit not finished.
    QTest::keyClick(window.data(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(wait_until([&] {
        return window->findChild<QComboBox*>(QStringLiteral("mailbox_switch"))->currentIndex() == 0;
    }));
    EXPECT_EQ(edit->text(), QStringLiteral("форум")) << "the field shows the other mailbox's label";
    // The focus leaving the field later changes nothing more.
    window->findChild<QWidget*>(QStringLiteral("messages_list"))->setFocus(Qt::OtherFocusReason);
    pump(std::chrono::milliseconds(50));
    const QStringList items = switcher_items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_TRUE(items[0].startsWith(QStringLiteral("📧 форум — "))) << items[0].toStdString();
    EXPECT_TRUE(items[1].startsWith(QStringLiteral("📧 книги — "))) << items[1].toStdString();
}

TEST_F(KeptMailboxesTest, TwoKeptMailboxesComeBackAndAreForgottenOrDeleted) {
    open_window(keeping_settings());
    keep_new("first-mail", QStringLiteral("форум"));
    keep_new("second-mail", QStringLiteral("магазин"));
    // The first one is current at exit.
    window->findChild<QComboBox*>(QStringLiteral("mailbox_switch"))->activated(0);
    ASSERT_TRUE(wait_until([] { return keyring_keys().size() == 3; })) << keyring_keys().join(' ').toStdString();
    const QString first_address = switcher_items().value(0).section(QStringLiteral(" — "), 1, 1);
    ASSERT_TRUE(wait_until([&] { return kept_current() == first_address; })) << kept_current().toStdString();
    EXPECT_TRUE(keyring_keys().contains(QStringLiteral("mailboxes")));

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
    // It asks first, naming the address; «Нет» keeps it.
    const std::string first = items[0].section(QStringLiteral(" — "), 1, 1).toStdString();
    answer_next_box(QStringLiteral("Нет"));
    click(find<QPushButton>("forget_btn"));
    ASSERT_TRUE(wait_until([&] { return boxes.size() == 1; }));
    EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(first))) << boxes[0].text.toStdString();
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(keyring_keys().size(), 3) << "«Нет» forgot the mailbox";
    answer_next_box(QStringLiteral("Да"));
    click(find<QPushButton>("forget_btn"));
    ASSERT_TRUE(wait_until([] { return keyring_keys().size() == 2; })) << keyring_keys().join(' ').toStdString();
    EXPECT_TRUE(service.has_mailbox(first)) << first;
    EXPECT_FALSE(find<QPushButton>("delete_mailbox_btn")->hasFocus()) << "the keyboard was left on «Удалить ящик»";
    ASSERT_TRUE(wait_until([&] { return subjects().contains("second-mail"); }));

    // "Удалить ящик" the other: asked first, gone on the service, then from the keyring.
    const std::string second = switcher_items().value(0).section(QStringLiteral(" — "), 1, 1).toStdString();
    answer_next_box(QStringLiteral("Да"));
    click(find<QPushButton>("delete_mailbox_btn"));
    ASSERT_TRUE(wait_until([] { return keyring_keys().isEmpty(); })) << keyring_keys().join(' ').toStdString();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[2].text.contains(QStringLiteral("на сервисе? Письма пропадут."))) << boxes[2].text.toStdString();
    EXPECT_FALSE(service.has_mailbox(second)) << second;
}

// mail.gw is a fake of its own: a mailbox kept there logs in there again.
class KeptAtTheSecondProviderTest : public KeptMailboxesTest {
protected:
    MailWindow::Settings two_provider_settings() const {
        MailWindow::Settings settings = keeping_settings();
        settings.core.other_providers = {{"mail.gw", other.base(), ""}};
        return settings;
    }
    // Makes a mailbox at mail.gw and keeps it; its title.
    QString keep_at_other() {
        open_window(two_provider_settings());
        // mail.tm does not answer: its offer makes the mailbox at mail.gw.
        service.script("GET", "/domains", {.status = 503});
        click(find<QPushButton>("create_btn"));
        auto* offer = find<QPushButton>("fallback_btn");
        EXPECT_TRUE(wait_until([&] { return offer->isVisible(); }))
            << find<QLabel>("status_bar")->text().toStdString();
        click(offer);
        auto* toggle = find<QCheckBox>("keep_toggle");
        EXPECT_TRUE(
            wait_until([&] { return !other.requests("GET", "/messages").empty() && toggle->isEnabled(); }));
        const QString address = find<QLabel>("email_label")->text();
        toggle->click();
        EXPECT_TRUE(wait_until([] { return keyring_keys().size() == 2; }))
            << keyring_keys().join(' ').toStdString();
        service.unscript("GET", "/domains");
        return address;
    }
    FakeService other;
};

TEST_F(KeptAtTheSecondProviderTest, AKeptMailboxComesBackAtItsProvider) {
    const QString address = keep_at_other();
    ASSERT_FALSE(HasFailure());

    service.clear_requests();
    other.clear_requests();
    open_window(two_provider_settings());
    ASSERT_TRUE(wait_until([&] { return !other.requests("GET", "/messages").empty(); }));
    EXPECT_EQ(find<QLabel>("email_label")->text(), address);
    EXPECT_EQ(other.requests("POST", "/token").size(), 1u);
    EXPECT_TRUE(service.requests().empty());

    answer_next_box(QStringLiteral("Да"));
    click(find<QPushButton>("forget_btn"));
    ASSERT_TRUE(wait_until([] { return keyring_keys().isEmpty(); }))
        << keyring_keys().join(' ').toStdString();
}

// Its password goes to its own provider or nowhere: a window that does not
// know mail.gw leaves the mailbox kept, and says why it is not open.
TEST_F(KeptAtTheSecondProviderTest, AMailboxOfAnUnknownProviderStaysKeptAndUnopened) {
    const QString title = keep_at_other();
    ASSERT_FALSE(HasFailure());
    const QString address = title.section(QStringLiteral("📧 "), 1);
    service.clear_requests();
    other.clear_requests();

    MailWindow::Settings only_mail_tm = keeping_settings();
    only_mail_tm.core.other_providers = {};
    open_window(only_mail_tm);
    auto* problem = window->findChild<QLabel*>(QStringLiteral("unopened_label"));
    ASSERT_TRUE(wait_until([&] {
        return (problem != nullptr && problem->isVisible()) || !service.requests("POST", "/token").empty();
    })) << status().toStdString();
    pump(std::chrono::milliseconds(300));
    EXPECT_TRUE(service.requests("POST", "/token").empty()) << "its password went to mail.tm";
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->text(),
              QStringLiteral("Не удалось открыть: ящик сервиса «mail.gw», которого программа не знает — ") +
                  address);
    EXPECT_TRUE(other.requests().empty());
    EXPECT_TRUE(switcher_items().isEmpty());
    EXPECT_EQ(kept_addresses(), QStringList{address});

    // Known again: it comes back, at its own provider.
    open_window(two_provider_settings());
    ASSERT_TRUE(wait_until([&] { return other.requests("POST", "/token").size() == 1; }));
    EXPECT_FALSE(find<QWidget>("unopened_row")->isVisible());
    EXPECT_TRUE(service.requests("POST", "/token").empty());
}

// A locked keyring at the start, its unlock prompt come to nothing: nothing
// is kept until the list has been read, and then nothing earlier is lost.
TEST_F(KeptMailboxesTest, ALockedStoreAtTheStartLosesNoKeptMailbox) {
    open_window(keeping_settings());
    keep_new("first-mail", QStringLiteral("форум"));
    keep_new("second-mail", QStringLiteral("магазин"));
    ASSERT_TRUE(wait_until([] { return kept_addresses().size() == 2; }))
        << kept_addresses().join(' ').toStdString();
    const QStringList earlier = kept_addresses();

    Keyring keyring;
    keyring.lock();
    open_window(keeping_settings());
    auto* toggle = find<QCheckBox>("keep_toggle");
    const QString unchecked = toggle->toolTip();
    ASSERT_TRUE(wait_until([&] { return toggle->toolTip() != unchecked; }))
        << "the store was never looked at";
    EXPECT_TRUE(switcher_items().isEmpty());

    // Unlocked meanwhile (for another program, say): the list this run did
    // not read is still not written.
    keyring.unlock();
    create_mailbox();
    toggle->click();
    pump(std::chrono::milliseconds(500));
    EXPECT_EQ(kept_addresses(), earlier);
    EXPECT_FALSE(toggle->isChecked());
    auto* problem = find<QLabel>("unopened_label");
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), QStringLiteral("Не удалось открыть: хранилище заперто"));

    // "Повторить": the earlier ones open, and the new one is kept beside them.
    click(find<QPushButton>("kept_retry_btn"));
    ASSERT_TRUE(wait_until([&] { return switcher_items().size() == 3 && !problem->isVisible(); }))
        << switcher_items().join(" | ").toStdString() << problem->text().toStdString();
    ASSERT_TRUE(wait_until([&] { return toggle->isEnabled(); }));
    toggle->click();
    ASSERT_TRUE(wait_until([&] { return toggle->isChecked(); })) << status().toStdString();
    ASSERT_TRUE(wait_until([] { return kept_addresses().size() == 3; }))
        << kept_addresses().join(' ').toStdString();
    for (const QString& address : earlier)
        EXPECT_TRUE(kept_addresses().contains(address)) << address.toStdString();

    service.clear_requests();
    open_window(keeping_settings());
    ASSERT_TRUE(wait_until([&] { return switcher_items().size() == 3; }))
        << switcher_items().join(" | ").toStdString();
    EXPECT_TRUE(wait_until([&] { return service.requests("POST", "/token").size() == 3; }))
        << service.requests("POST", "/token").size();
}

// A list the program cannot understand (another version's, say) is shown as
// such and never written over by one holding only the new mailbox.
TEST_F(KeptMailboxesTest, AListThatCannotBeUnderstoodIsNeverWrittenOver) {
    for (const char* damaged : {"not a list", "[\"a@b.test\"]", "{\"kept\": \"a@b.test\"}"}) {
        SCOPED_TRACE(damaged);
        store_list(damaged);
        ASSERT_EQ(stored_list(), QByteArray(damaged));
        open_window(keeping_settings());
        auto* toggle = find<QCheckBox>("keep_toggle");
        const QString unchecked = toggle->toolTip();
        ASSERT_TRUE(wait_until([&] { return toggle->toolTip() != unchecked; }))
            << "the store was never looked at";
        create_mailbox();
        toggle->click();
        pump(std::chrono::milliseconds(300));
        EXPECT_EQ(stored_list(), QByteArray(damaged));
        EXPECT_FALSE(toggle->isChecked());
        auto* problem = find<QLabel>("unopened_label");
        ASSERT_NE(problem, nullptr);
        EXPECT_TRUE(problem->isVisible());
        EXPECT_EQ(problem->text(), QStringLiteral("Не удалось открыть: запись в хранилище повреждена"));
    }
}

// A listed mailbox whose item cannot be read stays listed, says why, and
// stays so when another one is kept.
TEST_F(KeptMailboxesTest, AMailboxWhoseItemCannotBeReadStaysListed) {
    struct Case {
        const char* name;
        std::function<void(const QString& key)> spoil;
        QString words;
    };
    const std::vector<Case> cases = {
        {"no item", remove_item, QStringLiteral("записи нет в хранилище")},
        {"not a mailbox", [](const QString& key) { store_item(key, "{}"); },
         QStringLiteral("запись в хранилище повреждена")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_window(keeping_settings());
        // No label: nothing is written after the keeping itself.
        keep_new("spoilt-mail", QString());
        ASSERT_TRUE(wait_until([] { return kept_addresses().size() == 1; }));
        const QString spoilt = kept_addresses().value(0);
        c.spoil(QStringLiteral("mailbox ") + spoilt);

        open_window(keeping_settings());
        auto* problem = window->findChild<QLabel*>(QStringLiteral("unopened_label"));
        auto* toggle = find<QCheckBox>("keep_toggle");
        const QString unchecked = toggle->toolTip();
        ASSERT_TRUE(wait_until([&] { return toggle->toolTip() != unchecked; }))
            << "the store was never looked at";
        create_mailbox();
        ASSERT_TRUE(wait_until([&] { return toggle->isEnabled(); })) << toggle->toolTip().toStdString();
        const QString added = find<QLabel>("email_label")->text().section(QStringLiteral("📧 "), 1);
        toggle->click();
        ASSERT_TRUE(wait_until([&] { return kept_addresses().contains(added); }))
            << kept_addresses().join(' ').toStdString() << " | " << status().toStdString();
        QStringList both{added, spoilt};
        both.sort();
        EXPECT_EQ(kept_addresses(), both);
        ASSERT_NE(problem, nullptr);
        EXPECT_TRUE(problem->isVisible());
        EXPECT_EQ(problem->text(),
                  QStringLiteral("Не удалось открыть: ") + c.words + QStringLiteral(" — ") + spoilt);
        clear_keyring();
    }
}

// Two instances at once, each keeping one mailbox: the second write keeps
// what the first wrote, and the next start opens both.
TEST_F(KeptMailboxesTest, TwoInstancesKeepingOneMailboxEachKeepBoth) {
    open_window(keeping_settings());
    QPointer<MailWindow> first = window;
    // The harness's window is the second instance from here on.
    window = nullptr;
    open_window(keeping_settings());
    keep_new("second-instance", QStringLiteral("второй"));
    ASSERT_TRUE(wait_until([] { return kept_addresses().size() == 1; }))
        << kept_addresses().join(' ').toStdString();

    QPointer<MailWindow> second = window;
    window = first;
    keep_new("first-instance", QStringLiteral("первый"));
    ASSERT_TRUE(wait_until([] { return kept_addresses().size() == 2; }))
        << kept_addresses().join(' ').toStdString();
    delete second.data();

    open_window(keeping_settings());
    ASSERT_TRUE(wait_until([&] { return switcher_items().size() == 2; }))
        << switcher_items().join(" | ").toStdString();
    const QString both = switcher_items().join(QLatin1Char('|'));
    EXPECT_TRUE(both.contains(QStringLiteral("первый")) && both.contains(QStringLiteral("второй")))
        << both.toStdString();
}

// "Сохранить" shows what the store holds: a change the store refused is
// rolled back, with the reason, and one it took shows once it is written.
TEST_F(KeptMailboxesTest, TheToggleChangesOnlyOnceTheStoreTookIt) {
    open_window(keeping_settings());
    create_mailbox();
    auto* toggle = find<QCheckBox>("keep_toggle");
    ASSERT_TRUE(wait_until([&] { return toggle->isEnabled(); })) << toggle->toolTip().toStdString();
    struct Case {
        const char* name;
        bool kept_before;
        QString refused;
        QString taken;
    };
    const std::vector<Case> cases = {
        {"keeping", false, QStringLiteral("Ящик не сохранён: хранилище заперто"),
         QStringLiteral("Ящик сохранён в хранилище паролей")},
        {"no longer keeping", true, QStringLiteral("Ящик остаётся сохранённым: хранилище заперто"),
         QStringLiteral("Ящик больше не сохраняется и забудется при выходе")},
    };
    Keyring keyring;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(toggle->isChecked(), c.kept_before);
        keyring.lock();
        toggle->click();
        ASSERT_TRUE(wait_until([&] { return status() == c.refused; })) << status().toStdString();
        EXPECT_EQ(toggle->isChecked(), c.kept_before);
        EXPECT_TRUE(toggle->isEnabled());
        EXPECT_EQ(find<QLineEdit>("label_edit")->isVisible(), c.kept_before);
        keyring.unlock();
        EXPECT_EQ(kept_addresses().size(), c.kept_before ? 1 : 0);

        toggle->click();
        ASSERT_TRUE(wait_until([&] { return status() == c.taken; })) << status().toStdString();
        EXPECT_EQ(toggle->isChecked(), !c.kept_before);
        EXPECT_EQ(kept_addresses().size(), c.kept_before ? 0 : 1);
    }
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
