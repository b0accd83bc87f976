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
                                  const fs::path& image, AtomicFile* out) {
    Sha1 sha;
    uint64_t remaining = count;
    uint64_t pos = offset;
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
        const std::span<const uint8_t> piece(w.buffer.data(), n);
        sha1_update(sha, piece);
        if (out)
            if (auto written = out->write(piece); !written.ok())
                return write_error(written.error());
        state.progress.fetch_add(n);
        remaining -= n;
        pos += n;
    }
    return sha1_finish(sha);
}

XResult<std::optional<std::string>> extract_copy_job(const CopyJob& job, const fs::path& out, const fs::path& image,
                                                     ImageWorker& w, PoolState& state, const BeforePlace* before_place) {
    const fs::path dest = out / job.path;
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return write_error(dest.parent_path(), ec);
    // The data folder's own file: a link of that name is replaced, not
    // followed. The write-back of what is written starts as the copy goes, so
    // the disk works while the next pieces are read and hashed and the
    // closing flush has little left.
    AtomicWriteOptions options;
    options.links = AtomicWriteOptions::Links::Replace;
    options.new_mode = 0644;
    options.writeback_every = kWritebackRange;
    auto created = AtomicFile::create(dest, options);
    if (!created.ok()) return write_error(created.error());
    AtomicFile& file = created.value();
    // Reserving the whole file first keeps concurrent copies from
    // interleaving their blocks.
    file.reserve(job.size);
    QZ_TRY(const Sha1Digest digest, copy_and_hash(w, job.offset, job.size, state, image, &file));
    // The file is on the disk before it takes its final name, so a finished-
    // looking file is never one whose bytes were lost.
    if (auto finished = file.finish(); !finished.ok()) return write_error(finished.error());
    if (job.sha1 && *job.sha1 != digest)
        return std::optional<std::string>(
            fmt::format("{}: SHA-1 {} differs from the table", job.path, hex_lower(digest)));
    if (before_place && *before_place) {
        struct stat st {};
        QZ_CHECK((*before_place)(job, ::lstat(dest.c_str(), &st) == 0));
    }
    if (auto placed = file.commit(); !placed.ok()) return write_error(placed.error());
    return std::optional<std::string>();
}

XResult<Sha1Digest> table_hash_job(const PlannedFile& f, const fs::path& image, ImageWorker& w, PoolState& state) {
    return hash_image_range(w, f.offset, f.size, state, image);
}

}  // namespace qz::extract
