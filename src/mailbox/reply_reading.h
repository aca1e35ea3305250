// The service's reply bodies, read into what the client hands back. The client
// calls exactly these on a 2xx body, and so does the fuzzer.
//
// Nothing in a body can make these throw for its content: whatever the JSON
// library refuses (bad syntax, a number out of range, broken UTF-8) is a
// bad_reply failure whose detail says in words what is wrong and never quotes
// the body, which may hold a token.
#pragma once

#include <string>
#include <vector>

#include "mailbox/mailbox_types.h"

namespace skorvane::replies {

Failure bad_reply(std::string detail);

// GET /messages: the collection's usable entries, in the service's order.
Result<std::vector<MessageSummary>> message_list(const std::string& body);
// GET /messages?page=N: that page of the collection, with the service's count.
Result<InboxPage> message_page(int page, const std::string& body);
// GET /messages/{id}: one whole message.
Result<Message> message(const std::string& body);
// GET /domains: the names of every active, public domain, the newest
// createdAt first (those without one last, in the service's order). Empty
// when none is usable.
Result<std::vector<std::string>> usable_domains(const std::string& body);
// POST /accounts: the new account's id, "" when the reply holds none or cannot
// be read. The registration stands either way; the id only names the topic of
// the mailbox's news.
std::string account_id(const std::string& body);
// POST /token: the bearer token.
Result<std::string> token(const std::string& body);
// GET /me: the bytes the mailbox holds and may hold.
Result<Usage> usage(const std::string& body);

}  // namespace skorvane::replies
