// Files of a mailbox fetched as a stream: attachments and whole messages.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <string>

#include "client_fixture.h"
#include "mailbox/mailbox_client.h"
#include "support/fake_service.h"

namespace skorvane::testing {
namespace {

// What a download handed to its sink, and how it ended.
struct Fetched {
    std::string bytes;
    // A result cannot be empty, so it starts as a failure; a Fetched that was never filled in
    // cannot pass for a finished download.
    Result<std::uint64_t> result{Failure{}};
};

// Blocks until the download has ended, because await_result holds the request's handle and waits
// on its future. The default cap is 1 << 20, or 1048576 bytes, so a larger file needs a limit of
// its own.
Fetched fetch(MailboxClient& client, const std::string& where, std::uint64_t limit = 1 << 20) {
    // The sink holds shared ownership of the buffer and its mutex, so both stay valid even if the
    // client keeps the sink longer than this call lasts.
    auto bytes = std::make_shared<std::string>();
    auto mutex = std::make_shared<std::mutex>();
    Result<std::uint64_t> result = await_result<std::uint64_t>([&](auto done) {
        return client.download(
            where, limit,
            [bytes, mutex](std::string_view chunk) {
                std::lock_guard lock(*mutex);
                bytes->append(chunk);
                return true;
            },
            done);
    });
    // The same lock the sink takes, so the copy below cannot overlap an append.
    std::lock_guard lock(*mutex);
    // The bytes are copied out, not moved, since the sink still shares the string. They are
    // returned on failure too, which lets a test see how much arrived before a download broke off.
    return Fetched{*bytes, std::move(result)};
}

// Bytes that are not text: every value, in a pattern that does not repeat soon.
std::string binary(std::size_t size) {
    std::string bytes(size, '\0');
    // 7919 is 239 modulo 256, so the values run 0, 239, 222 and so on. That product alone would
    // repeat every 256 bytes; adding i / 251 shifts it by one every 251 bytes (byte 251 is 85 + 1
    // = 86), and the whole pattern repeats only after 32128 bytes. A chunk lost, doubled or
    // swapped therefore shows up in a comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
    return bytes;
}

TEST_F(ClientTest, AttachmentsAreReadWithTheirFields) {
    ASSERT_TRUE(succeeds(create(client)));
    // The entries go from complete, through one without a downloadUrl, to a bare string and an
    // object whose members all have the wrong type.
    service.script("GET", "/messages/x", ScriptedReply{200, R"({"id":"x","attachments":[
        {"id":"A1","filename":"ticket.pdf","contentType":"application/pdf","size":1234,
         "downloadUrl":"/messages/x/attachment/A1","related":false},
        {"id":"A2","filename":"logo.png","contentType":"image/png","size":10,"related":true,"contentId":"logo@x"},
        "not an entry",
        {"filename":7,"size":-5,"related":"yes","downloadUrl":null}]})"});
    const auto got = message(client, "x");
    ASSERT_TRUE(succeeds(got));
    const auto& list = got.value().attachments;
    // Four entries give three attachments: the bare string is dropped, while the object with
    // unusable members stays and gets defaults.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].filename, "ticket.pdf");
    EXPECT_EQ(list[0].content_type, "application/pdf");
    EXPECT_EQ(list[0].size, 1234u);
    EXPECT_EQ(list[0].download_url, "/messages/x/attachment/A1");
    EXPECT_FALSE(list[0].related);
    EXPECT_TRUE(list[1].related);
    EXPECT_EQ(list[1].content_id, "logo@x");
    // Members of other types count as missing.
    EXPECT_EQ(list[2].filename, "");
    // The -5 has to become 0; converted straight to an unsigned size it would turn into a huge
    // number.
    EXPECT_EQ(list[2].size, 0u);
    EXPECT_FALSE(list[2].related);
    EXPECT_EQ(list[2].download_url, "");
}

TEST_F(ClientTest, DownloadsStreamWhatWasServedWithTheToken) {
    ASSERT_TRUE(succeeds(create(client)));
    // 3 << 20 is 3145728 bytes, three times the default cap of fetch, which is why a limit is
    // passed below.
    const std::string served = binary(3 << 20);
    service.serve_file("/messages/x/attachment/A1", served);
    // A path and a whole URL on the service are the same file.
    for (const std::string& where :
         {std::string("/messages/x/attachment/A1"), service.base() + "/messages/x/attachment/A1"}) {
        SCOPED_TRACE(where);
        const Fetched got = fetch(client, where, 50u << 20);
        ASSERT_TRUE(succeeds(got.result));
        EXPECT_EQ(got.result.value(), served.size());
        // Compared inside EXPECT_TRUE so that a mismatch prints a byte count and not megabytes of
        // binary.
        EXPECT_TRUE(got.bytes == served) << got.bytes.size() << " bytes";
    }
    const auto logged = service.requests("GET", "/messages/x/attachment/A1");
    // Both spellings must arrive at the same path, one request each.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].header("Authorization"), "Bearer " + client.token().value());
}

TEST_F(ClientTest, DownloadsEndCleanlyWhenRefusedCutOrTooLarge) {
    ASSERT_TRUE(succeeds(create(client)));
    service.serve_file("/big", binary(2000));
    // The two flags that end these replies pick how the body is sent: the first breaks the
    // connection off early, the second sends it without a declared length.
    service.script("GET", "/cut", ScriptedReply{200, binary(5000), "application/octet-stream", {}, true});
    service.script("GET", "/chunked",
                   ScriptedReply{200, binary(300'000), "application/octet-stream", {}, false, true});
    service.script("GET", "/gone", ScriptedReply{404, R"({"detail":"Not Found"})"});
    struct Case {
        const char* where;
        std::uint64_t limit;
        FailureKind kind;
    };
    const Case cases[] = {
        {"/big", 1000, FailureKind::too_large},         // declared length over the cap
        {"/chunked", 100'000, FailureKind::too_large},  // no length: cut at the cap
        {"/cut", 1 << 20, FailureKind::interrupted},    // the connection broke off
        {"/gone", 1 << 20, FailureKind::http_status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const Fetched got = fetch(client, c.where, c.limit);
        EXPECT_TRUE(fails_with(got.result, c.kind));
        // The cap also binds what the sink was given before the failure: of the 300000 bytes of
        // /chunked, at most 100000 may be handed on.
        EXPECT_LE(got.bytes.size(), c.limit);
    }
    // The refusal's body never reaches the sink.
    EXPECT_EQ(fetch(client, "/gone").bytes, "");
}

TEST_F(ClientTest, TheTokenGoesToTheServiceOnly) {
    ASSERT_TRUE(succeeds(create(client)));
    FakeService elsewhere;
    elsewhere.serve_file("/x", "secret");
    // In turn: a whole URL on another host, a URL without a scheme, a host that merely begins with
    // the service's base, and a path without its leading slash. The third would pass a plain
    // prefix comparison.
    for (const std::string& where : {elsewhere.base() + "/x", std::string("//127.0.0.1/x"),
                                     service.base() + ".evil/x", std::string("x")}) {
        SCOPED_TRACE(where);
        EXPECT_TRUE(fails_with(fetch(client, where).result, FailureKind::bad_reply));
    }
    // Refusing the result is not enough; no request may have gone out, since it could have carried
    // the token.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(ClientTest, ADownloadRenewsAnExpiredSessionOnce) {
    ASSERT_TRUE(succeeds(create(client)));
    service.serve_file("/f", "file bytes");
    // Only the first GET gets the 401; the repeat after the renewal finds the served file.
    service.script_once("GET", "/f", ScriptedReply{401, R"({"code":401})"});
    const Fetched got = fetch(client, "/f");
    ASSERT_TRUE(succeeds(got.result));
    // Equality also shows that the body of the 401 was not handed to the sink ahead of the file.
    EXPECT_EQ(got.bytes, "file bytes");
    EXPECT_EQ(service.requests("POST", "/token").size(), 2u);  // creation's and the renewal
}

TEST_F(ClientTest, ADownloadLetGoIsTakenOffTheWireAndNeverCompletes) {
    ASSERT_TRUE(succeeds(create(client)));
    service.serve_file("/slow", binary(1000));
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "handle destroyed" : "handle cancelled");
        auto gate = service.hold("GET", "/slow");
        // Atomic because the callbacks run outside the test's thread, and declared before the
        // handle so that they outlive it: the callbacks refer to them.
        std::atomic<int> completed{0}, chunks{0};
        std::optional<Request> handle = client.download(
            "/slow", 1 << 20, [&](std::string_view) { return ++chunks, true; },
            [&](Result<std::uint64_t>) { ++completed; });
        // Without this wait the handle might be let go before the request was on the wire, and the
        // test would miss the case it is about.
        ASSERT_TRUE(gate->wait_arrived());
        if (destroyed) {
            handle.reset();
        } else {
            handle->cancel();
            EXPECT_FALSE(handle->active());
        }
        gate->release();
        // A callback that must not come cannot be waited for, so a late one gets 300 ms to show
        // itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(completed.load(), 0) << "a let-go download completed";
        EXPECT_EQ(chunks.load(), 0) << "a let-go download handed on bytes";
    }
    // The client goes on: the next download comes whole.
    const Fetched got = fetch(client, "/slow");
    ASSERT_TRUE(succeeds(got.result));
    EXPECT_EQ(got.bytes, binary(1000));
}

TEST_F(ClientTest, TheWholeMessageIsItsDownload) {
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message(
        {{"id", "m1"}, {"subject", "S"}, {"eml", "From: a@fake.test\r\nSubject: S\r\n\r\nhello\r\n"}});
    const Fetched got = fetch(client, "/messages/m1/download");
    ASSERT_TRUE(succeeds(got.result));
    // The message has to come back byte for byte, CRLF line ends included.
    EXPECT_EQ(got.bytes, "From: a@fake.test\r\nSubject: S\r\n\r\nhello\r\n");
}

}  // namespace
}  // namespace skorvane::testing
