/*
 * Replaces a file by writing its bytes to a temporary beside it, flushing them, and renaming the
 * temporary over the target. The normal order is create(), then any number of write() calls, then
 * commit(), which calls finish() itself. The descriptor and the flag open_ carry the state: an
 * open descriptor means bytes can still be added, and open_ means the temporary must be removed if
 * the work is given up. Errors after the temporary is opened pass through fail(), which cleans up
 * before it reports.
 */
#include "core/src/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/src/error.hpp"
#include "core/src/files.hpp"

namespace qz {

namespace fs = std::filesystem;

namespace {

// write() may take fewer bytes than offered, so the loop goes on from `done` until the whole span
// is out. An empty span succeeds without a system call.
std::error_code write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno_code();
        // Zero bytes taken from a non-empty request would otherwise repeat this loop forever.
        if (n == 0) return std::make_error_code(std::errc::io_error);
        done += static_cast<size_t>(n);
    }
    return {};
}

// Flushes the folder's entry for the renamed file. Some file systems do not
// sync folders (EINVAL); the file itself is on the disk by then.
void sync_folder(const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFault::disk_full() const { return is_disk_full(error); }

std::string WriteFault::text() const {
    // `what` is empty when the links could not be followed; the system's text is then used.
    if (step == Step::Target && !what.empty()) return fmt::format("{}, not a regular file", what);
    return std::strerror(error.value());
}

fs::path temporary_path_for(const fs::path& target) {
    // Staying in the target's folder lets rename() work within one file system. For "/a/b.txt" and
    // process 41 this gives "/a/b.txt.41.partial".
    return fs::path(target.native() + fmt::format(".{}.partial", ::getpid()));
}

bool is_temporary_name_of(std::string_view name, std::string_view base) {
    constexpr std::string_view kEnd = ".partial";
    // The 2 is the dot and at least one digit. This length check also keeps the subtraction below
    // from wrapping: "a.7.partial" for base "a" has exactly 1 + 2 + 8 characters, and its middle
    // is ".7".
    if (name.size() < base.size() + 2 + kEnd.size() || !name.starts_with(base) || !name.ends_with(kEnd)) return false;
    const std::string_view middle = name.substr(base.size(), name.size() - base.size() - kEnd.size());
    if (middle.size() < 2 || middle[0] != '.') return false;
    for (const char c : middle.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

Result<AtomicFile, WriteFault> AtomicFile::create(const fs::path& path, AtomicWriteOptions options) {
    AtomicFile f;
    std::optional<mode_t> keep_mode;
    if (options.links == AtomicWriteOptions::Links::Follow) {
        // Where the bytes land: the end of the chain of links, which must be
        // absent or a regular file (a device or a pipe is never replaced).
        auto target_of = output_target(path);
        if (!target_of.ok()) {
            const FileFault& fault = target_of.error();
            // The file kind in the fault has a meaning only for NotRegular; for a system error the
            // text stays empty.
            const bool not_regular = fault.kind == FileFault::Kind::NotRegular;
            return WriteFault{WriteFault::Step::Target, path, {}, fault.code(),
                              not_regular ? file_kind_text(fault.file) : ""};
        }
        keep_mode = target_of.value().mode;
        f.target_ = std::move(target_of).value().path;
    } else {
        f.target_ = path;
    }
    f.temporary_ = temporary_path_for(f.target_);
    f.writeback_every_ = options.writeback_every;
    // With Links::Replace the name itself is replaced, so the hard link option has no effect
    // there.
    f.keep_hard_links_ = options.keep_hard_links && options.links == AtomicWriteOptions::Links::Follow;
    // A temporary left by an earlier run of a process with our number goes
    // first; O_EXCL and O_NOFOLLOW then make sure we write a file of our own.
    ::unlink(f.temporary_.c_str());
    f.fd_ = ::open(f.temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, options.new_mode);
    // open_ is still false here, so the destructor of `f` will not unlink a file that this object
    // did not create.
    if (f.fd_ < 0) return WriteFault{WriteFault::Step::Create, f.temporary_, f.temporary_, errno_code(), {}};
    f.open_ = true;
    // The mode passed to open() is cut by the umask, while fchmod() sets the old file's bits
    // exactly.
    if (keep_mode && ::fchmod(f.fd_, *keep_mode) != 0) {
        auto failed = f.fail(WriteFault::Step::Create, f.temporary_, errno_code());
        return std::move(failed).error();
    }
    return f;
}

// The source gives up its descriptor and its claim on the temporary, so its destructor neither
// closes nor unlinks what now belongs here.
AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : target_(std::move(o.target_)),
      temporary_(std::move(o.temporary_)),
      fd_(std::exchange(o.fd_, -1)),
      open_(std::exchange(o.open_, false)),
      written_(o.written_),
      kicked_(o.kicked_),
      writeback_every_(o.writeback_every_),
      keep_hard_links_(o.keep_hard_links_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& o) noexcept {
    if (this != &o) {
        // The temporary held so far is dropped first; otherwise its name and descriptor would be
        // lost when the fields are overwritten.
        discard();
        target_ = std::move(o.target_);
        temporary_ = std::move(o.temporary_);
        fd_ = std::exchange(o.fd_, -1);
        open_ = std::exchange(o.open_, false);
        written_ = o.written_;
        kicked_ = o.kicked_;
        writeback_every_ = o.writeback_every_;
        keep_hard_links_ = o.keep_hard_links_;
    }
    return *this;
}

AtomicFile::~AtomicFile() { discard(); }

// Can be called repeatedly, since each step clears its own state. After finish() only the unlink
// is left to do, and after a successful commit() nothing is.
void AtomicFile::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (std::exchange(open_, false)) ::unlink(temporary_.c_str());
}

// Callers pass the error code by value, so the close and unlink in discard() cannot disturb it
// through errno.
Result<void, WriteFault> AtomicFile::fail(WriteFault::Step step, const fs::path& at, std::error_code ec) {
    discard();
    return WriteFault{step, at, temporary_, ec, {}};
}

void AtomicFile::reserve(uint64_t size) {
    // The size stays what is written: a reservation past the end is no data.
    if (fd_ >= 0 && size > 0) ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}

Result<void, WriteFault> AtomicFile::write(std::span<const uint8_t> bytes) {
    // A write after finish() also lands here, and fail() then removes the finished temporary.
    if (fd_ < 0) return fail(WriteFault::Step::Write, temporary_, std::make_error_code(std::errc::bad_file_descriptor));
    if (const std::error_code ec = write_all(fd_, bytes)) return fail(WriteFault::Step::Write, temporary_, ec);
    written_ += bytes.size();
    // Counts the bytes since the last start of write-back. With a step of 8 and three writes of 3
    // bytes, the third makes 9 - 0 >= 8, so bytes 0 to 9 are started and kicked_ becomes 9.
    if (writeback_every_ > 0 && written_ - kicked_ >= writeback_every_) {
        ::sync_file_range(fd_, static_cast<off_t>(kicked_), static_cast<off_t>(written_ - kicked_),
                          SYNC_FILE_RANGE_WRITE);
        kicked_ = written_;
    }
    return {};
}

Result<void, WriteFault> AtomicFile::finish() {
    if (fd_ < 0) {
        if (open_) return {};  // finished before
        return fail(WriteFault::Step::Write, temporary_, std::make_error_code(std::errc::bad_file_descriptor));
    }
    // The bytes must be on the disk before commit() renames; otherwise a crash could leave the
    // target's name on a file with missing contents.
    if (::fsync(fd_) != 0) return fail(WriteFault::Step::Write, temporary_, errno_code());
    // fd_ is cleared before the result is looked at, so a failed close is not tried again on a
    // number that may have been reused.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
        return fail(WriteFault::Step::Write, temporary_, errno_code());
    return {};
}

Result<void, WriteFault> AtomicFile::rewrite_in_place() {
    UniqueFd from(::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (from.get() < 0) return fail(WriteFault::Step::Write, temporary_, errno_code());
    // Opened without O_TRUNC, so the old bytes are still there while the space is being reserved.
    UniqueFd to(::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (to.get() < 0) return fail(WriteFault::Step::Rename, target_, errno_code());
    // Nothing of the old file changes before its new size is on the disk.
    if (written_ > 0 && ::fallocate(to.get(), 0, 0, static_cast<off_t>(written_)) != 0 && errno != EOPNOTSUPP)
        return fail(WriteFault::Step::Rename, target_, errno_code());
    std::vector<uint8_t> buffer(size_t{1} << 16);
    for (uint64_t at = 0; at < written_;) {
        const ssize_t n = ::pread(from.get(), buffer.data(), buffer.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        // A temporary that ends before written_ bytes is reported as an I/O error and does not end
        // the copy quietly.
        if (n <= 0)
            return fail(WriteFault::Step::Write, temporary_,
                        n < 0 ? errno_code() : std::make_error_code(std::errc::io_error));
        for (size_t put = 0; put < static_cast<size_t>(n);) {
            const ssize_t m = ::pwrite(to.get(), buffer.data() + put, static_cast<size_t>(n) - put,
                                       static_cast<off_t>(at + put));
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0)
                return fail(WriteFault::Step::Rename, target_,
                            m < 0 ? errno_code() : std::make_error_code(std::errc::io_error));
            put += static_cast<size_t>(m);
        }
        at += static_cast<uint64_t>(n);
    }
    // Cuts off the tail of a longer old file: with 100 old bytes and 60 new ones, the last 40 go.
    if (::ftruncate(to.get(), static_cast<off_t>(written_)) != 0 || ::fsync(to.get()) != 0)
        return fail(WriteFault::Step::Rename, target_, errno_code());
    discard();
    return {};
}

Result<void, WriteFault> AtomicFile::commit() {
    if (auto done = finish(); !done.ok()) return done;
    if (keep_hard_links_) {
        struct stat st {};
        // An absent target makes stat() fail and takes the rename below, as does a file with a
        // single name.
        if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) return rewrite_in_place();
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(WriteFault::Step::Rename, target_, errno_code());
    // The temporary name is gone after the rename, so discard() must no longer unlink it.
    open_ = false;
    sync_folder(target_.parent_path());
    return {};
}

Result<void, WriteFault> write_file_atomically(const fs::path& path, std::span<const std::span<const uint8_t>> slices,
                                              AtomicWriteOptions options) {
    auto file = AtomicFile::create(path, options);
    if (!file.ok()) return std::move(file).error();
    // An early return destroys `file`, which removes the temporary. With no slices the target
    // becomes an empty file.
    for (const auto slice : slices)
        if (auto w = file->write(slice); !w.ok()) return w;
    return file->commit();
}

Result<void, WriteFault> write_file_atomically(const fs::path& target, std::string_view bytes,
                                              AtomicWriteOptions options) {
    const std::span<const uint8_t> one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return write_file_atomically(target, std::span<const std::span<const uint8_t>>(&one, 1), options);
}

}  // namespace qz
