#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/copy.hpp"
#include "qz-extract/src/data_folder.hpp"
#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/prepare.hpp"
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
// unfinished copies of its planned files and of extract-info.json, whichever
// process wrote them. It runs under the folder's lock, so no other run is
// writing them.
XResult<uint64_t> remove_partial_files(const fs::path& out, const std::vector<CopyJob>& jobs) {
    std::map<fs::path, std::set<std::string, std::less<>>> planned;  // folder -> names
    for (const auto& j : jobs) {
        const fs::path dest = out / j.path;
        planned[dest.parent_path()].insert(dest.filename().string());
    }
    planned[out].insert(kExtractInfoName);
    uint64_t removed = 0;
    for (const auto& [folder, names] : planned) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) continue;  // not there yet: nothing was left in it
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!is_unfinished_copy_of_any(name, names)) continue;
            std::error_code sec;
            if (it->symlink_status(sec).type() == fs::file_type::directory) continue;
            std::error_code rec;
            if (!fs::remove(it->path(), rec) || rec) return write_error(it->path(), rec);
            ++removed;
        }
        if (ec) return xerr(fmt::format("cannot list {}: {}", display(folder), sys_text(ec)), kWrite);
    }
    return removed;
}

uint64_t bytes_needed(const std::vector<CopyJob>& jobs, const fs::path& out, uint64_t workers) {
    // A file already there is rewritten beside its old copy, through its
    // temporary name: while it is copied the volume holds both. So the peak
    // is the growth of every file, plus the old copies of the largest files
    // that the workers can have in hand at one time.
    uint64_t growth = 0;
    std::vector<uint64_t> beside;
    for (const auto& j : jobs) {
        struct stat st {};
        const fs::path dest = out / j.path;
        if (::stat(dest.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            growth += j.size;
            continue;
        }
        const uint64_t have = static_cast<uint64_t>(st.st_size);
        if (have < j.size) growth += j.size - have;
        beside.push_back(std::min(have, j.size));
    }
    const size_t at_once = std::min<size_t>(beside.size(), std::max<uint64_t>(workers, 1));
    std::partial_sort(beside.begin(), beside.begin() + static_cast<ptrdiff_t>(at_once), beside.end(),
                      std::greater<>());
    for (size_t i = 0; i < at_once; ++i) growth += beside[i];
    return growth;
}

// Extraction writes only into a folder that is new, empty, or holds nothing
// but what this extraction writes there, so that neither the copies nor the
// sweep of unfinished files can touch a user's own files.
XResult<void> check_output_folder(const fs::path& out, const std::vector<CopyJob>& jobs, GameId game) {
    std::error_code ec;
    const auto st = fs::status(out, ec);
    if (st.type() == fs::file_type::not_found) return {};
    if (st.type() != fs::file_type::directory) return {};  // creating it reports the error
    std::set<std::string, std::less<>> ours = {kExtractInfoName, "exports", kLockName};
    if (game == GameId::Kep1) ours.insert("cache");
    for (const auto& j : jobs) ours.insert(j.path.substr(0, j.path.find('/')));

    fs::directory_iterator it(out, ec);
    if (ec) return xerr(fmt::format("cannot list {}: {}", display(out), sys_text(ec)), kWrite);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool link = it->is_symlink(ec);
        // An unfinished copy of a top-level file that an interrupted run left is ours too.
        if ((!ours.count(name) && !is_unfinished_copy_of_any(name, ours)) || link)
            return xerr(fmt::format("{} holds {}, which is not part of a Quelm data folder; extract into an empty or new "
                                    "folder",
                                    display(out), debug_str(name)),
                        kWrite);
    }
    if (ec) return xerr(fmt::format("cannot list {}: {}", display(out), sys_text(ec)), kWrite);
    return {};
}

