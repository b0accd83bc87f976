/*
 * Builds the engine cache of an extracted data folder, one lump for each level file found on disk.
 * prepare_command checks the folder and takes its lock, then prepare_locked does the work: it
 * lists the sources, drops those the build's table does not hold, removes caches of other
 * versions, settles the stamp, sweeps unfinished files and checks the free space. Only then do the
 * worker jobs run ensure_lump on each source, and the totals are summed from their results.
 * Failures from the cache library pass through cache_error, which gives them an exit code.
 */
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "engine-cache/src/cache.hpp"
#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/data_folder.hpp"
#include "qz-extract/src/extract_info.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/src/prepare.hpp"
#include "qz-extract/src/text.hpp"
#include "qz-extract/src/workers.hpp"
#include "core/src/utf8.hpp"
#include "qz-formats/src/containers/wad.hpp"

namespace qz::extract {

namespace {

// Added to the estimated need before it is compared with the free space. The error text of that
// check spells out the same 64 MiB and must change with it.
constexpr uint64_t kPrepareMargin = 67108864;  // 64 MiB


// Bytes of every file below `dir`; links count as files (their own size) and
// are not followed, folders that cannot be listed count as empty.
uint64_t folder_bytes(const fs::path& dir) {
    uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // lstat gives a link's own size, and an entry that vanished since it was listed adds
        // nothing.
        if (::lstat(it->path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) total += static_cast<uint64_t>(st.st_size);
    }
    return total;
}

}  // namespace

// Chooses the exit code from the kind of failure. A write failure with a system code goes through
// write_error, which gets the path and the code; one without a code keeps the cache's own message.
ExtractError cache_error(const cache::CacheError& e) {
    using K = cache::CacheError::Kind;
    switch (e.kind) {
        case K::Read: return xerr(e.message(), kRead);
        case K::Write:
            if (e.code) return write_error(e.path, e.code);
            return xerr(e.message(), kWrite);
        case K::Wad: return xerr(fmt::format("{}; run `quelm-extract verify` and re-extract", e.message()), kDamaged);
    }
    // Reached only by a kind that the switch does not name.
    return xerr(e.message(), kInternal);
}

// Collects the level numbers from the folder names first, then tries seven file names for each
// number and keeps those that exist. Paths are rebuilt from the number and not from the folder's
// name, so level 7 is looked for under levels/07 only.
XResult<std::vector<std::string>> lump_list(const fs::path& data) {
    const fs::path levels = data / "levels";
    std::error_code ec;
    std::map<uint64_t, bool> numbers;  // ascending; a number named twice (05, +5) counts once
    fs::directory_iterator it(levels, ec);
    if (ec) {
        // A data folder without levels gives an empty list; any other failure to list it is an
        // error.
        if (ec == std::errc::no_such_file_or_directory) return std::vector<std::string>{};
        return xerr(fmt::format("cannot list {}: {}", display(levels), sys_text(ec)), kRead);
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Two characters keep the numbers below 100, which the {:02} in the paths below writes
        // back as two digits.
        if (name.size() != 2) continue;
        const auto n = qz::parse_unsigned(name);
        if (!n) continue;
        std::error_code sec;
        // symlink_status does not follow links, so a link to a folder is passed over, as is an
        // entry whose type cannot be read.
        if (it->symlink_status(sec).type() != fs::file_type::directory) continue;
        numbers[*n] = true;
    }
    // A failed increment also ends the loop. Without this test a listing broken off midway would
    // pass for a complete, shorter one.
    if (ec) return xerr(fmt::format("cannot list {}: {}", display(levels), sys_text(ec)), kRead);
    std::vector<std::string> list;
    for (const auto& [n, _] : numbers) {
        std::vector<std::string> names = {fmt::format("levels/{:02}/core_data.bin", n),
                                          fmt::format("levels/{:02}/gameplay_ntsc.bin", n)};
        for (int bank = 0; bank < 5; ++bank) names.push_back(fmt::format("levels/{:02}/hud_bank_{}.bin", n, bank));
        for (auto& p : names) {
            std::error_code fec;
            // With an error code, exists answers false on failure, so a file that cannot be
            // examined is left out like an absent one.
            if (fs::exists(data / p, fec)) list.push_back(std::move(p));
        }
    }
    return list;
}

// Reads the whole source first, since both the check of the old lump and a rebuild need its bytes.
// An old lump that is missing, unreadable or damaged is no error here: it only leads to a rebuild.
cache::CResult<LumpResult> ensure_lump(const cache::CacheTarget& target, const std::string& name) {
    const fs::path src_path = target.source / name;
    auto source = cache::read_file(src_path);
    if (!source.ok()) return cache::CacheError::read(src_path, source.error());
    const formats::Bytes src(source.value());
    {
        // The old lump is released before a rebuild, so that a rebuild holds
        // only the source and the new payload.
        auto lump = cache::read_file(cache::lump_path(target, name));
        if (lump.ok()) {
            auto trailer = cache::check_lump(lump.value());
            // The lengths are compared first, so the source is hashed only when they agree.
            if (trailer.ok() && trailer->source_length == src.size() && trailer->source_hash == cache::xxh64(src))
                return LumpResult{false, trailer->payload_length};
        }
    }
    auto payload = formats::wad_decompress(src);
    // The error names the source, since it is the source that did not decompress.
    if (!payload.ok()) return cache::CacheError::damaged(src_path, payload.error());
    QZ_CHECK(cache::write_lump(target, name, payload.value(), src));
    return LumpResult{true, payload->size()};
}

namespace {

ExtractError no_data_folder(const fs::path& data) {
    return xerr(fmt::format("{} is not a Quelm data folder (no toc.bin); extract the disc first", display(data)),
                kRead);
}

// Keeps the lumps whose sources the table of the folder's build holds, when
// the folder names a build that the database knows; returns the others.
// Without a table every lump is kept, and `no_table` says why there is none.
std::vector<std::string> keep_build_lumps(const fs::path& data, const BuildDb& db, std::vector<std::string>& lumps,
                                          const Build*& build, std::string& no_table) {
    // Stays null on each early return below, which is how prepare_locked knows that the lumps went
    // unchecked; those returns also leave lumps as it was.
    build = nullptr;
    auto info = read_extract_info(data);
    if (!info.ok()) {
        no_table = info.error().message;
        return {};
    }
    auto found = find_folder_build(data, *info, db);
    if (!found.ok()) {
        no_table = found.error().message;
        return {};
    }
    auto rows = load_build_table(db[found->index]);
    if (!rows.ok()) {
        no_table = rows.error().message;
        return {};
    }
    build = &db[found->index];
    // Holds views of the row paths, not copies, so rows must outlive it.
    std::set<std::string_view> held;
    for (const auto& r : *rows) held.insert(r.path);
    std::vector<std::string> kept, skipped;
    // Each name moves into one of the two lists in its old order. That leaves lumps full of
    // moved-from strings until the next statement replaces it.
    for (auto& l : lumps) (held.count(l) ? kept : skipped).push_back(std::move(l));
    lumps = std::move(kept);
    return skipped;
}

}  // namespace

// Tests for toc.bin before the lock is taken, so a folder that is not a data folder is refused
// first. prepare_locked tests again, because a caller that already holds the lock enters there.
XResult<PrepareStats> prepare_command(const fs::path& data, const BuildDb& db, uint64_t threads,
                                      const std::atomic<bool>* cancel, const EventSink& sink) {
    if (auto absent = absent_data_folder(data)) return std::move(*absent);
    std::error_code ec;
    if (!fs::exists(data / "toc.bin", ec)) return no_data_folder(data);
    QZ_TRY(const FolderLock lock, lock_data_folder(data, true));
    return prepare_locked(data, db, threads, cancel, sink, true);
}

// The order of the steps matters. Sources are listed and measured before anything is removed, so
// an unusable source fails the run with the cache untouched, and old caches go before the free
// space is measured, so their room counts as free.
XResult<PrepareStats> prepare_locked(const fs::path& data, const BuildDb& db, uint64_t threads,
                                     const std::atomic<bool>* cancel, const EventSink& sink, bool name_skipped) {
    std::error_code ec;
    if (!fs::exists(data / "toc.bin", ec)) return no_data_folder(data);
    QZ_TRY(std::vector<std::string> lumps, lump_list(data));
    const Build* build = nullptr;
    std::string no_table;
    const std::vector<std::string> skipped = keep_build_lumps(data, db, lumps, build, no_table);
    // name_skipped governs only the messages; the lumps are left out either way.
    if (name_skipped && build) report_entries_not_in_table(skipped, *build, "gets no lump in the engine cache", sink);
    if (name_skipped && !build && !lumps.empty()) {
        // Nothing tells these files from others: they are cached as they are.
        send_info(sink, fmt::format("warning: {} file(s) are cached without a check against a file table ({}):",
                                    lumps.size(), no_table));
        std::vector<std::string> lines;
        for (const auto& l : lumps) lines.push_back("unchecked: " + l);
        send_capped_lines(lines, " unchecked", sink);
    }
    // sizes[i] belongs to lumps[i], and the jobs below use the same index, so lumps must not be
    // reordered from here on.
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const auto& p : lumps) {
        // A named pipe or a device in a source's place would hang or flood
        // the job that reads it.
        if (const FileKind kind = path_kind(data / p); kind != FileKind::Regular && kind != FileKind::Missing)
            return xerr(fmt::format("cannot read the archive in {}: {} is {}, not a regular file", display(data), p,
                                    file_kind_text(kind)),
                        kRead);
        // A missing source passed the test above on purpose: file_size then fails with the
        // system's own text for it.
        const uint64_t n = fs::file_size(data / p, ec);
        if (ec) return xerr(fmt::format("cannot read the archive in {}: {}", display(data), sys_text(ec)), kRead);
        sizes.push_back(n);
        total += n;
    }

