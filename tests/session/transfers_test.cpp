// A mailbox's saves without a window, against the fake service: the whole
// message by its escaped path, a refusal before anything is fetched, and a
// save that ends with its mailbox and leaves nothing.
#include "session/transfers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "mailbox/mailbox_client.h"
#include "session/mailboxes.h"
#include "support/fake_hub.h"
#include "support/fake_service.h"

namespace skorvane::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// What a mailbox's saves said, in order.
struct Ends {
    // Both vectors grow together in the finished handler, so the same index in each belongs to the
    // same save.
    std::vector<TransferEnd::Kind> kinds;
    std::vector<std::string> names;
};

class TransfersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Mailboxes::Settings s;
        s.client.base = service.base();
        s.client.hub_base = hub.base();
        // An hour is far longer than a test runs, so no periodic refresh mixes its requests with
        // those of the saves.
        s.session.refresh_interval = 1h;
        boxes = std::make_unique<Mailboxes>(std::move(s));
    }
    // Members are destroyed in reverse order, so ends and dir would go before boxes. The finished
    // handler writes into ends, and closing mailboxes can end saves, so the mailboxes go first.
    void TearDown() override { boxes.reset(); }

    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s) {
        // qWaitFor runs the event loop between its looks at the condition, which lets Qt signals
        // arrive; a plain sleep would hold them back.
        return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
    }
    // A new mailbox holding `message`, its saves heard in `ends`.
    MailboxSession* mailbox_with(const json& message) {
        // The message is on the service before the mailbox is made, so no test has to wait for it
        // to arrive later.
        service.add_message(message);
        MailboxSession* made = nullptr;
        auto connection =
            QObject::connect(boxes.get(), &Mailboxes::added, [&](MailboxSession* s) { made = s; });
        EXPECT_TRUE(boxes->create());
        EXPECT_TRUE(wait_until([&] { return made != nullptr && made->ready(); }));
        // The handler holds a reference to the local variable made, so it must not outlive this
        // function.
        QObject::disconnect(connection);
        if (made) {
            // Connected before the caller can start a save, so no end is missed.
            QObject::connect(&made->transfers(), &Transfers::finished,
                             [this](std::uint64_t, const TransferEnd& end, const std::string& name) {
                                 ends.kinds.push_back(end.kind);
                                 ends.names.push_back(name);
                             });
        }
        return made;
    }
    Transfers::Target target(const std::string& name) const {
        // Replace::no is part of each target, so a name already taken in the folder refuses the
        // save.
        return {dir.filePath(QString::fromStdString(name)).toStdString(), SafeFile::Replace::no};
    }
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
            names.insert(entry.path().filename());
        return names;
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(dir.filePath(QString::fromStdString(name)).toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    FakeService service;
    FakeHub hub;
    std::unique_ptr<Mailboxes> boxes;
    QTemporaryDir dir;
    Ends ends;
};

TEST_F(TransfersTest, TheWholeMessageComesByItsIdEscapedOnce) {
    // The slashes become %2F and the space %20, while the dots stay. Escaped twice, the slash
    // would read %252F and the request would miss the path checked below.
    const std::string id = "a/../b c";
    const std::string eml = "Subject: x\r\n\r\nbody\r\n";
    MailboxSession* session = mailbox_with({{"id", id}, {"subject", "x"}, {"eml", eml}});
    ASSERT_NE(session, nullptr);
    TransferEnd refused;
    const std::uint64_t save = session->transfers().save_message(id, target("mail.eml"), &refused);
    // Zero means that the save did not start; any other number names it, and running() gives the
    // same one.
    ASSERT_NE(save, 0u);
    ASSERT_TRUE(session->transfers().running().has_value());
    EXPECT_EQ(session->transfers().running()->id, save);
    ASSERT_TRUE(wait_until([&] { return !ends.kinds.empty(); }));
    EXPECT_EQ(ends.kinds, std::vector{TransferEnd::Kind::saved});
    EXPECT_EQ(ends.names, std::vector<std::string>{"mail.eml"});
    EXPECT_EQ(contents("mail.eml"), eml);
    EXPECT_EQ(listing(), std::set<std::string>{"mail.eml"});
    EXPECT_EQ(service.requests("GET", "/messages/a%2F..%2Fb%20c/download").size(), 1u);
    EXPECT_FALSE(session->transfers().running().has_value());
}

