#include "session/kept_mailboxes.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <qt6keychain/keychain.h>

#include "session/mailboxes.h"

namespace skorvane {

namespace {

const QString index_key = QStringLiteral("mailboxes");
const QString secrets_name = QStringLiteral("org.freedesktop.secrets");

QString item_key(const std::string& address) {
    return QStringLiteral("mailbox ") + QString::fromStdString(address);
}

std::string text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toStdString();
}

// How long the bus may take to say whether the Secret Service is there, or
// what it holds.
constexpr int kBusTimeoutMs = 5000;

QDBusPendingCall ask_bus(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(call, kBusTimeoutMs);
}

bool contains(const std::vector<std::string>& addresses, const std::string& address) {
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

}  // namespace

KeptMailboxes::KeptMailboxes(Mailboxes* mailboxes, QString service, QObject* parent)
    : QObject(parent), mailboxes_(mailboxes), service_(std::move(service)) {
    for (MailboxSession* session : mailboxes_->all()) _watch(session);
    connect(mailboxes_, &Mailboxes::added, this, &KeptMailboxes::_watch);
    connect(mailboxes_, &Mailboxes::current_changed, this, &KeptMailboxes::_note_current);
}

KeptMailboxes::~KeptMailboxes() = default;

void KeptMailboxes::_set_store(Store store) {
    if (store_ == store) return;
    store_ = store;
    emit store_changed(store);
}

void KeptMailboxes::start() {
    if (store_ != Store::unknown || asking_) return;
    // Whether the Secret Service is on the session bus, or would be started on
    // demand: without it qtkeychain could only fail, or turn to something
    // else. Asked without waiting, so that a slow bus holds nothing up.
    if (!QDBusConnection::sessionBus().isConnected()) {
        _set_store(Store::no_service);
        return;
    }
    asking_ = true;
    auto* owned = new QDBusPendingCallWatcher(ask_bus(QStringLiteral("NameHasOwner"), {secrets_name}), this);
    connect(owned, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusPendingReply<bool> has_owner = *watcher;
        if (!has_owner.isError() && has_owner.value()) {
            asking_ = false;
            _open_kept(true);
            return;
        }
        auto* startable = new QDBusPendingCallWatcher(ask_bus(QStringLiteral("ListActivatableNames")), this);
        connect(startable, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* names) {
            names->deleteLater();
            asking_ = false;
            const QDBusPendingReply<QStringList> listed = *names;
            if (listed.isError() || !listed.value().contains(secrets_name)) {
                _set_store(Store::no_service);
                return;
            }
            _open_kept(true);
        });
    });
}

void KeptMailboxes::retry() {
    if (asking_ || restoring_) return;
    switch (store_) {
        case Store::unknown:
            start();
            return;
        case Store::no_service:
            store_ = Store::unknown;
            start();
            return;
        default:
            _open_kept(false);
    }
}

// --- store jobs ---------------------------------------------------------------

void KeptMailboxes::_read_item(const QString& key, std::function<void(Read, QByteArray)> done) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    // The store's items and nothing else: never qtkeychain's plain-text file.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    ++pending_;
    connect(job, &QKeychain::Job::finished, this,
            [this, key, done = std::move(done)](QKeychain::Job* finished) {
                --pending_;
                switch (finished->error()) {
                    case QKeychain::NoError:
                        done(Read::ok, static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData());
                        return;
                    case QKeychain::EntryNotFound:
                        // Also what a locked store whose unlocking was refused answers.
                        _absent_or_locked(key, [done](Read read) { done(read, {}); });
                        return;
                    case QKeychain::AccessDenied:
                        done(Read::locked, {});
                        return;
                    case QKeychain::NoBackendAvailable:
                    case QKeychain::NotImplemented:
                        done(Read::no_backend, {});
                        return;
                    default:
                        done(Read::failed, {});
                }
            });
    job->start();
}

void KeptMailboxes::_absent_or_locked(const QString& key, std::function<void(Read)> done) {
    // The Secret Service itself says whether an item is there but locked:
    // qtkeychain's items carry their key as "user" and the service as "server".
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    (void)registered;
    QMap<QString, QString> attributes;
    attributes.insert(QStringLiteral("server"), service_);
    attributes.insert(QStringLiteral("user"), key);
    _ask_store(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
               QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)},
               [done = std::move(done)](QDBusPendingCallWatcher* answer) {
                   const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = *answer;
                   // Not knowing is not "absent": the list would be written over.
                   if (found.isError()) {
                       done(Read::failed);
                   } else if (!found.argumentAt<1>().isEmpty()) {
                       done(Read::locked);
                   } else if (!found.argumentAt<0>().isEmpty()) {
                       done(Read::failed);
                   } else {
                       done(Read::absent);
                   }
               });
}

