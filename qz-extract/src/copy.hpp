// The jobs that move the disc's bytes: copy a planned file into the data
// folder while hashing it (extract), or only hash it (table).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/src/atomic_write.hpp"
#include "qz-extract/src/error.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/toc.hpp"
#include "qz-extract/src/workers.hpp"

namespace qz::extract {

namespace fs = std::filesystem;

inline constexpr size_t kCopyBufferSize = 4194304;
// Written bytes whose write-back a copy starts at once.
inline constexpr uint64_t kWritebackRange = uint64_t{32} << 20;

struct CopyJob {
    std::string path;
    uint64_t offset = 0;
    uint64_t size = 0;
    std::optional<Sha1Digest> sha1;
};

// What each worker holds: its own handle of the image and its buffer.
struct ImageWorker {
    int fd = -1;
    std::vector<uint8_t> buffer;

    ImageWorker() = default;
    ImageWorker(ImageWorker&& o) noexcept : fd(o.fd), buffer(std::move(o.buffer)) { o.fd = -1; }
    ImageWorker& operator=(ImageWorker&&) = delete;
    ~ImageWorker();
};
XResult<ImageWorker> open_image_worker(const fs::path& image);

ExtractError image_read_error(const fs::path& image, const std::error_code& ec, bool early_end);

// Reads `count` bytes of the image from `offset` in buffer-sized pieces,
// hashing each and writing it to `out` (when given).
XResult<Sha1Digest> copy_and_hash(ImageWorker& w, uint64_t offset, uint64_t count, PoolState& state,
                                  const fs::path& image, AtomicFile* out);
inline XResult<Sha1Digest> hash_image_range(ImageWorker& w, uint64_t offset, uint64_t count, PoolState& state,
                                            const fs::path& image) {
    return copy_and_hash(w, offset, count, state, image, nullptr);
}

// Asked by a copy job just before a finished, matching file takes its final
// name; `replaces` tells whether a file of that name is there. An error ends
// the job (its temporary file removed) before anything is replaced.
using BeforePlace = std::function<XResult<void>(const CopyJob& job, bool replaces)>;

// Nothing (the file is in place) or a failure line (its digest differs).
XResult<std::optional<std::string>> extract_copy_job(const CopyJob& job, const fs::path& out, const fs::path& image,
                                                     ImageWorker& w, PoolState& state,
                                                     const BeforePlace* before_place = nullptr);
XResult<Sha1Digest> table_hash_job(const PlannedFile& f, const fs::path& image, ImageWorker& w, PoolState& state);

}  // namespace qz::extract