    // Caches of other versions; the cache folder itself is never followed
    // when it is a link, nor is any v<digits> entry inside it.
    const fs::path cache_root = data / "cache";
    if (fs::symlink_status(cache_root, ec).type() == fs::file_type::directory) {
        // Gathered first and removed afterwards, so that the folder does not change under the
        // iterator.
        std::vector<fs::path> old;
        for (fs::directory_iterator it(cache_root, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // v1 is the version kept. Of the other names, v2 and v10 are collected, while v and
            // v2b are left alone.
            if (name.size() < 2 || name[0] != 'v' || name == "v1") continue;
            if (!std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
            old.push_back(it->path());
        }
        std::sort(old.begin(), old.end());
        for (const auto& p : old) {
            std::error_code rec;
            fs::remove_all(p, rec);  // removes a link itself, never what it points to
            if (rec) return write_error(p, rec);
            send_info(sink, fmt::format("removed the engine cache of another version ({})", display(p)));
        }
    }

    const cache::CacheTarget target = cache::cache_target(data);
    const std::string written_by = fmt::format("quelm-extract {}", kToolVersion);
    auto status = cache::check_stamp(target);
    if (!status.ok()) return cache_error(status.error());
    using SK = cache::CacheStatus::Kind;
    switch (status->kind) {
        case SK::Missing:
            send_info(sink, fmt::format("building the engine cache in {} ({} lumps)", display(target.cache), lumps.size()));
            break;
        case SK::Fresh:
            send_info(sink, fmt::format("checking the engine cache in {} ({} lumps)", display(target.cache), lumps.size()));
            break;
        case SK::Stale:
            send_info(sink, fmt::format("the engine cache in {} is stale ({}); rebuilding it", display(target.cache),
                                        status->reason));
            break;
    }
    // A missing or stale cache is reset before any job writes into it. A fresh one keeps its
    // lumps, and ensure_lump still checks each against its source.
    if (status->kind != SK::Fresh)
        if (auto r = cache::reset_cache(target, written_by); !r.ok()) return cache_error(r.error());

    uint64_t removed = 0;
    for (fs::recursive_directory_iterator it(target.cache, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The suffix .partial is eight characters long, and a folder with such a name is kept.
        if (name.size() < 8 || name.compare(name.size() - 8, 8, ".partial") != 0) continue;
        if (it->symlink_status(ec).type() == fs::file_type::directory) continue;
        std::error_code rec;
        if (!fs::remove(it->path(), rec) || rec) return cache_error(cache::CacheError::write(it->path(), rec));
        ++removed;
    }
    if (removed) send_info(sink, fmt::format("removed {} unfinished cache file(s) of an interrupted run", removed));

    // Estimates three bytes of cache for each source byte, counting only lumps that do not exist
    // yet. With sources of 10 and 4 MiB and a lump present for the first, 12 MiB are needed, and
    // 76 MiB must be free with the margin.
    uint64_t needed = 0;
    for (size_t i = 0; i < lumps.size(); ++i)
        if (!fs::exists(cache::lump_path(target, lumps[i]), ec)) needed += 3 * sizes[i];
    // When no lump is missing the free space is not asked for, so a complete cache can be checked
    // on a full disk.
    if (needed > 0) {
        const auto free = check_free_space(data);
        if (!free) {
            send_info(sink, "free disk space unknown on this platform; not checked");
        } else if (*free < needed + kPrepareMargin) {
            return xerr(fmt::format("not enough free space at {} for the engine cache: {} MiB needed, {} MiB available "
                                    "(the cache and a 64 MiB safety margin); free room there, or leave the cache to "
                                    "the game, which builds it as the lumps are first used",
                                    display(data), mib_up(needed + kPrepareMargin), mib_down(*free)),
                        kDiskFull);
        }
    }

    // The jobs share no state per worker, so the type that the pool asks for is empty.
    struct NoWorker {};
    JobSpec<LumpResult, NoWorker> spec;
    spec.count = lumps.size();
    spec.total = total;
    spec.stage = ProgressStage::Prepare;
    spec.workers = threads;
    spec.cancel = cancel;
    spec.init_worker = [] { return XResult<NoWorker>(NoWorker{}); };
    // Captures by reference: target, lumps and sizes stay unchanged while the jobs run, so several
    // threads can read them without a lock.
    spec.job = [&](size_t i, NoWorker&, PoolState&) -> XResult<LumpResult> {
        auto r = ensure_lump(target, lumps[i]);
        if (!r.ok()) return cache_error(r.error());
        return r.value();
    };
    spec.name = [&](size_t i) { return lumps[i]; };
    // The weights add up to spec.total, both being made from the same sizes.
    spec.weight = [&](size_t i) { return sizes[i]; };
    QZ_TRY(std::vector<LumpResult> results, run_jobs(spec, sink));

    PrepareStats stats;
    stats.lumps = lumps.size();
    stats.source_bytes = total;
    for (const auto& r : results) {
        (r.built ? stats.built : stats.kept) += 1;
        stats.payload_bytes += r.payload_bytes;
    }
    // Measured on disk over the whole cache folder, so it can differ from payload_bytes, which
    // sums only the lumps of this run.
    stats.cache_bytes = folder_bytes(target.cache);
    send_info(sink, fmt::format("engine cache: {} lumps ({} built, {} kept), {:.1f} MiB in {}", stats.lumps, stats.built,
                                stats.kept, mib(stats.cache_bytes), display(target.cache)));
    return stats;
}

}  // namespace qz::extract
