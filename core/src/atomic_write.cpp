#include "core/src/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "core/src/error.hpp"
#include "core/src/files.hpp"

namespace qz {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::error_code write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_error();
        if (n == 0) return std::make_error_code(std::errc::io_error);
        done += static_cast<size_t>(n);
    }
    return {};
}

// Flushes the folder's entry for the renamed file. Some file systems do not
// sync folders (EINVAL); the file itself is on the disk by then.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteFault::disk_full() const { return is_disk_full(error); }

std::string WriteFault::text() const {
    if (step == Step::Target && !what.empty()) return fmt::format("{}, not a regular file", what);
    return std::strerror(error.value());
}

fs::path temporary_path_for(const fs::path& target) {
    return fs::path(target.native() + fmt::format(".{}.partial", ::getpid()));
}

Result<void, WriteFault> write_file_atomically(const fs::path& path, std::span<const std::span<const uint8_t>> slices,
                                              AtomicWriteOptions options) {
    // Where the bytes land: the end of the chain of links, which must be
    // absent or a regular file (a device or a pipe is never replaced).
    auto target_of = output_target(path);
    if (!target_of.ok()) {
        const FileFault& f = target_of.error();
        const bool not_regular = f.kind == FileFault::Kind::NotRegular;
        return WriteFault{WriteFault::Step::Target, path, {}, f.code(), not_regular ? file_kind_text(f.file) : ""};
    }
    const fs::path target = target_of.value().path;
    const std::optional<mode_t> keep_mode = target_of.value().mode;
    const fs::path temp = temporary_path_for(target);

    auto fail = [&](WriteFault::Step step, const fs::path& at, std::error_code ec) {
        ::unlink(temp.c_str());
        return WriteFault{step, at, temp, ec, {}};
    };
    // A temporary left by an earlier run of a process with our number goes
    // first; O_EXCL and O_NOFOLLOW then make sure we write a file of our own.
    ::unlink(temp.c_str());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, options.new_mode));
    if (fd.get() < 0) return WriteFault{WriteFault::Step::Create, temp, temp, last_error(), {}};
    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) return fail(WriteFault::Step::Create, temp, last_error());
    for (const auto slice : slices)
        if (const std::error_code ec = write_all(fd.get(), slice)) return fail(WriteFault::Step::Write, temp, ec);
    if (::fsync(fd.get()) != 0) return fail(WriteFault::Step::Write, temp, last_error());
    if (::close(fd.release()) != 0 && errno != EINTR) return fail(WriteFault::Step::Write, temp, last_error());
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(WriteFault::Step::Rename, target, last_error());
    sync_folder(target.parent_path());
    return {};
}

Result<void, WriteFault> write_file_atomically(const fs::path& target, std::string_view bytes,
                                              AtomicWriteOptions options) {
    const std::span<const uint8_t> one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return write_file_atomically(target, std::span<const std::span<const uint8_t>>(&one, 1), options);
}

}  // namespace qz
