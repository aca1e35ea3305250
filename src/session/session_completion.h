// How a session's requests come back: on the GUI thread, while it lives. Shared
// by the files that make up MailboxSession.
#pragma once

#include <optional>
#include <utility>

#include <QPointer>

#include "session/gui_queue.h"
#include "session/mailbox_session.h"

namespace skorvane {

template <typename T, typename Handler>
MailboxClient::Completion<T> MailboxSession::_here(Handler handler) {
    return [this, gui = gui_, handler = std::move(handler)](Result<T> result) mutable {
        // The queue runs nothing once the session is gone.
        gui->post(0, [this, handler, result = std::move(result)]() mutable {
            std::optional<Failure> failed;
            if (!result.ok() && result.failure().kind == FailureKind::unauthorized) failed = result.failure();
            const QPointer<MailboxSession> alive(this);
            handler(std::move(result));
            if (failed && alive) _note_failure(*failed);
        });
    };
}

}  // namespace skorvane
