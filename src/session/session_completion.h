// How a session's requests come back: on the GUI thread, while it lives. Shared
// by the files that make up MailboxSession.
#pragma once

#include <utility>

#include "session/gui_queue.h"
#include "session/mailbox_session.h"

namespace skorvane {

template <typename T, typename Handler>
MailboxClient::Completion<T> MailboxSession::_here(Handler handler) {
    return [gui = gui_, handler = std::move(handler)](Result<T> result) mutable {
        gui->post(0, [handler, result = std::move(result)]() mutable { handler(std::move(result)); });
    };
}

}  // namespace skorvane
