// Any bytes at all, as the body of each reply the client reads: nothing may be
// thrown, and a refusal is a bad reply whose detail is short printable words
// that quote nothing of the body (the seeds and the dictionary carry a token
// with "secret" in it, a word the readers never use).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mailbox/reply_reading.h"

namespace {

template <typename T>
void check(const skorvane::Result<T>& result) {
    if (result.ok()) return;
    const skorvane::Failure& failure = result.failure();
    if (failure.kind != skorvane::FailureKind::bad_reply) std::abort();
    const std::string& detail = failure.detail;
    if (detail.empty() || detail.size() > 300) std::abort();
    for (char c : detail) {
        if (c < 0x20 || c > 0x7e) std::abort();
    }
    if (detail.find("secret") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    using namespace skorvane;

    const auto list = replies::message_list(body);
    check(list);
    if (list.ok()) {
        for (const auto& summary : list.value()) {
            if (summary.id.empty()) std::abort();
        }
    }
    const auto page = replies::message_page(2, body);
    check(page);
    if (page.ok() && page.value().total < page.value().messages.size()) std::abort();
    check(replies::message(body));

    const auto domains = replies::usable_domains(body);
    check(domains);
    if (domains.ok()) {
        for (const auto& name : domains.value()) {
            if (name.empty()) std::abort();
        }
    }
    (void)replies::account_id(body);
    const auto token = replies::token(body);
    check(token);
    if (token.ok() && token.value().empty()) std::abort();
    return 0;
}
