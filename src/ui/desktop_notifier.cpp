/*
 * Builds the texts for newly arrived mail and shows them as a single desktop notification over
 * asynchronous D-Bus calls. notify() stores its texts in pending_, and _send_next() moves them on:
 * first a GetCapabilities call while capabilities_ is unset, then Notify, whose reply brings the
 * id. in_flight_ marks either call as outstanding and holds back the next one until its handler
 * has run. shown_id_, shown_server_ and shown_message_id_ describe the notification on screen;
 * replacing, closing and both signal slots depend on them.
 */
#include "ui/desktop_notifier.h"

#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include "ui/outside_text.h"

namespace skorvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

// A server that does not answer within this time is taken as absent for this call.
constexpr int kCallTimeoutMs = 5000;

// Line breaks, tabs and control characters of a header become single spaces.
QString one_line(const QString& text) {
    return field_text(text).simplified();
}

QString mail_body(const NewMail& mail) {
    QStringList lines;
    // The body has one to three lines: an empty sender or code leaves its line out, while the
    // subject line stays and gets a substitute text.
    const QString sender = one_line(mail.sender);
    if (!sender.isEmpty()) lines << sender;
    const QString subject = one_line(mail.subject);
    lines << (subject.isEmpty() ? QStringLiteral("(без темы)") : subject);
    const QString code = one_line(mail.code);
    if (!code.isEmpty()) lines << QStringLiteral("Код: ") + code;
    return lines.join(u'\n');
}

}  // namespace

QString russian_plural(long long n, const QString& one, const QString& few, const QString& many) {
    // Negating in unsigned arithmetic keeps the lowest long long from overflowing. The sign plays
    // no part in the form: -21 gives 21 and so `one`.
    const auto magnitude =
        n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    const auto last_two = magnitude % 100;
    const auto last = magnitude % 10;
    // The teens go before the last digit is looked at: 111 has last_two 11 and gives `many`,
    // though its last digit alone would give `one`, as it does for 21.
    if (last_two >= 11 && last_two <= 14) return many;
    if (last == 1) return one;
    if (last >= 2 && last <= 4) return few;
    return many;
}

NotificationText new_mail_text(const std::vector<NewMail>& mails) {
    if (mails.empty()) return {};
    const auto count = static_cast<long long>(mails.size());
    QString summary = count == 1 ? QStringLiteral("Новое письмо")
                                 : QStringLiteral("%1 %2").arg(count).arg(russian_plural(
                                       count, QStringLiteral("новое письмо"), QStringLiteral("новых письма"),
                                       QStringLiteral("новых писем")));
    // The body tells of the first mail alone, so the caller's order decides which one is seen.
    // Three mails give "3 новых письма" above the text of mails[0].
    return {std::move(summary), mail_body(mails.front())};
}

QString escape_body_markup(const QString& text) {
    QString out;
    out.reserve(text.size());
    // One pass over the source characters keeps the "&" of a replacement already written from
    // being escaped again, as chained replacements could do.
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

DesktopNotifier::DesktopNotifier(QObject* parent) : DesktopNotifier(Settings{}, parent) {}

DesktopNotifier::DesktopNotifier(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Decided once for the object's life: with no bus at this point, notify() returns at once from
    // then on, even if a bus appears later.
    connected_ = bus.isConnected();
    if (!connected_) return;

    // The signals are matched without a sender, which needs no call that waits;
    // the slots keep only those of the server that gave the id.
    bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(_on_action_invoked(uint, QString, QDBusMessage)));
    // Both slots are found by their signature as text, so a changed parameter must be changed here
    // too. The trailing QDBusMessage is filled in by Qt and lets the slot see who sent the signal.
    bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(_on_notification_closed(uint, uint, QDBusMessage)));

    // A server that restarts or is replaced knows neither our id nor need it have
    // the same capabilities.
    auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { _forget_server(); });
}

void DesktopNotifier::notify(const QString& summary, const QString& body, const QString& message_id) {
    if (!connected_) return;
    // A withdraw() made during GetCapabilities leaves this flag set, as that call's handler does
    // not clear it. Without the reset, the notification stored here would be closed as soon as its
    // id came.
    withdraw_when_shown_ = false;
    pending_ = Pending{summary, body, message_id};
    _send_next();
}

void DesktopNotifier::withdraw() {
    pending_.reset();
    if (in_flight_ != nullptr) {
        // Its id is not known yet: it goes once it is.
        withdraw_when_shown_ = true;
        return;
    }
    _close_shown();
}

