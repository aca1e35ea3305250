#include "session/kept_mailboxes.h"

#include <algorithm>
#include <utility>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// How long the bus may take to say whether the Secret Service is there.
constexpr int kBusTimeoutMs = 5000;

QDBusPendingCall ask_bus(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().asyncCall(call, kBusTimeoutMs);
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
            _read_index();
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
            _read_index();
        });
    });
}

void KeptMailboxes::_read(const QString& key, std::function<void(int, QByteArray)> done) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    // The store's items and nothing else: never qtkeychain's plain-text file.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    ++pending_;
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        --pending_;
        const auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        done(finished->error(), read->binaryData());
    });
    job->start();
}

void KeptMailboxes::_write(const QString& key, const QByteArray& data) {
    if (store_ != Store::available) return;
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setBinaryData(data);
    ++pending_;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        --pending_;
        if (finished->error() != QKeychain::NoError) emit write_failed(finished->errorString());
    });
    job->start();
}

void KeptMailboxes::_remove(const QString& key) {
    if (store_ != Store::available) return;
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    ++pending_;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        --pending_;
        const auto error = finished->error();
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            emit write_failed(finished->errorString());
    });
    job->start();
}

void KeptMailboxes::_read_index() {
    restoring_ = true;
    _read(index_key, [this](int error, QByteArray data) {
        if (error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented) {
            restoring_ = false;
            _set_store(Store::no_backend);
            return;
        }
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound) {
            restoring_ = false;
            _set_store(Store::failed);
            return;
        }
        _set_store(Store::available);
        const QJsonObject index = QJsonDocument::fromJson(data).object();
        for (const QJsonValue& address : index.value(QStringLiteral("kept")).toArray()) {
            const std::string kept = address.toString().toStdString();
            if (!kept.empty() && std::find(index_.addresses.begin(), index_.addresses.end(), kept) ==
                                     index_.addresses.end())
                index_.addresses.push_back(kept);
        }
        index_.current = text(index, "current");
        _read_next(0, {});
    });
}

void KeptMailboxes::_read_next(std::size_t at, std::vector<MailboxSession::KeptAccount> found) {
    if (at < index_.addresses.size()) {
        _read(item_key(index_.addresses[at]), [this, at, found = std::move(found)](int error, QByteArray data) mutable {
            const QJsonObject item = QJsonDocument::fromJson(data).object();
            if (error == QKeychain::NoError && !text(item, "address").empty()) {
                MailboxSession::KeptAccount account;
                account.address = text(item, "address");
                account.password = text(item, "password");
                account.account_id = text(item, "account_id");
                account.label = text(item, "label");
                account.created = item.value(QStringLiteral("created")).toInteger();
                account.provider = text(item, "provider");
                found.push_back(std::move(account));
            }
            _read_next(at + 1, std::move(found));
        });
        return;
    }
    // Items that could not be read are no longer listed.
    index_.addresses.clear();
    MailboxSession* current = nullptr;
    for (MailboxSession::KeptAccount& account : found) {
        const std::string address = account.address;
        index_.addresses.push_back(address);
        MailboxSession* session = mailboxes_->restore(std::move(account));
        if (session != nullptr && address == index_.current) current = session;
    }
    restoring_ = false;
    if (current == nullptr && !mailboxes_->all().empty()) current = mailboxes_->all().front();
    if (current != nullptr) mailboxes_->set_current(current);
    emit restored();
}

void KeptMailboxes::_watch(MailboxSession* session) {
    connect(session, &MailboxSession::keeping_changed, this, [this, session] {
        if (store_ != Store::available) return;
        const std::string& address = session->address();
        auto& kept = index_.addresses;
        const auto at = std::find(kept.begin(), kept.end(), address);
        if (session->kept()) {
            _write_item(*session);
            if (at == kept.end()) kept.push_back(address);
            if (session == mailboxes_->current()) index_.current = address;
        } else {
            _remove_item(address);
            if (at != kept.end()) kept.erase(at);
        }
        _write_index();
    });
}

void KeptMailboxes::_note_current(MailboxSession* session) {
    if (restoring_ || session == nullptr || !session->kept() || store_ != Store::available) return;
    if (index_.current == session->address()) return;
    index_.current = session->address();
    _write_index();
}

void KeptMailboxes::keep(MailboxSession* session, bool kept) {
    if (session == nullptr || store_ != Store::available || session->address().empty()) return;
    session->set_kept(kept);
}

void KeptMailboxes::forget(MailboxSession* session) {
    if (session == nullptr) return;
    if (session->kept()) keep(session, false);
    mailboxes_->close(session);
}

void KeptMailboxes::_write_item(const MailboxSession& session) {
    const MailboxSession::KeptAccount account = session.kept_account();
    QJsonObject item;
    item.insert(QStringLiteral("address"), QString::fromStdString(account.address));
    item.insert(QStringLiteral("password"), QString::fromStdString(account.password));
    item.insert(QStringLiteral("account_id"), QString::fromStdString(account.account_id));
    item.insert(QStringLiteral("label"), QString::fromStdString(account.label));
    item.insert(QStringLiteral("created"), static_cast<qint64>(account.created));
    item.insert(QStringLiteral("provider"), QString::fromStdString(account.provider));
    _write(item_key(account.address), QJsonDocument(item).toJson(QJsonDocument::Compact));
}

void KeptMailboxes::_remove_item(const std::string& address) {
    _remove(item_key(address));
}

void KeptMailboxes::_write_index() {
    QJsonArray kept;
    for (const std::string& address : index_.addresses) kept.append(QString::fromStdString(address));
    if (index_.addresses.empty()) {
        // Nothing kept: nothing of the program stays in the store.
        _remove(index_key);
        return;
    }
    QJsonObject index;
    index.insert(QStringLiteral("kept"), kept);
    const bool current_kept =
        std::find(index_.addresses.begin(), index_.addresses.end(), index_.current) != index_.addresses.end();
    index.insert(QStringLiteral("current"), QString::fromStdString(current_kept ? index_.current : std::string{}));
    _write(index_key, QJsonDocument(index).toJson(QJsonDocument::Compact));
}

void KeptMailboxes::wait_written(int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (pending_ > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

}  // namespace skorvane
