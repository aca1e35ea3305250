// A file the user saves, written so that nobody else's link or file can turn
// the save into a write elsewhere, and so that only a whole file ever appears
// under its name.
//
// The folder is opened once and every later step works relative to it. The
// bytes go to a new temporary file in that folder, created exclusively and
// never through a link; commit() flushes it to the disk and moves it to its
// name, which it takes only when nothing is there, or, when the user agreed
// to replace what is there, only when that is a plain file. A link in the
// name's place is never followed, replaced or written through. Whatever fails
// or is given up removes the temporary file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace skorvane {

class SafeFile {
public:
    // Whether the user agreed to replace a file of that name (a save dialog
    // asked them); without it an existing name is never taken.
    enum class Replace { no, confirmed };

    enum class Error {
        none,
        link,         // the name is a symbolic link
        exists,       // a file of that name is there, and replacing it was not agreed
        not_regular,  // the name is a folder, a device or another such thing
        system,       // the system refused a step; code() says why
    };

    SafeFile() = default;
    // Drops an uncommitted file (discard()).
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Opens the folder of `path` and creates the temporary file in it. Refuses
    // at once what commit() would refuse as things stand now.
    bool open(const std::string& path, Replace replace);
    // Appends `bytes`; false once anything failed.
    bool write(std::string_view bytes);
    // Flushes the file to the disk and gives it its name. On failure the
    // temporary file is gone and nothing under the name has changed.
    bool commit();
    // Removes the temporary file, if any; nothing under the name changes.
    void discard();

    bool is_open() const { return fd_ >= 0; }
    // Whether the last commit() gave the file its name.
    bool committed() const { return committed_; }
    std::uint64_t written() const { return written_; }
    Error error() const { return error_; }
    // The system's error number of Error::system.
    int code() const { return code_; }
    // The name within its folder.
    const std::string& name() const { return name_; }

private:
    bool _fail(Error error, int code = 0);
    // What stands at the name now, as an error to refuse it with (none for
    // nothing there or a plain file that may be replaced).
    Error _check_target(bool* exists);
    bool _still_ours();
    void _close_all();

    int dir_ = -1;
    int fd_ = -1;
    std::string name_;
    std::string temp_;
    Replace replace_ = Replace::no;
    std::uint64_t written_ = 0;
    bool committed_ = false;
    Error error_ = Error::none;
    int code_ = 0;
};

}  // namespace skorvane