void DesktopNotifier::_close_shown() {
    if (shown_id_ == 0) return;
    // Addressed to the server that gave the id, not to whichever one holds the service name now,
    // where the same number could belong to another notification.
    auto call = QDBusMessage::createMethodCall(shown_server_, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << shown_id_;
    // Nothing waits for the answer: a notification already gone is gone.
    QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs);
    // Forgotten without waiting for the server, so the next Notify sends id 0 and the closing
    // signal that follows no longer matches anything.
    _forget_shown();
}

bool DesktopNotifier::busy() const {
    return in_flight_ != nullptr || pending_.has_value();
}

// One call at a time: a notification sent while the previous one's id is still
// unknown could not replace it.
void DesktopNotifier::_send_next() {
    if (in_flight_ != nullptr || !pending_) return;
    if (!capabilities_) {
        // The notification stays in pending_ meanwhile; the reply handler calls _send_next() again
        // and then gets past this check.
        _ask_capabilities();
        return;
    }
    const Pending next = std::move(*pending_);
    // Emptied before the call goes out, so the reply handler does not send the same texts twice
    // and a notify() made in the meantime finds the place free.
    pending_.reset();
    _send_notify(next);
}

void DesktopNotifier::_ask_capabilities() {
    auto call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    in_flight_ =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(in_flight_, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        // The watcher is still emitting its signal here, so it is deleted later, from the event
        // loop. in_flight_ must be null before _send_next() runs, or that would return at once.
        watcher->deleteLater();
        in_flight_ = nullptr;
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            // No server: what waited is dropped; the next notify() asks again.
            pending_.reset();
            return;
        }
        capabilities_ = reply.value();
        _send_next();
    });
}

void DesktopNotifier::_send_notify(const Pending& pending) {
    QStringList actions;
    // The list holds pairs, a key followed by its label. The key is what comes back in
    // ActionInvoked and is compared there.
    if (capabilities_->contains(QStringLiteral("actions"))) actions << kDefaultAction << settings_.open_label;
    // A server that does not read markup would show the escapes literally, so it gets the text as
    // it is.
    const QString body = capabilities_->contains(QStringLiteral("body-markup"))
                             ? escape_body_markup(pending.body)
                             : pending.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), settings_.desktop_entry);
    hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));

    auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The order and the types of these arguments are fixed by the Notify method. shown_id_ is the
    // id to replace; 0 asks for a new notification.
    call << settings_.app_name << shown_id_ << settings_.app_icon << pending.summary << body << actions
         << hints << settings_.expire_timeout_ms;
    in_flight_ =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(in_flight_, &QDBusPendingCallWatcher::finished, this,
            [this, message_id = pending.message_id](QDBusPendingCallWatcher* watcher) {
                watcher->deleteLater();
                in_flight_ = nullptr;
                const QDBusPendingReply<uint> reply = *watcher;
                // After an error capabilities_ is unset, so a notification that waits goes through
                // GetCapabilities again before it is sent.
                if (reply.isError()) {
                    // The server went away or failed: start afresh with the next one.
                    _forget_server();
                } else if (capabilities_) {  // else its server was replaced meanwhile
                    shown_id_ = reply.value();
                    // The reply carries the server's unique bus name, and so do its signals.
                    // Storing kService instead would make the comparisons in the slots fail.
                    shown_server_ = reply.reply().service();
                    shown_message_id_ = message_id;
                }
                // Runs after a failure too: the flag is cleared, and _close_shown() does nothing
                // because the id is 0 by then.
                if (std::exchange(withdraw_when_shown_, false)) _close_shown();
                _send_next();
            });
}

// Leaves in_flight_ and pending_ alone. A Notify reply still to come finds capabilities_ unset and
// does not store its id, so an id is held only while capabilities are known.
void DesktopNotifier::_forget_server() {
    capabilities_.reset();
    _forget_shown();
}

void DesktopNotifier::_forget_shown() {
    shown_id_ = 0;
    shown_server_.clear();
    shown_message_id_.clear();
}

void DesktopNotifier::_on_action_invoked(uint id, const QString& action_key, const QDBusMessage& message) {
    // 0 stands for nothing shown. The sender is compared as well because two servers can hand out
    // the same number.
    if (id == 0 || id != shown_id_ || message.service() != shown_server_) return;
    if (action_key == kDefaultAction) emit activated(shown_message_id_);
}

void DesktopNotifier::_on_notification_closed(uint id, uint /*reason*/, const QDBusMessage& message) {
    if (id == 0 || id != shown_id_ || message.service() != shown_server_) return;
    // Otherwise the next Notify would ask to replace a notification that is gone.
    _forget_shown();
}

}  // namespace skorvane
