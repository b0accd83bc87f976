#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/data_folder.hpp"
#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-extract/src/toc.hpp"
#include "qz-extract/src/workers.hpp"

namespace qz::extract {

void drop_pal_rows(std::vector<TableRow>& rows) {
    std::erase_if(rows, [](const TableRow& r) { return is_pal_variant(r.path); });
}

XResult<std::optional<std::string>> verify_job(const fs::path& data, const TableRow& row, std::vector<uint8_t>& buffer,
                                               PoolState& state) {
    const fs::path file = data / row.path;
    auto opened = open_for_reading(file);
    if (!opened.ok()) {
        // A named pipe or a device in a file's place is reported, never read.
        if (opened.error().kind == FileFault::Kind::NotRegular)
            return std::optional<std::string>(fmt::format("{}: {}", row.path, opened.error().text()));
        return std::optional<std::string>(fmt::format("{}: missing", row.path));
    }
    const int fd = opened.value().release();
    struct stat st {};
    const uint64_t length = ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    if (length != row.size) {
        ::close(fd);
        state.progress.fetch_add(row.size);
        return std::optional<std::string>(fmt::format("{}: {} bytes, {} expected", row.path, length, row.size));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto digest = sha1_file_range(fd, row.size, buffer, state);
    ::close(fd);
    if (!digest.ok()) {
        if (digest.error().code == kInternal) return std::move(digest).error();
        return std::optional<std::string>(fmt::format("{}: cannot read ({})", row.path, digest.error().message));
    }
    if (digest.value() != row.sha1)
        return std::optional<std::string>(
            fmt::format("{}: SHA-1 {} differs from the table", row.path, hex_lower(digest.value())));
    return std::optional<std::string>();
}

XResult<VerifyResult> verify_command(const fs::path& data, const BuildDb& db, uint64_t threads,
                                     const std::atomic<bool>* cancel, const EventSink& sink) {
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

    JobSpec<std::optional<std::string>, std::vector<uint8_t>> spec;
    spec.count = rows.size();
    spec.total = total;
    spec.stage = ProgressStage::Verify;
    spec.workers = threads;
    spec.cancel = cancel;
    spec.init_worker = [] { return XResult<std::vector<uint8_t>>(std::vector<uint8_t>(4194304, 0)); };
    spec.job = [&](size_t i, std::vector<uint8_t>& buf, PoolState& st) { return verify_job(data, rows[i], buf, st); };
    spec.name = [&](size_t i) { return rows[i].path; };
    QZ_TRY(auto results, run_jobs(spec, sink));
    const std::vector<std::string> lines = failure_lines(results);
    if (!lines.empty())
        return report_mismatches(lines, "file(s) failed verification; re-extract from the disc image", sink);
    return VerifyResult{std::move(info), rows.size(), total};
}

}  // namespace qz::extract