TEST_F(TransfersTest, ALinkUnderTheNameIsRefusedBeforeAnythingIsFetched) {
    MailboxSession* session = mailbox_with({{"id", "m1"}, {"subject", "x"}});
    ASSERT_NE(session, nullptr);
    fs::create_symlink(dir.filePath("elsewhere").toStdString(), dir.filePath("x.pdf").toStdString());
    TransferEnd refused;
    // The refusal comes back from the call itself: 0 as the id and the reason in refused, with no
    // finished signal to wait for.
    EXPECT_EQ(session->transfers().save_file("m1", "/files/x", 10, target("x.pdf"), &refused), 0u);
    EXPECT_EQ(refused.kind, TransferEnd::Kind::not_saved);
    EXPECT_EQ(refused.file_error, SafeFile::Error::link);
    EXPECT_TRUE(service.requests("GET", "/files/x").empty());
    EXPECT_EQ(listing(), std::set<std::string>{"x.pdf"});
    // The link must also not have been followed: the file it points to was never there and still
    // is not.
    EXPECT_FALSE(fs::exists(dir.filePath("elsewhere").toStdString()));
}

// A disk that takes no piece until the test lets it.
struct HeldDisk {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int waiting = 0;  // writes held up

    // The function returned holds a pointer to this disk, so the disk must outlive the Transfers
    // it is given to.
    Transfers::DiskWrite write() {
        return [this](SafeFile& file, std::string_view piece) {
            std::unique_lock lock(mutex);
            ++waiting;
            changed.notify_all();
            // Waiting gives up the mutex, so held() and release() can take it from the test's
            // thread. Once released is true, later pieces pass without stopping.
            changed.wait(lock, [&] { return released; });
            return file.write(piece);
        };
    }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // True from the first write on; the count is not lowered after the release.
    bool held() {
        std::lock_guard lock(mutex);
        return waiting > 0;
    }
};

TEST_F(TransfersTest, ASlowDiskDoesNotHoldUpTheMailboxsRequests) {
    const std::string served(200'000, 's');
    service.serve_file("/files/slow", served);
    MailboxSession* session = mailbox_with({{"id", "m1"}, {"subject", "x"}});
    ASSERT_NE(session, nullptr);
    HeldDisk disk;
    // A Transfers of the test's own on the mailbox's client, so that its disk can be swapped. Its
    // ends go to the handler below, not to the fixture's ends. Declared after disk, it is
    // destroyed before it.
    Transfers transfers(session->client());
    transfers.set_disk_write(disk.write());
    bool saved = false;
    QObject::connect(&transfers, &Transfers::finished,
                     [&](std::uint64_t, const TransferEnd& end, const std::string&) {
                         saved = end.kind == TransferEnd::Kind::saved;
                     });
    ASSERT_NE(transfers.save_file("m1", "/files/slow", served.size(), target("slow.bin"), nullptr), 0u);
    // Only once a piece is stuck in the write does the list request below prove anything.
    ASSERT_TRUE(wait_until([&] { return disk.held(); }));

    // The disk takes nothing, and the mailbox's list still comes.
    std::atomic<bool> listed{false};
    const Request list = session->client().get_inbox([&](Result<std::vector<MessageSummary>> got) { listed = got.ok(); });
    // The result is kept and judged after the release. If the list did wait for the disk, this
    // would time out with false after 10 seconds instead of hanging.
    const bool listed_meanwhile = wait_until([&] { return listed.load(); });
    EXPECT_TRUE(disk.held());
    disk.release();
    EXPECT_TRUE(listed_meanwhile) << "the request waited for the disk";
    ASSERT_TRUE(wait_until([&] { return saved; }));
    EXPECT_EQ(contents("slow.bin"), served);
    EXPECT_EQ(listing(), std::set<std::string>{"slow.bin"});
}

TEST_F(TransfersTest, ASaveEndsWithItsMailboxAndLeavesNothing) {
    service.serve_file("/files/big", std::string(300'000, 'b'));
    MailboxSession* session = mailbox_with({{"id", "m1"}, {"subject", "x"}});
    ASSERT_NE(session, nullptr);
    // The held request keeps the save unfinished for as long as the test needs, so the close
    // surely falls in the middle of it.
    auto gate = service.hold("GET", "/files/big");
    ASSERT_NE(session->transfers().save_file("m1", "/files/big", 300'000, target("big.bin"), nullptr), 0u);
    ASSERT_TRUE(gate->wait_arrived());
    // One entry, and not under the final name: the temporary file is there before any byte of the
    // answer has come.
    EXPECT_EQ(listing().size(), 1u) << "no temporary file while the save runs";
    EXPECT_FALSE(listing().contains("big.bin"));

    boxes->close(session);
    // No event loop runs between the close and this check, so the end must be told from within
    // close() itself.
    EXPECT_EQ(ends.kinds, std::vector{TransferEnd::Kind::closed});
    EXPECT_TRUE(listing().empty());
    gate->release();
    // The answer now let go has time to arrive late; it must neither bring the file back nor
    // report a second end.
    QTest::qWait(300);
    EXPECT_TRUE(listing().empty());
    EXPECT_EQ(ends.kinds.size(), 1u);
}

}  // namespace
}  // namespace skorvane::testing