std::optional<ExtractError> output_folder_refusal(const fs::path& out) {
    std::error_code ec;
    if (fs::symlink_status(out, ec).type() == fs::file_type::symlink &&
        fs::status(out, ec).type() == fs::file_type::not_found) {
        const fs::path to = fs::read_symlink(out, ec);
        return xerr(fmt::format("cannot write {}: it is a link to {}, which does not exist", display(out), display(to)),
                    kWrite);
    }
    if (const FileKind kind = path_kind(out); kind != FileKind::Missing && kind != FileKind::Folder)
        return xerr(fmt::format("cannot write {}: it is {}, not a folder", display(out), file_kind_text(kind)), kWrite);
    // The volume the folder would be made on: the nearest folder that exists.
    fs::path at = out;
    while (!fs::exists(at, ec)) {
        fs::path up = at.parent_path();
        if (up.empty()) up = ".";
        if (up == at) return std::nullopt;
        at = up;
    }
    if (const FileKind kind = path_kind(at); at != out && kind != FileKind::Folder)
        return xerr(fmt::format("cannot write {}: {} is {}, not a folder", display(out), display(at), file_kind_text(kind)),
                    kWrite);
    struct statvfs st {};
    if (::statvfs(at.c_str(), &st) == 0 && st.f_blocks == 0)
        return xerr(fmt::format("cannot write {}: {} is on a virtual file system, which has no room for files; "
                                "choose a folder on a disk",
                                display(out), display(at)),
                    kWrite);
    return std::nullopt;
}

namespace {

// Whether the folder holds a finished extraction of this very build: its
// description file reads, and the folder's boot executable is the build's.
// Its files are then the files this run writes, byte for byte, so the old
// description stays true while they are rewritten.
bool holds_this_build(const fs::path& out, const ExtractInfo& info, const DiscIdentity& id, const BuildDb& db) {
    auto found = find_folder_build(out, info, db);
    return found.ok() && found->by_digest && id.build && found->index == *id.build;
}

}  // namespace

