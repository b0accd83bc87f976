#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <variant>

#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/data_folder.hpp"
#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/mapped_file.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-extract/src/toc.hpp"
#include "qz-extract/src/workers.hpp"

namespace qz::extract {

void drop_pal_rows(std::vector<TableRow>& rows) {
    std::erase_if(rows, [](const TableRow& r) { return is_pal_variant(r.path); });
}

namespace {

// A file that cannot be mapped is read in pieces of this size, which stay in
// the processor's cache while they are hashed (measured from 64 KiB to 4 MiB).
constexpr size_t kVerifyReadPiece = size_t{256} << 10;
// Mapped files are hashed in pieces of this size, each one step of the
// progress and of the check for a stop (256 KiB to 4 MiB measured alike).
constexpr size_t kVerifyMappedPiece = size_t{1} << 20;

// The open file of a row, when it is a regular file of the table's length;
// else the row's failure line.
std::variant<int, std::string> open_row(const fs::path& data, const TableRow& row, PoolState& state) {
    auto opened = open_for_reading(data / row.path);
    if (!opened.ok()) {
        // A named pipe or a device in a file's place is reported, never read.
        if (opened.error().kind == FileFault::Kind::NotRegular)
            return fmt::format("{}: {}", row.path, opened.error().text());
        return fmt::format("{}: missing", row.path);
    }
    const int fd = opened.value().release();
    struct stat st {};
    const uint64_t length = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (length != row.size) {
        ::close(fd);
        state.progress.fetch_add(row.size);
        return fmt::format("{}: {} bytes, {} expected", row.path, length, row.size);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// The row's failure line for its file's digest, if any; a cancelled read
// is the job's error.
XResult<std::optional<std::string>> digest_line(const TableRow& row, XResult<Sha1Digest> digest) {
    if (!digest.ok()) {
        if (digest.error().code == kInternal) return std::move(digest).error();
        return std::optional<std::string>(fmt::format("{}: cannot read ({})", row.path, digest.error().message));
    }
    if (digest.value() != row.sha1)
        return std::optional<std::string>(
            fmt::format("{}: SHA-1 {} differs from the table", row.path, hex_lower(digest.value())));
    return std::optional<std::string>();
}

using JobLines = std::array<std::optional<std::string>, 2>;

// The one or two rows of a job (the second may be null). The files that
// open with their table lengths are hashed, two side by side on this core.
XResult<JobLines> verify_rows(const fs::path& data, const std::array<const TableRow*, 2>& rows,
                              std::vector<uint8_t>& buffer, PoolState& state) {
    JobLines lines;
    std::array<int, 2> fd = {-1, -1};
    for (size_t k = 0; k < 2; ++k) {
        if (!rows[k]) continue;
        auto opened = open_row(data, *rows[k], state);
        if (auto* line = std::get_if<std::string>(&opened)) {
            lines[k] = std::move(*line);
        } else {
            fd[k] = std::get<int>(opened);
        }
    }
    // Mapped files are hashed straight from the page cache, with no copy
    // into a buffer; a file that cannot be mapped is read.
    std::array<MappedFile, 2> maps;
    for (size_t k = 0; k < 2; ++k)
        if (fd[k] >= 0) maps[k] = MappedFile::map(fd[k], rows[k]->size);
    std::array<std::optional<XResult<Sha1Digest>>, 2> digests;
    if (maps[0].mapped() || maps[1].mapped()) {
        digests = sha1_mapped_files({maps[0].mapped() ? &maps[0] : nullptr, maps[1].mapped() ? &maps[1] : nullptr},
                                    kVerifyMappedPiece, state);
        for (size_t k = 0; k < 2; ++k)
            if (fd[k] >= 0 && !maps[k].mapped())
                digests[k] = sha1_file_range(fd[k], rows[k]->size, std::span(buffer).first(kVerifyReadPiece), state);
    } else if (fd[0] >= 0 && fd[1] >= 0) {
        auto both = sha1_file_pair(fd, {rows[0]->size, rows[1]->size}, buffer, state);
        digests = {std::move(both[0]), std::move(both[1])};
    } else {
        for (size_t k = 0; k < 2; ++k)
            if (fd[k] >= 0)
                digests[k] = sha1_file_range(fd[k], rows[k]->size, std::span(buffer).first(kVerifyReadPiece), state);
    }
    for (const int f : fd)
        if (f >= 0) ::close(f);
    for (size_t k = 0; k < 2; ++k) {
        if (!digests[k]) continue;
        QZ_TRY(lines[k], digest_line(*rows[k], std::move(*digests[k])));
    }
    return lines;
}

}  // namespace

XResult<VerifyResult> verify_command(const fs::path& data, const BuildDb& db, uint64_t threads,
                                     const std::atomic<bool>* cancel, const EventSink& sink) {
    if (auto absent = absent_data_folder(data)) return std::move(*absent);
    QZ_TRY(ExtractInfo info, read_extract_info(data));
    if (info.data_format != 1)
        return xerr(fmt::format("data format {} in {}; this extractor checks format {}", info.data_format,
                                kExtractInfoName, 1),
                    kDamaged);
    QZ_TRY(const FolderBuild found, find_folder_build(data, info, db));
    const Build& build = db[found.index];
    if (!found.by_digest && found.candidates > 1)
        send_info(sink, fmt::format("note: the boot ELF in {} matches none of the {} builds of {}; checking against {} "
                                    "v{}",
                                    display(data), found.candidates, info.disc, build.serial, build.version));
    QZ_TRY(std::vector<TableRow> rows, load_build_table(build));
    report_entries_not_in_table(entries_not_in_table(data, rows), build, "was not checked", sink);
    if (info.ntsc_only) drop_pal_rows(rows);
    uint64_t total = 0;
    for (const auto& r : rows) total += r.size;

    // The files go two to a job, largest first and each beside the next in
    // size, so that a job's two streams end close together; with fewer than
    // two files for each worker, one to a job keeps every worker busy.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rows[a].size > rows[b].size; });
    const size_t per_job = rows.size() >= 2 * std::max<uint64_t>(threads, 1) ? 2 : 1;
    const auto job_row = [&](size_t job, size_t k) -> const TableRow* {
        const size_t at = job * per_job + k;
        return k < per_job && at < order.size() ? &rows[order[at]] : nullptr;
    };

    JobSpec<JobLines, std::vector<uint8_t>> spec;
    spec.count = (rows.size() + per_job - 1) / per_job;
    spec.total = total;
    spec.stage = ProgressStage::Verify;
    spec.workers = threads;
    spec.cancel = cancel;
    spec.init_worker = [] { return XResult<std::vector<uint8_t>>(std::vector<uint8_t>(2 * kVerifyReadPiece, 0)); };
    spec.job = [&](size_t i, std::vector<uint8_t>& buf, PoolState& st) {
        return verify_rows(data, {job_row(i, 0), job_row(i, 1)}, buf, st);
    };
    spec.name = [&](size_t i) { return job_row(i, 0)->path; };
    QZ_TRY(auto results, run_jobs(spec, sink));
    // The lines in table order.
    std::vector<std::optional<std::string>> by_row(rows.size());
    for (size_t i = 0; i < results.size(); ++i)
        for (size_t k = 0; k < per_job && i * per_job + k < order.size(); ++k)
            by_row[order[i * per_job + k]] = std::move(results[i][k]);
    const std::vector<std::string> lines = failure_lines(by_row);
    if (!lines.empty())
        return report_mismatches(lines, "file(s) failed verification; re-extract from the disc image", sink);
    return VerifyResult{std::move(info), rows.size(), total};
}

}  // namespace qz::extract