void KeptMailboxes::_why_refused(std::function<void(Problem)> done) {
    // qtkeychain writes to the default collection.
    _ask_store(QStringLiteral("/org/freedesktop/secrets/aliases/default"),
               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
               {QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked")},
               [done = std::move(done)](QDBusPendingCallWatcher* answer) {
                   const QDBusPendingReply<QDBusVariant> locked = *answer;
                   const bool is_locked = !locked.isError() && locked.value().variant().toBool();
                   done(is_locked ? Problem::locked : Problem::failed);
               });
}

void KeptMailboxes::_ask_store(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments,
                               std::function<void(QDBusPendingCallWatcher*)> done) {
    QDBusMessage call = QDBusMessage::createMethodCall(secrets_name, path, interface, method);
    call.setArguments(arguments);
    ++pending_;
    auto* asked =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kBusTimeoutMs), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher* answer) {
                answer->deleteLater();
                --pending_;
                done(answer);
            });
}

void KeptMailboxes::_read_index(std::function<void(Read, Index)> done) {
    _read_item(index_key, [done = std::move(done)](Read read, QByteArray data) {
        Index index;
        if (read != Read::ok) {
            done(read, std::move(index));
            return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(data);
        const QJsonValue kept = document.object().value(QStringLiteral("kept"));
        // A list that cannot be understood is not written over either.
        if (!document.isObject() || !kept.isArray()) {
            done(Read::damaged, std::move(index));
            return;
        }
        for (const QJsonValue& address : kept.toArray()) {
            const std::string listed = address.toString().toStdString();
            if (!listed.empty() && !contains(index.addresses, listed)) index.addresses.push_back(listed);
        }
        index.current = text(document.object(), "current");
        done(Read::ok, std::move(index));
    });
}

void KeptMailboxes::_write(const QString& key, const QByteArray& data, std::function<void(bool)> done) {
    if (store_ != Store::available) {
        if (done) done(false);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setBinaryData(data);
    ++pending_;
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        --pending_;
        const bool ok = finished->error() == QKeychain::NoError;
        if (done)
            done(ok);
        else if (!ok)
            emit write_failed(finished->errorString());
    });
    job->start();
}

void KeptMailboxes::_remove(const QString& key, std::function<void(bool)> done) {
    if (store_ != Store::available) {
        if (done) done(false);
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    ++pending_;
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        --pending_;
        const auto error = finished->error();
        const bool ok = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
        if (done)
            done(ok);
        else if (!ok)
            emit write_failed(finished->errorString());
    });
    job->start();
}

// --- opening the kept mailboxes ---------------------------------------------------

void KeptMailboxes::_open_kept(bool starting) {
    restoring_ = true;
    _read_index([this, starting](Read read, Index index) {
        if (read != Read::ok && read != Read::absent) {
            restoring_ = false;
            if (store_ == Store::available) {
                // Asked again while open: what was not open stays so, and why.
                for (Unopened& left : unopened_) left.problem = _problem_of(read);
                emit unopened_changed();
                return;
            }
            _set_store(read == Read::no_backend ? Store::no_backend
                       : read == Read::locked   ? Store::locked
                       : read == Read::damaged  ? Store::damaged
                                                : Store::failed);
            emit unopened_changed();
            return;
        }
        index_ = std::move(index);
        _set_store(Store::available);
        std::vector<std::string> closed;
        for (const std::string& address : index_.addresses) {
            const auto& open = mailboxes_->all();
            if (std::none_of(open.begin(), open.end(),
                             [&](const MailboxSession* s) { return s->address() == address; }))
                closed.push_back(address);
        }
        _read_next(0, std::move(closed), {}, starting);
    });
}

