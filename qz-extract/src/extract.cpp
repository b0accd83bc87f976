#include <sys/statvfs.h>
#include <unistd.h>

#include <map>
#include <set>

#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/copy.hpp"
#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-extract/src/toc.hpp"
#include "qz-extract/src/workers.hpp"
#include "qz-extract/src/extract.hpp"
#include "core/src/text_format.hpp"

namespace qz::extract {

std::optional<uint64_t> check_free_space(const fs::path& p) {
    fs::path at = p;
    std::error_code ec;
    while (!fs::exists(at, ec)) {
        if (!at.has_relative_path() && !at.has_root_path()) return std::nullopt;
        fs::path up = at.parent_path();
        if (up.empty()) up = ".";
        if (up == at) return std::nullopt;
        at = up;
    }
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

namespace {

constexpr uint64_t kMargin = 67108864;  // 64 MiB

std::string two_mib(uint64_t bytes) { return shortest(static_cast<double>(bytes) * (1.0 / 1048576.0)); }

}  // namespace

XResult<std::vector<CopyJob>> compare_toc_with_table(const std::vector<PlannedFile>& plan,
                                                     const std::vector<TableRow>& table) {
    std::map<std::string_view, const TableRow*> rows;
    for (const auto& r : table) rows.emplace(r.path, &r);
    std::vector<std::string> diffs;
    std::vector<CopyJob> jobs;
    std::set<std::string_view> planned;
    for (const auto& f : plan) {
        planned.insert(f.path);
        CopyJob j{f.path, f.offset, f.size, std::nullopt};
        const auto it = rows.find(f.path);
        if (it == rows.end()) {
            diffs.push_back(fmt::format("{} is not in the build table", f.path));
        } else if (it->second->size != f.size) {
            diffs.push_back(fmt::format("{}: {} bytes on this disc, {} expected", f.path, f.size, it->second->size));
        } else {
            j.sha1 = it->second->sha1;
        }
        jobs.push_back(std::move(j));
    }
    for (const auto& r : table)
        if (!planned.count(r.path)) diffs.push_back(fmt::format("{} is missing from this disc's table of contents", r.path));
    if (!diffs.empty()) {
        std::string list;
        for (size_t i = 0; i < diffs.size() && i < 5; ++i) {
            if (i) list += "; ";
            list += diffs[i];
        }
        return xerr(fmt::format("the disc's table of contents does not match this build ({} differences: {}{}); the "
                                "image is damaged",
                                diffs.size(), list, diffs.size() > 5 ? "; \u2026" : ""),
                    kDamaged);
    }
    return jobs;
}

// The sweep touches only what a run of this extraction may have left: the
// temporary names of its planned files and of extract-info.json.
XResult<uint64_t> remove_partial_files(const fs::path& out, const std::vector<CopyJob>& jobs) {
    uint64_t removed = 0;
    auto sweep = [&](const fs::path& tmp) -> XResult<void> {
        std::error_code ec;
        const auto st = fs::symlink_status(tmp, ec);
        if (ec || st.type() == fs::file_type::not_found || st.type() == fs::file_type::directory) return {};
        if (!fs::remove(tmp, ec) || ec) return write_error(tmp, ec);
        ++removed;
        return {};
    };
    for (const auto& j : jobs) QZ_CHECK(sweep(partial_path(out / j.path)));
    QZ_CHECK(sweep(partial_path(out / kExtractInfoName)));
    return removed;
}

uint64_t bytes_needed(const std::vector<CopyJob>& jobs, const fs::path& out) {
    uint64_t needed = 0;
    for (const auto& j : jobs) {
        std::error_code ec;
        const uint64_t have = fs::file_size(out / j.path, ec);
        if (ec) needed += j.size;
        else if (have < j.size) needed += j.size - have;
    }
    return needed;
}

// Extraction writes only into a folder that is new, empty, or holds nothing
// but what this extraction writes there, so that neither the copies nor the
// sweep of unfinished files can touch a user's own files.
XResult<void> check_output_folder(const fs::path& out, const std::vector<CopyJob>& jobs, GameId game) {
    std::error_code ec;
    const auto st = fs::status(out, ec);
    if (st.type() == fs::file_type::not_found) return {};
    if (st.type() != fs::file_type::directory) return {};  // creating it reports the error
    std::set<std::string> ours = {kExtractInfoName, std::string(kExtractInfoName) + ".partial", "exports"};
    if (game == GameId::Kep1) ours.insert("cache");
    for (const auto& j : jobs) {
        const std::string top = j.path.substr(0, j.path.find('/'));
        ours.insert(top);
        ours.insert(top + ".partial");
    }
    fs::directory_iterator it(out, ec);
    if (ec) return xerr(fmt::format("cannot list {}: {}", display(out), sys_text(ec)), kWrite);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool link = it->is_symlink(ec);
        if (!ours.count(name) || link)
            return xerr(fmt::format("{} holds {}, which is not part of a Quelm data folder; extract into an empty or new "
                                    "folder",
                                    display(out), debug_str(name)),
                        kWrite);
    }
    if (ec) return xerr(fmt::format("cannot list {}: {}", display(out), sys_text(ec)), kWrite);
    return {};
}

XResult<ExtractResult> extract_command(const fs::path& iso, const fs::path& out, const BuildDb& db,
                                       const ExtractOptions& opt, const EventSink& sink) {
    QZ_TRY(DiscIdentity id, identify_disc(iso, db, sink));
    QZ_TRY(std::vector<TableRow> table, load_build_table(db[*id.build]));
    QZ_TRY(std::vector<PlannedFile> plan, read_disc_toc(id.game, id.image));
    QZ_TRY(std::vector<CopyJob> all_jobs, compare_toc_with_table(plan, table));
    std::vector<CopyJob> jobs;
    for (auto& j : all_jobs)
        if (!opt.ntsc_only || !is_pal_variant(j.path)) jobs.push_back(j);
    QZ_CHECK(check_output_folder(out, all_jobs, id.game));
    // The free space is checked before anything in the folder is created or
    // removed, so that a refusal leaves the folder as it was.
    const uint64_t needed = bytes_needed(jobs, out);
    if (const auto free = check_free_space(out)) {
        if (*free < needed + kMargin)
            return xerr(fmt::format("not enough free space at {}: {} MiB needed, {} MiB available", display(out),
                                    two_mib(needed + kMargin), two_mib(*free)),
                        kDiskFull);
    } else {
        send_info(sink, "free disk space unknown on this platform; not checked");
    }


    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) return write_error(out, ec);
    const fs::path info = out / kExtractInfoName;
    if (fs::symlink_status(info, ec).type() != fs::file_type::not_found) {
        if (!fs::remove(info, ec) || ec) return write_error(info, ec);
    }
    QZ_TRY(uint64_t removed, remove_partial_files(out, all_jobs));
    if (removed) send_info(sink, fmt::format("removed {} unfinished file(s) of an interrupted extraction", removed));

