/*
 * Classifies paths, opens and reads regular files under limits, and finds where a write would
 * land. Reading goes through open_for_reading(), which checks the opened descriptor and hands it
 * on as a UniqueFd; read_capped_file() then enforces the size limit. output_target() walks links
 * without opening anything. Failures travel as FileFault values, which can be turned into text or
 * into an error code.
 */
#include "core/src/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace qz {

// Call it straight after the failed call, before anything else can change errno. The generic
// category lets the result compare equal to std::errc values.
std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

FileKind file_kind_of(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode)) return FileKind::CharDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

const char* file_kind_text(FileKind k) {
    switch (k) {
        case FileKind::Missing: return "missing";
        case FileKind::Regular: return "a regular file";
        case FileKind::Folder: return "a folder";
        case FileKind::Pipe: return "a named pipe";
        case FileKind::CharDevice: return "a character device";
        case FileKind::BlockDevice: return "a block device";
        case FileKind::Socket: return "a socket";
        case FileKind::Link: return "a symbolic link";
        case FileKind::Other: break;
    }
    return "not a regular file";
}

FileKind path_kind(const fs::path& p) {
    struct stat st {};
    // Every failure counts as Missing, a refused permission as well as an absent file.
    if (::stat(p.c_str(), &st) != 0) return FileKind::Missing;
    return file_kind_of(st.st_mode);
}

std::string size_text(uint64_t bytes) {
    // A unit is used only when it divides evenly: 4194304 gives "4 MiB", 1049600 gives "1025 KiB"
    // and 1536 stays "1536 bytes".
    if (bytes >= 1048576 && bytes % 1048576 == 0) return fmt::format("{} MiB", bytes / 1048576);
    if (bytes >= 1024 && bytes % 1024 == 0) return fmt::format("{} KiB", bytes / 1024);
    return fmt::format("{} bytes", bytes);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
        // The descriptor held so far is closed first, or it would leak when overwritten.
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

std::string FileFault::text() const {
    switch (kind) {
        case Kind::System: return std::strerror(error.value());
        case Kind::NotRegular:
            if (file == FileKind::Other) return "not a regular file";
            return fmt::format("{}, not a regular file", file_kind_text(file));
        case Kind::TooLarge: return fmt::format("longer than {}", size_text(cap));
    }
    return "not a regular file";
}

namespace {

// The codes of the kinds that are no regular file, for FileFault::code().
class FileKindCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file kind"; }
    std::string message(int kind) const override {
        // Rebuilds the fault from the number that code() stored, so both ways of asking give the
        // same words.
        return FileFault{FileFault::Kind::NotRegular, {}, static_cast<FileKind>(kind)}.text();
    }
};

}  // namespace

std::error_code FileFault::code() const {
    // An error_code keeps a pointer to its category and categories compare by address, so there
    // must be one object that outlives the call.
    static const FileKindCategory category;
    switch (kind) {
        case Kind::System: return error;
        case Kind::TooLarge: return std::make_error_code(std::errc::file_too_large);
        case Kind::NotRegular:
            if (file == FileKind::Folder) return std::make_error_code(std::errc::is_a_directory);
            return {static_cast<int>(file), category};
    }
    return error;
}

Result<UniqueFd, FileFault> open_for_reading(const fs::path& p, bool allow_block_device) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may
    // never come; the flag is dropped again once the file is known to be one.
    UniqueFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return Err{FileFault{FileFault::Kind::System, errno_code()}};
    struct stat st {};
    // Asking the open descriptor, not the path, means the file checked is the file that will be
    // read, even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) return Err{FileFault{FileFault::Kind::System, errno_code()}};
    const FileKind kind = file_kind_of(st.st_mode);
    if (kind != FileKind::Regular && !(allow_block_device && kind == FileKind::BlockDevice))
        return Err{FileFault{FileFault::Kind::NotRegular, {}, kind}};
    // Only O_NONBLOCK is taken away; the other status flags are written back as they were.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Err{FileFault{FileFault::Kind::System, errno_code()}};
    return fd;
}

Result<std::string, FileFault> read_capped_file(const fs::path& p, uint64_t cap) {
    QZ_TRY(UniqueFd fd, open_for_reading(p));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Err{FileFault{FileFault::Kind::System, errno_code()}};
    const auto too_large = Err{FileFault{FileFault::Kind::TooLarge, {}, FileKind::Regular, cap}};
    // Refuses a file already too long before any memory is reserved for it.
    if (static_cast<uint64_t>(st.st_size) > cap) return too_large;
    std::string out;
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err{FileFault{FileFault::Kind::System, errno_code()}};
        }
        if (n == 0) break;
        // The size was only a snapshot. With a cap of 100, a file of 90 bytes that grows to 120 is
        // refused here before the excess is appended; exactly 100 bytes pass.
        if (out.size() + static_cast<size_t>(n) > cap) return too_large;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

Result<OutputTarget, FileFault> output_target(const fs::path& p) {
    fs::path at = p;
    // A chain of links is followed as the system would follow it, one link at
    // a time, so that a link to a file not made yet still leads to its place.
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // Nothing is there yet, so this is the place where a new file would be made, and there
            // is no mode to keep.
            if (errno == ENOENT) return OutputTarget{at, std::nullopt};
            return Err{FileFault{FileFault::Kind::System, errno_code()}};
        }
        const FileKind kind = file_kind_of(st.st_mode);
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        if (kind == FileKind::Regular) return OutputTarget{at, st.st_mode & 07777};
        if (kind != FileKind::Link) return Err{FileFault{FileFault::Kind::NotRegular, {}, kind}};
        // Ends a circle of links: 40 links are followed and a 41st is refused.
        if (hops >= 40)
            return Err{FileFault{FileFault::Kind::System, std::make_error_code(std::errc::too_many_symbolic_link_levels)}};
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) return Err{FileFault{FileFault::Kind::System, ec}};
        // A relative link counts from the folder that holds it: "/data/a" pointing to "b/c" leads
        // to "/data/b/c".
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
}

}  // namespace qz
