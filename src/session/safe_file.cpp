#include "session/safe_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mailbox/random_text.h"

namespace skorvane {

namespace {

// The mode a new file gets from the process's umask, read without changing
// it (umask() would, for every thread at once); owner-only when unknown.
mode_t new_file_mode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            const unsigned long mask = std::stoul(line.substr(6), nullptr, 8);
            return static_cast<mode_t>(0666 & ~mask);
        } catch (const std::exception&) {
            break;
        }
    }
    return 0600;
}

int close_keeping_errno(int fd) {
    const int saved = errno;
    const int result = ::close(fd);
    errno = saved;
    return result;
}

}  // namespace

SafeFile::~SafeFile() {
    discard();
}

bool SafeFile::_fail(Error error, int code) {
    error_ = error;
    code_ = code;
    discard();
    return false;
}

void SafeFile::_close_all() {
    if (fd_ >= 0) close_keeping_errno(fd_);
    fd_ = -1;
    if (dir_ >= 0) close_keeping_errno(dir_);
    dir_ = -1;
}

void SafeFile::discard() {
    if (dir_ >= 0 && !temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);
    temp_.clear();
    _close_all();
}

SafeFile::Error SafeFile::_check_target(bool* exists) {
    struct stat st {};
    *exists = false;
    if (::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Error::none;
        code_ = errno;
        return Error::system;
    }
    *exists = true;
    if (S_ISLNK(st.st_mode)) return Error::link;
    if (!S_ISREG(st.st_mode)) return Error::not_regular;
    return replace_ == Replace::confirmed ? Error::none : Error::exists;
}

bool SafeFile::open(const std::string& path, Replace replace) {
    discard();
    error_ = Error::none;
    code_ = 0;
    written_ = 0;
    committed_ = false;
    replace_ = replace;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") return _fail(Error::not_regular);

    dir_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder one may write to but not list is still a place to save; only
    // the flush of its new entry is then left to the system.
    if (dir_ < 0 && errno == EACCES) dir_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return _fail(Error::system, errno);
    bool exists = false;
    if (const Error refused = _check_target(&exists); refused != Error::none) return _fail(refused, code_);

    // Hidden, and named by chance rather than after the file: nobody can
    // have a link waiting under it, and an exclusive create would refuse one.
    for (int tries = 0; tries < 16; ++tries) {
        std::string temp;
        try {
            temp = ".skorvane-" + random_text(12, "abcdefghijklmnopqrstuvwxyz0123456789") + ".part";
        } catch (const std::exception&) {
            return _fail(Error::system, EAGAIN);
        }
        const int fd =
            ::openat(dir_, temp.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = std::move(temp);
            return true;
        }
        if (errno != EEXIST) return _fail(Error::system, errno);
    }
    return _fail(Error::system, EEXIST);
}

bool SafeFile::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return _fail(Error::system, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The temporary name still holds the file written: in a folder others may
// change, someone could have put another in its place.
bool SafeFile::_still_ours() {
    struct stat mine {
    }, there{};
    if (::fstat(fd_, &mine) != 0) return false;
    if (::fstatat(dir_, temp_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool SafeFile::commit() {
    if (fd_ < 0) return false;
    bool exists = false;
    const Error before = _check_target(&exists);
    if (before != Error::none) return _fail(before, code_);

    // A replaced file keeps its permissions; a new one gets what the umask gives.
    mode_t mode = new_file_mode();
    if (exists) {
        struct stat st {};
        if (::fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
    }
    if (::fchmod(fd_, mode) != 0) return _fail(Error::system, errno);
    if (::fsync(fd_) != 0) return _fail(Error::system, errno);
    if (!_still_ours()) {
        temp_.clear();  // what is under that name now is not ours to remove
        return _fail(Error::system, ENOENT);
    }

    int moved = -1;
    if (exists) {
        // Looked at just above: a plain file the user agreed to replace.
        moved = ::renameat(dir_, temp_.c_str(), dir_, name_.c_str());
    } else {
        moved = ::renameat2(dir_, temp_.c_str(), dir_, name_.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive rename: a hard link is just
            // as exclusive, and never follows a link at the new name.
            moved = ::linkat(dir_, temp_.c_str(), dir_, name_.c_str(), 0);
            if (moved == 0) ::unlinkat(dir_, temp_.c_str(), 0);
        }
    }
    if (moved != 0) {
        const int why = errno;
        if (why == EEXIST) {
            // Someone put something there meanwhile.
            bool now = false;
            const Error there = _check_target(&now);
            return _fail(there == Error::none || there == Error::system ? Error::exists : there);
        }
        return _fail(Error::system, why);
    }
    temp_.clear();
    committed_ = true;
    // The new name lasts through a crash too.
    ::fsync(dir_);
    _close_all();
    return true;
}

}  // namespace skorvane
