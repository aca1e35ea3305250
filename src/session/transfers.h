// What a mailbox saves for the user: a file of a message or the whole message,
// fetched from the service and written to the file the user chose. A save is
// the mailbox's, not the window's: it goes on whatever message or mailbox is
// shown meanwhile, and ends with its mailbox (its temporary file removed).
//
// The bytes come on the client's network thread and are handed to a writer
// thread of the save's own, so that a slow disk does not hold up the
// mailbox's requests or its news (unless it falls more than 16 MB behind). The file is written with SafeFile:
// only a whole file ever appears under the chosen name, and never through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "mailbox/mailbox_types.h"
#include "session/safe_file.h"

class QTimer;

namespace skorvane {

class GuiQueue;
class MailboxClient;

// The most bytes one saved file may have.
inline constexpr std::uint64_t kMostSavedBytes = std::uint64_t{50} << 20;

// How a save ended.
struct TransferEnd {
    enum class Kind {
        saved,
        cancelled,  // by the user
        closed,     // with its mailbox
        too_large,  // more than kMostSavedBytes came
        failed,     // the download failed: `failure`
        not_saved,  // the file could not be made or written: `file_error`, `code`
    };
    Kind kind = Kind::saved;
    Failure failure;
    SafeFile::Error file_error = SafeFile::Error::none;
    int code = 0;
};

class Transfers : public QObject {
    Q_OBJECT

public:
    // One save, as it stands.
    struct Info {
        std::uint64_t id = 0;
        std::string message_id;
        std::string name;        // the file's name within its folder
        std::uint64_t size = 0;  // what the service announced, 0 when unknown
        std::uint64_t written = 0;
    };
    // Where to save: the file the user chose, and whether they agreed to
    // replace what is there.
    struct Target {
        std::string path;
        SafeFile::Replace replace = SafeFile::Replace::no;
    };

    // How a piece of a save goes to the disk, on the save's writer thread.
    using DiskWrite = std::function<bool(SafeFile& file, std::string_view piece)>;

    // Fetches through `client`, which outlives this object.
    explicit Transfers(MailboxClient& client, QObject* parent = nullptr);
    // Cancels what still runs.
    ~Transfers() override;

    // SafeFile::write unless told otherwise: tests hold it up to stand for a
    // slow disk. For the saves started after.
    void set_disk_write(DiskWrite write);

    // Saves the file at `where` on the service (an attachment's download
    // URL) of message `message_id`, `size` as announced. Returns the save's
    // id, or 0 with `refused` telling why when the file cannot be made.
    std::uint64_t save_file(const std::string& message_id, const std::string& where, std::uint64_t size,
                            const Target& target, TransferEnd* refused);
    // Saves message `message_id` whole, as it was sent.
    std::uint64_t save_message(const std::string& message_id, const Target& target, TransferEnd* refused);

    // The save that runs, the oldest first when several do.
    std::optional<Info> running() const;
    // Ends save `id`: finished(id, cancelled) follows at once.
    void cancel(std::uint64_t id);
    // Ends every save (finished(id, closed) for each), and refuses those
    // asked later: the mailbox closes.
    void close();

signals:
    void started(std::uint64_t id);
    // More bytes of `id` are on the disk; at most ten times a second.
    void progress(std::uint64_t id, std::uint64_t written, std::uint64_t size);
    void finished(std::uint64_t id, const TransferEnd& end, const std::string& name);

private:
    struct Job;
    struct Shared;
    std::uint64_t _start(const std::string& message_id, const std::string& where, std::uint64_t size,
                         const Target& target, TransferEnd* refused);
    void _downloaded(std::uint64_t id, const Result<std::uint64_t>& result);
    void _committed(std::uint64_t id);
    void _tick();
    // Takes `id` out, its writer stopped; null when it is not there.
    std::unique_ptr<Job> _take(std::uint64_t id);
    void _end(std::uint64_t id, TransferEnd::Kind kind);

    MailboxClient& client_;
    DiskWrite write_;
    std::shared_ptr<GuiQueue> gui_;
    QTimer* tick_ = nullptr;
    std::vector<std::unique_ptr<Job>> jobs_;
    std::uint64_t last_id_ = 0;
    bool closed_ = false;
};

}  // namespace skorvane
