#include "qz-extract/src/copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "qz-extract/src/files.hpp"
#include "qz-extract/src/text.hpp"

namespace qz::extract {

ImageWorker::~ImageWorker() {
    if (fd >= 0) ::close(fd);
}

XResult<ImageWorker> open_image_worker(const fs::path& image) {
    ImageWorker w;
    auto opened = open_for_reading(image, true);
    if (!opened.ok()) return xerr(fmt::format("cannot open {}: {}", display(image), opened.error().text()), kRead);
    w.fd = opened.value().release();
    // The whole image is read once, front to back within each file.
    ::posix_fadvise(w.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    w.buffer.assign(kCopyBufferSize, 0);
    return w;
}

ExtractError image_read_error(const fs::path& image, const std::error_code& ec, bool early_end) {
    if (early_end) return xerr(fmt::format("{} ends early (truncated image)", display(image)), kRead);
    return xerr(fmt::format("cannot read {}: {}", display(image), sys_text(ec)), kRead);
}

XResult<Sha1Digest> copy_and_hash(ImageWorker& w, uint64_t offset, uint64_t count, PoolState& state,
                                  const fs::path& image, int out_fd, const fs::path& out_path) {
    Sha1 sha;
    uint64_t remaining = count;
    uint64_t pos = offset;
    uint64_t kicked = 0;
    while (remaining > 0) {
        if (state.should_stop()) return cancelled_error();
        const size_t n = static_cast<size_t>(remaining < w.buffer.size() ? remaining : w.buffer.size());
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(w.fd, w.buffer.data() + got, n - got, static_cast<off_t>(pos + got));
            if (r < 0) {
                if (errno == EINTR) continue;
                return image_read_error(image, errno_code(), false);
            }
            if (r == 0) return image_read_error(image, {}, true);
            got += static_cast<size_t>(r);
        }
        sha1_update(sha, std::span<const uint8_t>(w.buffer.data(), n));
        if (out_fd >= 0) {
            size_t put = 0;
            while (put < n) {
                const ssize_t r = ::write(out_fd, w.buffer.data() + put, n - put);
                if (r < 0) {
                    if (errno == EINTR) continue;
                    return write_error(out_path, errno_code());
                }
                put += static_cast<size_t>(r);
            }
            // Start the write-back of what is written now, so the disk works
            // while the next pieces are read and hashed and the closing fsync
            // has little left; large ranges keep the writes sequential.
            const uint64_t written = pos + n - offset;
            if (written - kicked >= kWritebackRange || n == remaining) {
                ::sync_file_range(out_fd, static_cast<off_t>(kicked), static_cast<off_t>(written - kicked),
                                  SYNC_FILE_RANGE_WRITE);
                kicked = written;
            }
        }
        state.progress.fetch_add(n);
        remaining -= n;
        pos += n;
    }
    return sha1_finish(sha);
}

XResult<std::optional<std::string>> extract_copy_job(const CopyJob& job, const fs::path& out, const fs::path& image,
                                                     ImageWorker& w, PoolState& state, const BeforePlace* before_place) {
    const fs::path dest = out / job.path;
    const fs::path tmp = partial_path(dest);
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return write_error(dest.parent_path(), ec);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return write_error(tmp, errno_code());
    // Reserving the whole file first keeps concurrent copies from interleaving
    // their blocks; where the file system cannot, the copy goes on without.
    if (job.size > 0) ::fallocate(fd, 0, 0, static_cast<off_t>(job.size));
    auto digest = copy_and_hash(w, job.offset, job.size, state, image, fd, tmp);
    // The file is on the disk before it takes its final name, so a finished-
    // looking file is never one whose bytes were lost.
    std::error_code close_ec;
    if (digest.ok() && ::fsync(fd) != 0) close_ec = errno_code();
    if (::close(fd) != 0 && !close_ec) close_ec = errno_code();
    if (!digest.ok() || close_ec) {
        ::unlink(tmp.c_str());
        if (!digest.ok()) return std::move(digest).error();
        return write_error(tmp, close_ec);
    }
    if (job.sha1 && *job.sha1 != digest.value()) {
        ::unlink(tmp.c_str());
        return std::optional<std::string>(
            fmt::format("{}: SHA-1 {} differs from the table", job.path, hex_lower(digest.value())));
    }
    if (before_place && *before_place) {
        struct stat st {};
        auto ready = (*before_place)(job, ::lstat(dest.c_str(), &st) == 0);
        if (!ready.ok()) {
            ::unlink(tmp.c_str());
            return std::move(ready).error();
        }
    }
    if (::rename(tmp.c_str(), dest.c_str()) != 0) {
        const auto e = errno_code();
        ::unlink(tmp.c_str());
        return write_error(dest, e);
    }
    return std::optional<std::string>();
}

XResult<Sha1Digest> table_hash_job(const PlannedFile& f, const fs::path& image, ImageWorker& w, PoolState& state) {
    return hash_image_range(w, f.offset, f.size, state, image);
}

}  // namespace qz::extract
