// Many operations on one client at once, from several threads, as the window
// uses it: mailboxes created again and again while lists, fetches and deletes
// are out, completions that start further requests, and a shutdown in the
// middle of it all. Meant to run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"

namespace skorvane::testing {
namespace {

// Thousands of requests: the service's budget of 8 a second is not what is
// under test here.
MailboxClient::Settings unpaced(const FakeService& service) {
    MailboxClient::Settings settings = settings_for(service);
    settings.requests_per_second = 1'000'000;
    return settings;
}

using namespace std::chrono_literals;

// Hands out completions and counts how often each one runs.
class Completions {
public:
    // A completion for one operation; `then` runs first and may hand out more,
    // so that nothing counts as done while work it started is still out.
    template <typename T>
    MailboxClient::Completion<T> make(std::function<void(const Result<T>&)> then) {
        std::size_t slot;
        {
            std::lock_guard lock(mutex_);
            slot = calls_.size();
            calls_.push_back(0);
            ++open_;
        }
        return [this, slot, then = std::move(then)](Result<T> result) {
            then(result);
            std::lock_guard lock(mutex_);
            if (++calls_[slot] == 1) {
                --open_;
                ++ended_;
            }
            changed_.notify_all();
        };
    }
    // Waits until no more than `most` are out; false when that took too long.
    bool wait_open_at_most(std::size_t most) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 120s, [&] { return open_ <= most; });
    }
    bool wait_ended_at_least(std::size_t least) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 120s, [&] { return ended_ >= least; });
    }
    std::size_t handed_out() const {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }
    // Completions that ran other than exactly once.
    std::size_t not_once() const {
        std::lock_guard lock(mutex_);
        std::size_t wrong = 0;
        for (int calls : calls_) wrong += calls != 1;
        return wrong;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> calls_;
    std::size_t open_ = 0;
    std::size_t ended_ = 0;
};

