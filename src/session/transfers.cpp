#include "session/transfers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <QTimer>

#include "mailbox/mailbox_client.h"
#include "session/gui_queue.h"
#include "session/worker_thread.h"

namespace skorvane {

namespace {

// The most bytes of a save that wait for the disk. The network thread waits
// only beyond it: a disk that far behind the line holds up the downloads
// rather than filling the memory.
constexpr std::uint64_t kMostWaitingBytes = std::uint64_t{16} << 20;

}  // namespace

// What a save's three threads share. The file itself is touched by the
// writer thread only, and on the GUI thread once that has stopped.
struct Transfers::Shared {
    SafeFile file;
    std::atomic<std::uint64_t> written{0};
    // Set under `mutex`, so that a sink waiting for room hears of them.
    std::atomic<bool> write_failed{false};
    std::atomic<bool> ended{false};  // cancelled or over: bytes still coming are dropped
    std::mutex mutex;
    std::condition_variable room;
    std::uint64_t waiting = 0;  // bytes handed to the writer and not yet written

    void end() {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        room.notify_all();
    }
    // The writer is done with `bytes`, written or failed.
    void done_with(std::size_t bytes, bool failed) {
        {
            std::lock_guard lock(mutex);
            waiting -= bytes;
            if (failed) write_failed = true;
        }
        room.notify_all();
    }
};

// One save, on the GUI thread.
struct Transfers::Job {
    Info info;
    Request download;
    std::uint64_t shown = 0;  // the bytes progress() told of last
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // Stopped before the job lets go of it, so that whoever holds it last
    // (a download's sink on the network thread) never waits for it.
    std::shared_ptr<WorkerThread> writer;
};

Transfers::Transfers(MailboxClient& client, QObject* parent)
    : QObject(parent),
      client_(client),
      write_([](SafeFile& file, std::string_view piece) { return file.write(piece); }),
      gui_(std::make_shared<GuiQueue>(this)) {
    tick_ = new QTimer(this);
    tick_->setInterval(100);
    connect(tick_, &QTimer::timeout, this, &Transfers::_tick);
}

Transfers::~Transfers() {
    close();
}

void Transfers::set_disk_write(DiskWrite write) {
    write_ = std::move(write);
}

std::uint64_t Transfers::save_file(const std::string& message_id, const std::string& where,
                                   std::uint64_t size, const Target& target, TransferEnd* refused) {
    return _start(message_id, where, size, target, refused);
}

std::uint64_t Transfers::save_message(const std::string& message_id, const Target& target,
                                      TransferEnd* refused) {
    return _start(message_id, client_.message_source_path(message_id), 0, target, refused);
}

std::uint64_t Transfers::_start(const std::string& message_id, const std::string& where, std::uint64_t size,
                                const Target& target, TransferEnd* refused) {
    TransferEnd ignored;
    TransferEnd& why = refused ? *refused : ignored;
    if (closed_) {
        why.kind = TransferEnd::Kind::closed;
        return 0;
    }
    if (size > kMostSavedBytes) {
        why.kind = TransferEnd::Kind::too_large;
        return 0;
    }
    auto job = std::make_unique<Job>();
    if (!job->shared->file.open(target.path, target.replace)) {
        why.kind = TransferEnd::Kind::not_saved;
        why.file_error = job->shared->file.error();
        why.code = job->shared->file.code();
        return 0;
    }
    job->info.id = ++last_id_;
    job->info.message_id = message_id;
    job->info.name = job->shared->file.name();
    job->info.size = size;
    job->writer = std::make_shared<WorkerThread>(1);

    const std::uint64_t id = job->info.id;
    std::weak_ptr<GuiQueue> gui = gui_;
    // The network thread hands each piece over and goes on; the pieces wait
    // for the disk in the writer's queue, up to kMostWaitingBytes of them.
    Job& job_ref = *job;
    jobs_.push_back(std::move(job));
    job_ref.download = client_.download(
        where, kMostSavedBytes,
        [shared = job_ref.shared, writer = job_ref.writer, write = write_](std::string_view bytes) {
            {
                std::unique_lock lock(shared->mutex);
                shared->room.wait(lock, [&] {
                    return shared->ended || shared->write_failed || shared->waiting < kMostWaitingBytes;
                });
                if (shared->ended || shared->write_failed) return false;
                shared->waiting += bytes.size();
            }
            writer->post([shared, write, piece = std::string(bytes)] {
                if (shared->ended || shared->write_failed) return shared->done_with(piece.size(), false);
                const bool wrote = write(shared->file, piece);
                if (wrote) shared->written += piece.size();
                shared->done_with(piece.size(), !wrote);
            });
            return true;
        },
        [this, id, gui](Result<std::uint64_t> result) {
            // The queue is this object's: closed, it drops what comes late.
            if (const auto queue = gui.lock())
                queue->post(0, [this, id, result = std::move(result)] { _downloaded(id, result); });
        });
    if (!tick_->isActive()) tick_->start();
    emit started(id);
    return id;
}

std::optional<Transfers::Info> Transfers::running() const {
    if (jobs_.empty()) return std::nullopt;
    Info info = jobs_.front()->info;
    info.written = jobs_.front()->shared->written.load();
    return info;
}

std::unique_ptr<Transfers::Job> Transfers::_take(std::uint64_t id) {
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if ((*it)->info.id != id) continue;
        std::unique_ptr<Job> job = std::move(*it);
        jobs_.erase(it);
        job->shared->end();
        job->writer->stop();
        if (jobs_.empty()) tick_->stop();
        return job;
    }
    return nullptr;
}