    uint64_t total = 0;
    for (const auto& j : jobs) total += j.size;
    send_info(sink, fmt::format("extracting {} files ({:.1f} MiB{}) to {}", jobs.size(), mib(total),
                                opt.ntsc_only ? ", PAL copies skipped" : "", display(out)));

    const fs::path image = id.image.path;
    JobSpec<std::optional<std::string>, ImageWorker> spec;
    spec.count = jobs.size();
    spec.total = total;
    spec.stage = ProgressStage::Copy;
    spec.workers = opt.threads;
    spec.cancel = opt.cancel;
    spec.init_worker = [&] { return open_image_worker(image); };
    spec.job = [&](size_t i, ImageWorker& w, PoolState& st) { return extract_copy_job(jobs[i], out, image, w, st); };
    spec.name = [&](size_t i) { return jobs[i].path; };
    QZ_TRY(auto results, run_jobs(spec, sink));
    const std::vector<std::string> lines = failure_lines(results);
    if (!lines.empty())
        return report_mismatches(lines, "file(s) differ from the reference: the disc image is damaged; re-dump the disc",
                                 sink);

    QZ_CHECK(write_extract_info(out, id.game, id.serial, opt.ntsc_only, jobs.size(), total));

    if (id.game == GameId::Kep1) {
        auto prepared = prepare_command(out, opt.threads, opt.cancel, sink);
        if (!prepared.ok()) {
            if (opt.cancel && opt.cancel->load()) return std::move(prepared).error();
            send_info(sink, fmt::format("the engine cache was not built ({}); the game builds it on first start, or run "
                                        "`quelm-extract prepare --out {}`",
                                        prepared.error().message, display(out)));
        }
    }
    return ExtractResult{std::move(id), jobs.size(), total};
}

}  // namespace qz::extract