// What went wrong, collected from every thread.
class Problems {
public:
    void note(std::string what) {
        std::lock_guard lock(mutex_);
        list_.push_back(std::move(what));
    }
    std::vector<std::string> list() const {
        std::lock_guard lock(mutex_);
        return list_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> list_;
};

std::string listed(const std::vector<std::string>& problems) {
    std::string text;
    for (std::size_t i = 0; i < problems.size() && i < 10; ++i) text += problems[i] + "\n";
    return text;
}

ScriptedReply slow_message() {
    ScriptedReply slow;
    slow.body = R"({"id":"slow","subject":"slow"})";
    slow.delay = 150ms;
    return slow;
}

TEST(ClientConcurrency, WorkersAndCreationsOverlap) {
    constexpr int creators = 2;
    constexpr int creations = 6;  // per creator
    constexpr int workers = 8;
    constexpr int rounds = 15;

    // Declared before the client, so they outlive its network thread.
    FakeService service;
    Completions completions;
    Problems problems;
    std::mutex tokens_mutex;
    std::map<std::string, std::string> issued;  // token -> address, read in the creations' completions
    std::set<std::string> seen;                 // tokens the workers read
    MailboxClient client(unpaced(service));
    Requests kept;  // the operations started, held to their end

    // Some replies are slow, so that requests really overlap in the session.
    service.script("GET", "/messages/slow", slow_message());
    const Result<Account> first = create(client);
    ASSERT_TRUE(succeeds(first));
    issued[client.token().value()] = first.value().address;

    std::vector<std::thread> threads;
    for (int c = 0; c < creators; ++c) {
        threads.emplace_back([&, c] {
            for (int i = 0; i < creations; ++i) {
                service.add_message({{"id", "m" + std::to_string(c * creations + i)}, {"subject", "s"}});
                auto made = std::make_shared<std::promise<void>>();
                kept.keep(client.create_account(completions.make<Account>([&, made](const Result<Account>& created) {
                    if (!created.ok()) {
                        problems.note("create: " + described(created.failure()));
                    } else {
                        // Completions run one at a time on the network thread, so
                        // no later creation can have changed the token yet.
                        const auto token = client.token();
                        if (!token || client.mailbox_address() != created.value().address) {
                            problems.note("create: the new mailbox is not the client's");
                        } else {
                            std::lock_guard lock(tokens_mutex);
                            issued[*token] = created.value().address;
                        }
                    }
                    made->set_value();
                })));
                made->get_future().wait();
            }
        });
    }
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (int r = 0; r < rounds; ++r) {
                if (!completions.wait_open_at_most(24)) return problems.note("operations never ended");
                kept.keep(client.get_inbox(completions.make<std::vector<MessageSummary>>([&](const auto& list) {
                    if (!list.ok()) return problems.note("list: " + described(list.failure()));
                    for (const auto& summary : list.value()) {
                        kept.keep(client.get_message(
                            summary.id,
                            completions.make<Message>([&, id = summary.id](const Result<Message>& got) {
                                // Deleted meanwhile by another worker is fine.
                                if (got.ok() ? got.value().id != id : got.failure().http_status != 404)
                                    problems.note("fetch " + id);
                            })));
                    }
                })));
                kept.keep(client.get_message("slow", completions.make<Message>([&](const Result<Message>& got) {
                    if (!got.ok() || got.value().id != "slow") problems.note("slow fetch");
                })));
                if ((w + r) % 3 == 0) {
                    kept.keep(client.delete_message("m" + std::to_string(r),
                                          completions.make<Done>([&](const auto& gone) {
                                              if (!gone.ok() && gone.failure().http_status != 404)
                                                  problems.note("delete: " + described(gone.failure()));
                                          })));
                }
                const auto token = client.token();
                if (!token || !client.mailbox_address() || !client.email() || !client.password()) {
                    problems.note("credentials missing");
                    continue;
                }
                std::lock_guard lock(tokens_mutex);
                seen.insert(*token);
            }
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(completions.wait_open_at_most(0));
    client.shutdown();  // no completion can run after this

    EXPECT_EQ(completions.not_once(), 0u);
    EXPECT_GE(completions.handed_out(),
              static_cast<std::size_t>(creators * creations + workers * rounds * 2));
    const auto wrong = problems.list();
    EXPECT_TRUE(wrong.empty()) << listed(wrong);
    EXPECT_EQ(issued.size(), creators * creations + 1u);
    for (const auto& token : seen) EXPECT_TRUE(issued.count(token)) << "a token read that was never issued";

    // Every request after the first creation carried one whole issued token.
    std::set<std::string> headers;
    for (const auto& [token, address] : issued) headers.insert("Bearer " + token);
    std::size_t authorized = 0;
    for (const auto& logged : service.requests()) {
        auto auth = logged.header("Authorization");
        if (!auth) continue;
        ++authorized;
        EXPECT_TRUE(headers.count(*auth)) << logged.method << " " << logged.path << ": not an issued token";
    }
    EXPECT_GT(authorized, static_cast<std::size_t>(workers * rounds));
    // The token and the address of the mailbox are one creation's pair.
    const auto last = issued.find(client.token().value());
    ASSERT_NE(last, issued.end());
    EXPECT_EQ(client.mailbox_address(), last->second);
}

TEST(ClientConcurrency, ShutdownInTheMiddleOfTraffic) {
    constexpr int threads_count = 6;

    FakeService service;
    Completions completions;
    Problems problems;
    std::atomic<bool> stop{false};
    MailboxClient client(unpaced(service));
    Requests kept;  // the operations started, held to their end

    service.script("GET", "/messages/slow", slow_message());
    ASSERT_TRUE(succeeds(create(client)));
    service.add_message({{"id", "m1"}});

    // Until shut down, everything succeeds (a delete may find its message
    // gone); from then on it ends as closed.
    auto expect = [&](const char* what, const auto& result) {
        if (result.ok()) return;
        const Failure& failure = result.failure();
        if (failure.kind == FailureKind::closed) return;
        if (failure.kind == FailureKind::http_status && failure.http_status == 404) return;
        problems.note(std::string(what) + ": " + described(failure));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threads_count; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                if (!completions.wait_open_at_most(16)) return problems.note("operations never ended");
                switch ((t + i) % 4) {
                    case 0:
                        kept.keep(client.create_account(
                            completions.make<Account>([&](const auto& result) { expect("create", result); })));
                        break;
                    case 1:
                        kept.keep(client.get_inbox(completions.make<std::vector<MessageSummary>>([&](const auto& list) {
                            expect("list", list);
                            // Started from the completion: before shutdown on the
                            // network thread, during it as well.
                            if (list.ok() && !list.value().empty()) {
                                kept.keep(client.get_message(list.value()[0].id,
                                                   completions.make<Message>(
                                                       [&](const auto& got) { expect("fetch", got); })));
                            }
                        })));
                        break;
                    case 2:
                        kept.keep(client.get_message("slow", completions.make<Message>([&](const auto& result) {
                            expect("slow fetch", result);
                        })));
                        break;
                    default:
                        kept.keep(client.delete_message("m1", completions.make<Done>([&](const auto& result) {
                            expect("delete", result);
                        })));
                        break;
                }
            }
        });
    }
    // Shut down once plenty has gone through, with more still out.
    ASSERT_TRUE(completions.wait_ended_at_least(60));
    client.shutdown();
    const std::size_t at_shutdown = completions.handed_out();
    // Whatever is started now ends at once.
    ASSERT_TRUE(completions.wait_ended_at_least(at_shutdown + threads_count));
    stop = true;
    for (auto& t : threads) t.join();

    ASSERT_TRUE(completions.wait_open_at_most(0));
    EXPECT_EQ(completions.not_once(), 0u);
    const auto wrong = problems.list();
    EXPECT_TRUE(wrong.empty()) << listed(wrong);
}

}  // namespace
}  // namespace skorvane::testing