void KeptMailboxes::_read_next(std::size_t at, std::vector<std::string> addresses,
                               std::vector<Unopened> unopened, bool starting) {
    if (at >= addresses.size()) {
        _finish_restoring(std::move(unopened), starting);
        return;
    }
    const std::string address = addresses[at];
    _read_item(item_key(address),
               [this, at, address, addresses = std::move(addresses), unopened = std::move(unopened),
                starting](Read read, QByteArray data) mutable {
                   Unopened left{address, Problem::failed, {}};
                   if (read == Read::ok) {
                       const QJsonObject item = QJsonDocument::fromJson(data).object();
                       MailboxSession::KeptAccount account;
                       account.address = text(item, "address");
                       account.password = text(item, "password");
                       account.account_id = text(item, "account_id");
                       account.label = text(item, "label");
                       account.created = item.value(QStringLiteral("created")).toInteger();
                       account.provider = text(item, "provider");
                       if (account.address != address || account.password.empty()) {
                           left.problem = Problem::damaged;
                       } else if (!_known_provider(account.provider)) {
                           // Its password goes to its own provider or nowhere.
                           left.problem = Problem::unknown_provider;
                           left.provider = account.provider;
                       } else if (mailboxes_->restore(std::move(account)) == nullptr) {
                           left.problem = Problem::too_many;
                       } else {
                           left.address.clear();
                       }
                   } else if (read == Read::absent) {
                       left.problem = Problem::missing;
                   } else {
                       left.problem = _problem_of(read);
                   }
                   // Still listed either way: only the user takes a mailbox out.
                   if (!left.address.empty()) unopened.push_back(std::move(left));
                   _read_next(at + 1, std::move(addresses), std::move(unopened), starting);
               });
}

void KeptMailboxes::_finish_restoring(std::vector<Unopened> unopened, bool starting) {
    unopened_ = std::move(unopened);
    restoring_ = false;
    if (starting || mailboxes_->current() == nullptr) {
        MailboxSession* current = nullptr;
        for (MailboxSession* session : mailboxes_->all())
            if (session->kept() && session->address() == index_.current) current = session;
        if (current == nullptr && !mailboxes_->all().empty()) current = mailboxes_->all().front();
        if (current != nullptr) mailboxes_->set_current(current);
    }
    emit unopened_changed();
    emit restored();
}

KeptMailboxes::Problem KeptMailboxes::_problem_of(Read read) {
    switch (read) {
        case Read::locked:
            return Problem::locked;
        case Read::damaged:
            return Problem::damaged;
        default:
            return Problem::failed;
    }
}

bool KeptMailboxes::_known_provider(const std::string& provider) const {
    if (provider.empty()) return true;
    const auto& providers = mailboxes_->providers();
    return std::any_of(providers.begin(), providers.end(),
                       [&](const Provider& p) { return p.name == provider; });
}

// --- changing what is kept -----------------------------------------------------------

void KeptMailboxes::_watch(MailboxSession* session) {
    connect(session, &MailboxSession::keeping_changed, this, [this, session] {
        // Its label changed: the list stays as it is.
        if (session == setting_ || store_ != Store::available || !session->kept() || busy(session)) return;
        _write(item_key(session->address()), _item_of(*session));
    });
}

bool KeptMailboxes::busy(const MailboxSession* session) const {
    return std::any_of(busy_.begin(), busy_.end(),
                       [&](const QPointer<MailboxSession>& s) { return s == session; });
}

void KeptMailboxes::keep(MailboxSession* session, bool kept) {
    if (session == nullptr || store_ != Store::available || session->address().empty() || busy(session) ||
        session->kept() == kept)
        return;
    QPointer<MailboxSession> asked = session;
    _set_keeping(session, kept, [this, asked, kept](bool ok, Problem problem) {
        if (!asked) return;
        if (ok)
            emit keep_done(asked, kept);
        else
            emit keep_failed(asked, kept, problem);
    });
}

void KeptMailboxes::_set_keeping(MailboxSession* session, bool kept,
                                 std::function<void(bool ok, Problem problem)> done) {
    busy_.erase(std::remove(busy_.begin(), busy_.end(), nullptr), busy_.end());
    busy_.push_back(session);
    QPointer<MailboxSession> changed = session;
    const std::string address = session->address();
    auto finish = [this, changed, kept, done = std::move(done)](bool ok, Problem problem) {
        busy_.erase(std::remove(busy_.begin(), busy_.end(), changed), busy_.end());
        if (ok && changed) {
            setting_ = changed;
            changed->set_kept(kept);
            setting_ = nullptr;
        }
        done(ok, problem);
    };
    if (kept) {
        // The item first: the list never names a mailbox that has none.
        const bool was_listed = contains(index_.addresses, address);
        const bool current = session == mailboxes_->current();
        _write(item_key(address), _item_of(*session),
               [this, address, was_listed, current, finish = std::move(finish)](bool written) mutable {
                   if (!written) {
                       _why_refused([finish](Problem problem) { finish(false, problem); });
                       return;
                   }
                   _edit_index(
                       {[address, current](Index& index) {
                            if (!contains(index.addresses, address)) index.addresses.push_back(address);
                            if (current) index.current = address;
                        },
                        [this, address, was_listed, finish = std::move(finish)](bool ok, Problem problem) {
                            if (!ok && !was_listed) _remove(item_key(address), [](bool) {});
                            finish(ok, problem);
                        }});
               });
        return;
    }
    // The list first: an item left behind is harmless, a listed one gone is not.
    _edit_index({[address](Index& index) {
                     index.addresses.erase(
                         std::remove(index.addresses.begin(), index.addresses.end(), address),
                         index.addresses.end());
                 },
                 [this, address, finish = std::move(finish)](bool ok, Problem problem) {
                     if (ok) _remove(item_key(address));
                     finish(ok, problem);
                 }});
}