void Transfers::cancel(std::uint64_t id) {
    _end(id, TransferEnd::Kind::cancelled);
}

void Transfers::_end(std::uint64_t id, TransferEnd::Kind kind) {
    const std::unique_ptr<Job> job = _take(id);
    if (!job) return;
    job->download.cancel();
    job->shared->file.discard();
    TransferEnd end;
    // Too late: the file was whole and took its name just before.
    end.kind = job->shared->file.committed() ? TransferEnd::Kind::saved : kind;
    emit finished(id, end, job->info.name);
}

void Transfers::close() {
    closed_ = true;
    while (!jobs_.empty()) _end(jobs_.front()->info.id, TransferEnd::Kind::closed);
    gui_->close();
}

void Transfers::_downloaded(std::uint64_t id, const Result<std::uint64_t>& result) {
    Job* job = nullptr;
    for (const auto& j : jobs_)
        if (j->info.id == id) job = j.get();
    if (!job) return;  // cancelled meanwhile
    if (result.ok() && !job->shared->write_failed) {
        // Behind the last piece in the writer's queue: flushed and named there.
        std::weak_ptr<GuiQueue> gui = gui_;
        job->writer->post([this, id, shared = job->shared, gui] {
            if (!shared->ended && !shared->write_failed) shared->file.commit();
            if (const auto queue = gui.lock()) queue->post(0, [this, id] { _committed(id); });
        });
        return;
    }
    const std::unique_ptr<Job> ended = _take(id);
    ended->shared->file.discard();
    TransferEnd end;
    if (ended->shared->write_failed) {
        end.kind = TransferEnd::Kind::not_saved;
        end.file_error = ended->shared->file.error();
        end.code = ended->shared->file.code();
    } else if (result.failure().kind == FailureKind::too_large) {
        end.kind = TransferEnd::Kind::too_large;
    } else {
        end.kind = TransferEnd::Kind::failed;
        end.failure = result.failure();
    }
    emit finished(id, end, ended->info.name);
}

void Transfers::_committed(std::uint64_t id) {
    const std::unique_ptr<Job> job = _take(id);
    if (!job) return;
    SafeFile& file = job->shared->file;
    TransferEnd end;
    if (!file.committed()) {
        file.discard();
        end.kind = TransferEnd::Kind::not_saved;
        end.file_error = file.error();
        end.code = file.code();
    }
    emit finished(id, end, job->info.name);
}

void Transfers::_tick() {
    for (const auto& job : jobs_) {
        const std::uint64_t written = job->shared->written.load();
        if (written == job->shown) continue;
        job->shown = written;
        emit progress(job->info.id, written, job->info.size);
    }
}

}  // namespace skorvane
