// Files that either program reads or replaces: a read never blocks on a
// named pipe nor runs out of memory on a device or a huge file, and a write
// replaces only a regular file. Callers word the faults for their messages.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/src/result.hpp"

namespace qz {

namespace fs = std::filesystem;

// What a path names.
enum class FileKind { Missing, Regular, Folder, Pipe, CharDevice, BlockDevice, Socket, Link, Other };
FileKind file_kind_of(mode_t mode);
// "a folder", "a named pipe", "a character device", ...
const char* file_kind_text(FileKind k);
// After following links; Missing when nothing is there (or it cannot be looked at).
FileKind path_kind(const fs::path& p);

// The error of the last failed system call (errno).
std::error_code errno_code();

// "4 MiB", "64 KiB", "100 bytes".
std::string size_text(uint64_t bytes);

// An open file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Why a file could not be read: the system's error, a path that names no
// regular file (a named pipe would block the reader, a device could feed it
// without end), or a file longer than its kind may be.
struct FileFault {
    enum class Kind { System, NotRegular, TooLarge };
    Kind kind = Kind::System;
    std::error_code error;          // System
    FileKind file = FileKind::Other;  // NotRegular
    uint64_t cap = 0;               // TooLarge

    // "No such file or directory", "a named pipe, not a regular file",
    // "longer than 4 MiB".
    std::string text() const;
    bool missing() const { return kind == Kind::System && error == std::errc::no_such_file_or_directory; }
    // As a system error code for callers that carry one: a folder is EISDIR,
    // a longer file EFBIG, any other kind a code whose message is text().
    std::error_code code() const;
};

// Opens `p` (following links) for reading without blocking on it, and keeps
// it open only when it is a regular file (or, when `allow_block_device`, a
// block device such as a disc drive, which has a fixed size).
Result<UniqueFd, FileFault> open_for_reading(const fs::path& p, bool allow_block_device = false);

// The whole regular file, at most `cap` bytes; a longer one is refused (also
// one that grows past the cap while it is read).
Result<std::string, FileFault> read_capped_file(const fs::path& p, uint64_t cap);

// Where writing to `p` lands: `p` itself, or the end of the chain of links
// that it is, and the mode of the file there when there is one.
struct OutputTarget {
    fs::path path;
    std::optional<mode_t> mode;
};
// Refused (NotRegular) when the target exists and is not a regular file, so
// that a device, a named pipe or a folder is never replaced by a file.
Result<OutputTarget, FileFault> output_target(const fs::path& p);

}  // namespace qz