void KeptMailboxes::forget(MailboxSession* session, std::function<void(bool)> done, bool close_anyway) {
    if (session == nullptr) return;
    auto close = [this, done](MailboxSession* closed) {
        mailboxes_->close(closed);
        if (done) done(true);
    };
    if (!session->kept()) {
        close(session);
        return;
    }
    if (store_ != Store::available || busy(session)) {
        if (close_anyway)
            close(session);
        else if (done)
            done(false);
        return;
    }
    QPointer<MailboxSession> forgotten = session;
    _set_keeping(session, false, [this, forgotten, done, close, close_anyway](bool ok, Problem problem) {
        if (!forgotten) return;
        if (ok || close_anyway) {
            close(forgotten);
            return;
        }
        emit keep_failed(forgotten, false, problem);
        if (done) done(false);
    });
}

void KeptMailboxes::_note_current(MailboxSession* session) {
    if (restoring_ || session == nullptr || !session->kept() || store_ != Store::available || busy(session))
        return;
    const std::string address = session->address();
    if (index_.current == address) return;
    _edit_index({[address](Index& index) {
                     if (contains(index.addresses, address)) index.current = address;
                 },
                 [this](bool ok, Problem) {
                     if (!ok) emit write_failed(QString());
                 }});
}

// --- the list ----------------------------------------------------------------------------

void KeptMailboxes::_edit_index(Edit edit) {
    edits_.push_back(std::move(edit));
    _run_edit();
}

void KeptMailboxes::_run_edit() {
    if (editing_ || edits_.empty()) return;
    editing_ = true;
    Edit edit = std::move(edits_.front());
    edits_.pop_front();
    auto finish = [this, done = std::move(edit.done)](bool ok, Problem problem) {
        editing_ = false;
        done(ok, problem);
        _run_edit();
    };
    if (store_ != Store::available) {
        finish(false, Problem::failed);
        return;
    }
    // Read again just before: what another instance kept meanwhile stays.
    _read_index(
        [this, apply = std::move(edit.apply), finish = std::move(finish)](Read read, Index index) mutable {
            if (read != Read::ok && read != Read::absent) {
                finish(false, _problem_of(read));
                return;
            }
            Index changed = index;
            apply(changed);
            if (changed.addresses == index.addresses && changed.current == index.current) {
                index_ = std::move(changed);
                finish(true, Problem::failed);
                return;
            }
            _write_index(changed, [this, changed, finish = std::move(finish)](bool ok) mutable {
                if (ok) index_ = std::move(changed);
                finish(ok, Problem::failed);
            });
        });
}

void KeptMailboxes::_write_index(const Index& index, std::function<void(bool)> done) {
    if (index.addresses.empty()) {
        // Nothing kept: nothing of the program stays in the store.
        _remove(index_key, std::move(done));
        return;
    }
    QJsonArray kept;
    for (const std::string& address : index.addresses) kept.append(QString::fromStdString(address));
    QJsonObject written;
    written.insert(QStringLiteral("kept"), kept);
    written.insert(
        QStringLiteral("current"),
        QString::fromStdString(contains(index.addresses, index.current) ? index.current : std::string{}));
    _write(index_key, QJsonDocument(written).toJson(QJsonDocument::Compact), std::move(done));
}

QByteArray KeptMailboxes::_item_of(const MailboxSession& session) const {
    const MailboxSession::KeptAccount account = session.kept_account();
    QJsonObject item;
    item.insert(QStringLiteral("address"), QString::fromStdString(account.address));
    item.insert(QStringLiteral("password"), QString::fromStdString(account.password));
    item.insert(QStringLiteral("account_id"), QString::fromStdString(account.account_id));
    item.insert(QStringLiteral("label"), QString::fromStdString(account.label));
    item.insert(QStringLiteral("created"), static_cast<qint64>(account.created));
    item.insert(QStringLiteral("provider"), QString::fromStdString(account.provider));
    return QJsonDocument(item).toJson(QJsonDocument::Compact);
}

void KeptMailboxes::wait_written(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (pending() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

}  // namespace skorvane