XResult<ExtractResult> extract_command(const fs::path& iso, const fs::path& out, const BuildDb& db,
                                       const ExtractOptions& opt, const EventSink& sink) {
    QZ_TRY(DiscIdentity id, identify_disc(iso, db, sink));
    const Build& build = db[*id.build];
    QZ_TRY(std::vector<TableRow> table, load_build_table(build));
    // An image shorter than the known-good dump whose plan fails lacks the
    // data past its end: it is truncated, whatever read found that first.
    const auto truncated = [&](ExtractError e) {
        if (id.image_sectors >= build.image_sectors) return e;
        return xerr(fmt::format("{} is truncated: {} of the {} sectors of the known-good dump of {} v{} ({:.1f}%), so "
                                "the data past its end is missing ({}); dump the disc again",
                                display(iso), id.image_sectors, build.image_sectors, build.serial, build.version,
                                static_cast<double>(id.image_sectors) * 100.0 / static_cast<double>(build.image_sectors),
                                e.message),
                    kRead);
    };
    auto planned = read_disc_toc(id.game, id.image);
    if (!planned.ok()) return truncated(std::move(planned).error());
    auto compared = compare_toc_with_table(planned.value(), table);
    if (!compared.ok()) return truncated(std::move(compared).error());
    std::vector<CopyJob> all_jobs = std::move(compared).value();
    std::vector<CopyJob> jobs;
    for (auto& j : all_jobs)
        if (!opt.ntsc_only || !is_pal_variant(j.path)) jobs.push_back(j);
    if (auto refused = output_folder_refusal(out)) return std::move(*refused);
    QZ_CHECK(check_output_folder(out, all_jobs, id.game));

    // One run at a time writes a folder. The free space is checked before
    // anything in the folder is created or removed, so that a refusal leaves
    // the folder as it was.
    std::error_code ec;
    FolderLock lock;
    const bool existed = fs::symlink_status(out, ec).type() == fs::file_type::directory;
    if (existed) {
        QZ_TRY(lock, lock_data_folder(out));
    }
    const uint64_t workers = std::min<uint64_t>(opt.threads, std::max<size_t>(jobs.size(), 1));
    const uint64_t needed = bytes_needed(jobs, out, workers);
    if (const auto free = check_free_space(out)) {
        if (*free < needed + kMargin)
            return xerr(fmt::format("not enough free space at {}: {} MiB needed, {} MiB available ({} MiB for the "
                                    "files at the peak of the copy and a 64 MiB safety margin)",
                                    display(out), mib_up(needed + kMargin), mib_down(*free), mib_up(needed)),
                        kDiskFull);
    } else {
        send_info(sink, "free disk space unknown on this platform; not checked");
    }

    fs::create_directories(out, ec);
    if (ec) return write_error(out, ec);
    if (!existed) {
        QZ_TRY(lock, lock_data_folder(out));
    }
    const fs::path info = out / kExtractInfoName;
    // A finished extraction of this build stays finished while its files are
    // rewritten with the same bytes. Any other description is removed just
    // before the first file takes its final name, so that a run that fails
    // before that leaves the folder as it was, and a folder of mixed files
    // never looks complete.
    const bool had_info = fs::symlink_status(info, ec).type() != fs::file_type::not_found;
    auto earlier = had_info ? read_extract_info(out) : XResult<ExtractInfo>(ExtractInfo{});
    const bool was_complete = had_info && earlier.ok() && earlier->data_format == 1;
    const bool keep_info = was_complete && holds_this_build(out, *earlier, id, db);
    std::mutex info_mutex;
    bool info_removed = false;
    std::vector<uint8_t> replaced(jobs.size(), 0);
    const BeforePlace before_place = [&](const CopyJob& job, bool replaces) -> XResult<void> {
        if (replaces) replaced[static_cast<size_t>(&job - jobs.data())] = 1;
        if (!had_info || keep_info) return {};
        std::lock_guard guard(info_mutex);
        if (info_removed) return {};
        std::error_code rec;
        if (fs::symlink_status(info, rec).type() != fs::file_type::not_found && (!fs::remove(info, rec) || rec))
            return write_error(info, rec);
        info_removed = true;
        return {};
    };
    // After a failure: whether the earlier extraction is still whole, or
    // which of its files this run replaced.
    const auto failed = [&](ExtractError e) -> ExtractError {
        if (!was_complete) return e;
        if (!info_removed) {
            send_info(sink, fmt::format("the earlier extraction in {} is still complete and usable", display(out)));
            return e;
        }
        std::vector<std::string> names;
        for (size_t i = 0; i < jobs.size(); ++i)
            if (replaced[i]) names.push_back(jobs[i].path);
        send_info(sink, fmt::format("the earlier extraction in {} is no longer complete: this run replaced {} of its "
                                    "files before it failed; an extraction into the folder that finishes makes it "
                                    "whole again",
                                    display(out), names.size()));
        for (auto& n : names) n = "replaced: " + n;
        send_capped_lines(names, " replaced", sink);
        return e;
    };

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
    spec.job = [&](size_t i, ImageWorker& w, PoolState& st) {
        return extract_copy_job(jobs[i], out, image, w, st, &before_place);
    };
    spec.name = [&](size_t i) { return jobs[i].path; };
    auto results = run_jobs(spec, sink);
    if (!results.ok()) return failed(std::move(results).error());
    const std::vector<std::string> lines = failure_lines(results.value());
    if (!lines.empty())
        return failed(report_mismatches(
            lines, "file(s) differ from the reference: the disc image is damaged; re-dump the disc", sink));

    report_entries_not_in_table(entries_not_in_table(out, table), build, "was not checked", sink);
    if (auto written = write_extract_info(out, id.game, id.serial, opt.ntsc_only, jobs.size(), total); !written.ok())
        return failed(std::move(written).error());

    if (id.game == GameId::Kep1) {
        auto prepared = prepare_locked(out, db, opt.threads, opt.cancel, sink, false);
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
